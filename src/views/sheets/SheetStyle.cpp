/*
 * Applies the look shared by the sheets to widgets that already exist, changing their fonts,
 * palettes, pixmaps and button flags in place. The sizes come from the header's constants.
 * makeDefault builds on makePlain, so the plain flags are cleared before the default flag is set.
 */
#include "views/sheets/SheetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "views/common/Symbols.h"

namespace sorvela::SheetStyle {

// Returns a new layout with no parent, for the caller to add. The symbol is fixed at 18×18. The
// title gets stretch 1, so it takes the remaining width, and is 1.1 times its own font: 10 pt
// becomes 11 pt.
QHBoxLayout* titleRow(QLabel* symbol, QLabel* title) {
    auto* row = new QHBoxLayout;
    row->setSpacing(titleSpacing);
    symbol->setFixedSize(symbolSize, symbolSize);
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    title->setFont(headline);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(title, 1);
    return row;
}

// The pixmap is rendered at the label's device pixel ratio, so on a 2× screen it has 36×36 pixels
// for 18×18 points.
void setSymbol(QLabel* label, const QString& name, const QColor& colour) {
    label->setPixmap(Symbols::icon(name, colour)
                         .pixmap(QSize(symbolSize, symbolSize), label->devicePixelRatioF()));
}

QColor secondaryColor(const QWidget& widget) {
    QColor colour = widget.palette().color(QPalette::WindowText);
    // The window text colour at 60 percent opacity.
    colour.setAlphaF(0.6f);
    return colour;
}

void makeSecondary(QLabel* label, bool smaller) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(*label));
    label->setPalette(palette);
    if (smaller) {
        QFont caption = label->font();
        // 11 pt becomes 9.9 pt.
        caption.setPointSizeF(caption.pointSizeF() * 0.9);
        label->setFont(caption);
    }
}

void makePlain(QPushButton* button) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
}

// makePlain clears the default flags, then this button alone is made the default.
void makeDefault(QPushButton* button) {
    makePlain(button);
    button->setDefault(true);
}

}  // namespace sorvela::SheetStyle
