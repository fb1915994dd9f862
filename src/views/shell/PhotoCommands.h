#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <optional>

#include "models/PhotoItem.h"

class QAction;
class QMenu;

namespace sorvela {

struct Environment;

// The commands on photos and views: the "Photo" menu, "Find File Names" in the Edit
// menu, the view toggles of the View menu and "Keyboard Shortcuts" in the Help menu. The
// actions are shared by every main window; their titles and enabled states follow the
// library and the edit store, whichever window is in front.
class PhotoCommands : public QObject {
    Q_OBJECT

public:
    explicit PhotoCommands(Environment& environment, QObject* parent = nullptr);
    ~PhotoCommands() override;

    // The "Photo" menu with the shared actions, for one window's menu bar.
    QMenu* makePhotoMenu(QWidget* parent) const;
    // "Paste Edits", or "Paste Edits to N Photos" when it acts on N ≥ 2 marked photos.
    QString pasteTitle(const std::optional<PhotoItem>& focused) const;

    QAction* markAction() const { return mark_; }
    QMenu* ratingMenu() const { return ratingMenu_; }
    QList<QAction*> ratingActions() const { return ratingActions_; }
    QAction* copyEditsAction() const { return copyEdits_; }
    QAction* pasteEditsAction() const { return pasteEdits_; }
    QAction* copyMarkedAction() const { return copyMarked_; }
    QAction* clearMarksAction() const { return clearMarks_; }
    QAction* showInFileManagerAction() const { return showInFileManager_; }
    QAction* deleteAction() const { return delete_; }
    QAction* findAction() const { return find_; }
    QAction* toggleViewAction() const { return toggleView_; }
    QList<QAction*> inspectorActions() const { return inspectors_; }
    QAction* keyboardShortcutsAction() const { return keyboardShortcuts_; }

    // Recomputes every title and enabled state from the models.
    void update();

private:
    QAction* makeAction(const QString& title, const QKeySequence& shortcut = {});

    Environment& environment_;
    QAction* mark_;
    QMenu* ratingMenu_;
    QList<QAction*> ratingActions_;
    QAction* copyEdits_;
    QAction* pasteEdits_;
    QAction* copyMarked_;
    QAction* clearMarks_;
    QAction* showInFileManager_;
    QAction* delete_;
    QAction* find_;
    QAction* toggleView_;
    QList<QAction*> inspectors_;
    QAction* keyboardShortcuts_;
};

}  // namespace sorvela
