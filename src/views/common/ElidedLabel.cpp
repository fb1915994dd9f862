#include "views/common/ElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>

#include "views/common/ElidedText.h"

namespace sorvela {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The label paints its own shortened text, which a selection could not follow.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    QLabel::setText(text);
    setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
}

QString ElidedLabel::shownText() const {
    return ElidedText::middle(text(), QFontMetricsF(font()), contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    // The text gives way down to the sign of it, with a file's extension: a name is never
    // left out without a trace.
    const QFontMetricsF metrics(font());
    const QString least = ElidedText::middle(text(), metrics, 0);
    const qreal width = metrics.horizontalAdvance(least.isEmpty() ? QStringLiteral("…") : least);
    const QMargins margins = contentsMargins();
    return {qCeil(width) + margins.left() + margins.right(), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

}  // namespace sorvela
