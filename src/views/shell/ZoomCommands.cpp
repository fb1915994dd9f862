/*
 * Makes one action per zoom command from a fixed table and forwards each trigger to the library
 * view model as a zoom request. All of them are enabled only while the view mode is loupe, and the
 * view mode change signal keeps that in step.
 */
#include "views/shell/ZoomCommands.h"

#include <QAction>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

ZoomCommands::ZoomCommands(LibraryViewModel& library, QObject* parent)
    : QObject(parent), library_(library) {
    const struct {
        const char* title;
        QKeySequence shortcut;
        ZoomRequest::Command command;
    } items[] = {
        {"Zoom In", QKeySequence(Qt::CTRL | Qt::Key_Equal), ZoomRequest::Command::zoomIn},
        {"Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_Minus), ZoomRequest::Command::zoomOut},
        {"Zoom to Fit", QKeySequence(Qt::CTRL | Qt::Key_0), ZoomRequest::Command::fit},
        {"Toggle Fit / 100%", QKeySequence(), ZoomRequest::Command::toggle},
    };
    for (const auto& item : items) {
        auto* action = new QAction(Texts::localized(item.title), this);
        action->setShortcut(item.shortcut);
        // WindowShortcut scopes each key to the window whose menu holds the action.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { library_.requestZoom(command); });
        actions_ << action;
    }
    connect(&library, &LibraryViewModel::viewModeChanged, this, &ZoomCommands::update);
    // Sets the enabled state once now, so the actions are right before the first mode change
    // arrives.
    update();
}

void ZoomCommands::update() {
    const bool inLoupe = library_.viewMode() == LibraryViewModel::ViewMode::loupe;
    for (QAction* action : actions_) {
        action->setEnabled(inLoupe);
    }
}

}  // namespace sorvela
