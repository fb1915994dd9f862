/*
 * Keeps the five clipboard actions tied to the line edit that has focus in the active window.
 * Focus changes pick the field to follow and move the text and selection watches to it, and each
 * change refreshes the enabled states. A triggered action looks up the focused field again, so it
 * always acts on the current focus. The clipboard is asked about only in updateBeforeShowing.
 */
#include "views/shell/ClipboardCommands.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QWindow>

#include "platform/Texts.h"

namespace sorvela {

ClipboardCommands::ClipboardCommands(QObject* parent) : QObject(parent) {
    // "Delete" gets no shortcut below.
    cut_ = makeAction("Cut", [](QLineEdit& field) { field.cut(); });
    copy_ = makeAction("Copy", [](QLineEdit& field) { field.copy(); });
    paste_ = makeAction("Paste", [](QLineEdit& field) { field.paste(); });
    delete_ = makeAction("Delete", [](QLineEdit& field) { field.del(); });
    selectAll_ = makeAction("Select All", [](QLineEdit& field) { field.selectAll(); });
    // The platform's keys. A focused field takes them itself before any menu item sees
    // them; without one the items are disabled, so the keys never reach photos.
    cut_->setShortcuts(QKeySequence::Cut);
    copy_->setShortcuts(QKeySequence::Copy);
    paste_->setShortcuts(QKeySequence::Paste);
    selectAll_->setShortcuts(QKeySequence::SelectAll);

    connect(qApp, &QApplication::focusChanged, this, &ClipboardCommands::followFocus);
    // Queued: this call runs later from the event loop rather than inside the window change.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ClipboardCommands::followFocus,
            Qt::QueuedConnection);
    // Sets the enabled states for whatever has focus at construction.
    followFocus();
}

ClipboardCommands::~ClipboardCommands() {
    // The watches on the followed field are cut explicitly.
    for (const QMetaObject::Connection& watch : fieldWatches_) {
        disconnect(watch);
    }
}

QAction* ClipboardCommands::makeAction(const char* title, std::function<void(QLineEdit&)> act) {
    auto* action = new QAction(Texts::localized(title), this);
    // The keys work only in the window that holds the action.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [act = std::move(act)] {
        // Looked up at trigger time; with no field, nothing happens.
        if (QLineEdit* field = focusedField()) {
            act(*field);
        }
    });
    // Kept in creation order, which is the menu order.
    actions_ << action;
    return action;
}

QLineEdit* ClipboardCommands::focusedField() {
    QWidget* focus = QApplication::focusWidget();
    // A focus widget in a window other than the active one counts as no field.
    if (focus == nullptr || focus->window() != QApplication::activeWindow()) {
        return nullptr;
    }
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        return field;
    }
    // A number field keys into the text field inside it.
    if (qobject_cast<QAbstractSpinBox*>(focus) != nullptr) {
        // The first QLineEdit child, or null if there is none.
        return focus->findChild<QLineEdit*>();
    }
    return nullptr;
}

void ClipboardCommands::followFocus() {
    QLineEdit* field = focusedField();
    // Compared as QObject because field_ is one. When the focus stays on the same field, its
    // watches are kept.
    if (static_cast<QObject*>(field) != field_.data()) {
        for (const QMetaObject::Connection& watch : fieldWatches_) {
            disconnect(watch);
        }
        fieldWatches_.clear();
        field_ = field;
        if (field != nullptr) {
            fieldWatches_ << connect(field, &QLineEdit::selectionChanged, this,
                                     &ClipboardCommands::update)
                          << connect(field, &QLineEdit::textChanged, this,
                                     &ClipboardCommands::update);
        }
    }
    update();
}

void ClipboardCommands::update() {
    const QLineEdit* field = focusedField();
    // For example, a read-only field with a selection enables only Copy and Select All.
    const bool editable = field != nullptr && !field->isReadOnly();
    const bool hasSelection = field != nullptr && field->hasSelectedText();
    // A password field lets nothing out.
    const bool showsText = field != nullptr && field->echoMode() == QLineEdit::Normal;
    cut_->setEnabled(editable && hasSelection && showsText);
    copy_->setEnabled(hasSelection && showsText);
    paste_->setEnabled(editable);
    delete_->setEnabled(editable && hasSelection);
    selectAll_->setEnabled(field != nullptr && !field->text().isEmpty());
}

void ClipboardCommands::updateBeforeShowing() {
    update();
    // Asking whether the clipboard holds text may wait for the application that owns it:
    // done only as the menu opens, never on each key typed.
    if (paste_->isEnabled()) {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        paste_->setEnabled(clipboard != nullptr && clipboard->hasText());
    }
}

}  // namespace sorvela
