#pragma once

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace sorvela {

// The look shared by the copy, export and delete sheets.
namespace SheetStyle {

constexpr int padding = 20;
constexpr int spacing = 14;
constexpr int symbolSize = 18;
// Between the title row's symbol and its title.
constexpr int titleSpacing = 8;

// The title row: a symbol, then the title in the headline font, shown as written.
QHBoxLayout* titleRow(QLabel* symbol, QLabel* title);
// Puts the named symbol into `label`, in `colour`.
void setSymbol(QLabel* label, const QString& name, const QColor& colour);
// The colour of secondary texts and symbols.
QColor secondaryColor(const QWidget& widget);
// Marks a label as secondary: smaller and dimmer.
void makeSecondary(QLabel* label, bool smaller = true);

// A sheet button that takes no keyboard focus and never answers Return by itself.
void makePlain(QPushButton* button);
// The sheet's one default button, which Return presses.
void makeDefault(QPushButton* button);

}  // namespace SheetStyle
}  // namespace sorvela
