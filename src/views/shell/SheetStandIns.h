#pragma once

class QDialog;
class QWidget;

namespace sorvela {

struct Environment;

// Plain sheets for the copy job and the delete confirmation, for builds without the full
// sheets: they say what is going on and offer the one decision the state needs.
QDialog* makeCopySheetStandIn(Environment& environment, QWidget* parent);
QDialog* makeDeleteSheetStandIn(Environment& environment, QWidget* parent);

}  // namespace sorvela
