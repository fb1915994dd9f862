/*
 * Estimates the window width needed to show its full title bar text next to the app name.
 */
#include "views/common/WholeTitleWidth.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

namespace sorvela {

int wholeTitleWidth(const QWidget& window) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QString shown =
        window.windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
    const int button = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    // The title-bar height stands in for a button's width: a 24-pixel metric adds 2 · 3 · 24 = 144
    // pixels.
    return QFontMetrics(font).horizontalAdvance(shown) + 2 * 3 * button;
}

}  // namespace sorvela
