/*
 * Makes a plain horizontal frame line, drawn in the palette's text colour at 15% opacity.
 */
#include "views/common/Divider.h"

#include <QFrame>

namespace sorvela {

QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette colors = line->palette();
    QColor color = colors.color(QPalette::WindowText);
    color.setAlphaF(0.15);
    colors.setColor(QPalette::WindowText, color);
    line->setPalette(colors);
    return line;
}

}  // namespace sorvela
