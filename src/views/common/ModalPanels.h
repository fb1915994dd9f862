#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

namespace sorvela {

// A modal panel (a folder panel) runs its own event loop under the click that opened it,
// and anything may happen in that loop: a card inserted changes the source, another window
// closes the copy sheet. A sheet, a sheet's page or the loupe that follows the library
// would then be deleted while the control that opened the panel still waits under it, and
// a panel that was its child would go with it. So a panel belongs to the main window, not
// to the view it was opened from; it closes, as cancelled, when that view goes; and views
// taken away while a panel runs are deleted once no panel runs any more.
namespace ModalPanels {

// The main window a panel opened now belongs to: the one the view it is opened from
// belongs to (through the sheet it may be on). Null when no window is active.
QWidget* owner();

// Runs `panel`, made with `owner()` as its parent, and answers its result. It is rejected
// when the view it was opened from is hidden or destroyed. A click beside the list of
// completions of a path typed into it acts at once (`CompleterClicks`).
int exec(QDialog& panel);

// Deletes `widget` once no panel runs: at once (through `deleteLater`) when none does.
void deleteWhenIdle(QWidget* widget);

// While one lives, panels count as opened from `origin` (a page of a sheet, say), not
// from the active window.
class OpenedFrom {
public:
    explicit OpenedFrom(QWidget* origin);
    ~OpenedFrom();
    OpenedFrom(const OpenedFrom&) = delete;
    OpenedFrom& operator=(const OpenedFrom&) = delete;

private:
    QPointer<QWidget> previous_;
};

}  // namespace ModalPanels

}  // namespace sorvela
