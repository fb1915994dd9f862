#pragma once

class QFrame;
class QWidget;

namespace sorvela {

// A hairline between the parts of a side panel, in a faint shade of the text colour.
QFrame* makeDivider(QWidget* parent);

}  // namespace sorvela
