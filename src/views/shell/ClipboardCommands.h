#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QLineEdit;

namespace sorvela {

// The clipboard group of the Edit menu: "Cut", "Copy", "Paste", "Delete" and "Select All",
// shared by every main window. They act on the text field that holds the keyboard focus
// of the window in front (a search field, a light value being typed, a number field) and
// never on photos: with no such field every item is disabled. Each item is enabled as the
// field's own context menu would enable it.
class ClipboardCommands : public QObject {
    Q_OBJECT

public:
    explicit ClipboardCommands(QObject* parent = nullptr);
    ~ClipboardCommands() override;

    // In menu order.
    QList<QAction*> actions() const { return actions_; }
    QAction* cutAction() const { return cut_; }
    QAction* copyAction() const { return copy_; }
    QAction* pasteAction() const { return paste_; }
    QAction* deleteAction() const { return delete_; }
    QAction* selectAllAction() const { return selectAll_; }

    // The text field the items act on now, if any.
    static QLineEdit* focusedField();
    // The enabled states for a menu about to open, "Paste" checked against the clipboard.
    void updateBeforeShowing();

private:
    QAction* makeAction(const char* title, std::function<void(QLineEdit&)> act);
    void followFocus();
    void update();

    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* delete_;
    QAction* selectAll_;
    QList<QAction*> actions_;
    // The field followed for its text and selection. Kept as a plain object: the focus
    // leaves a field from inside its destruction, when it is a QLineEdit no longer.
    QPointer<QObject> field_;
    QList<QMetaObject::Connection> fieldWatches_;
};

}  // namespace sorvela
