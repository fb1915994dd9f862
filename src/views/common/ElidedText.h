#pragma once

#include <QString>

class QFontMetricsF;

namespace sorvela::ElidedText {

// `text` as it fits in `width`: whole when it fits, else with its middle left out and
// "…" in its place, so both the start and the end stay readable. A file name keeps its
// extension whole however narrow the space, since the type of a file is often all that
// tells two long names apart.
QString middle(const QString& text, const QFontMetricsF& metrics, qreal width);

}  // namespace sorvela::ElidedText
