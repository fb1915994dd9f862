#pragma once

#include <QKeyCombination>
#include <QString>

namespace sorvela::Shortcuts {

// The keys of the commands that both a menu binds and a text names. Texts write them with
// `text`, so a hint names the keys exactly as the menu beside it does.
inline constexpr QKeyCombination findFileNames = Qt::CTRL | Qt::Key_F;
inline constexpr QKeyCombination copyMarkedFiles = Qt::CTRL | Qt::Key_Return;
inline constexpr QKeyCombination deletePhotos = Qt::CTRL | Qt::Key_Backspace;
inline constexpr QKeyCombination copyEdits = Qt::CTRL | Qt::SHIFT | Qt::Key_C;
inline constexpr QKeyCombination pasteEdits = Qt::CTRL | Qt::SHIFT | Qt::Key_V;
inline constexpr QKeyCombination closeWindow = Qt::CTRL | Qt::Key_W;

// A key or combination as this desktop's menus write it: "Ctrl+Return", "Shift".
QString text(QKeyCombination keys);

}  // namespace sorvela::Shortcuts
