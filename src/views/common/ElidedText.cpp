#include "views/common/ElidedText.h"

#include <QFontMetricsF>

#include <algorithm>

#include "models/FileURL.h"

namespace sorvela::ElidedText {

namespace {

constexpr qsizetype longestExtension = 5;
const QString ellipsis = QStringLiteral("…");

// The ".jpg" of a file name; empty for texts that do not end in one (a sentence, a
// folder named by a date).
QString extensionOf(const QString& text) {
    const QStringView extension = FileURL::pathExtension(text);
    const bool looksLikeOne =
        !extension.isEmpty() && extension.size() <= longestExtension &&
        std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.isLetterOrNumber(); });
    return looksLikeOne ? QLatin1Char('.') + extension.toString() : QString();
}

}  // namespace

QString middle(const QString& text, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString elided = metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString extension = extensionOf(text);
    if (extension.isEmpty() || (elided.endsWith(extension) && elided.contains(ellipsis))) {
        return elided;
    }
    // Too narrow for an even cut to reach the extension: cut the rest of the name at its
    // end and keep the extension.
    const QString stem = text.left(text.size() - extension.size());
    const QString cutStem =
        metrics.elidedText(stem, Qt::ElideRight, width - metrics.horizontalAdvance(extension));
    return (cutStem.contains(ellipsis) ? cutStem : ellipsis) + extension;
}

}  // namespace sorvela::ElidedText
