#pragma once

#include <QtGlobal>

#include <functional>

class QMenu;

namespace sorvela::test {

// The menus alive in the application now, shown or hidden. A menu that is rebuilt on
// every opening keeps this number flat however often it opens.
qsizetype liveMenuCount();

// Opens `menu` as its button or a right-click would (it fills itself now), runs
// `whileOpen`, and closes it again.
void openAndClose(QMenu& menu, const std::function<void()>& whileOpen = {});

}  // namespace sorvela::test
