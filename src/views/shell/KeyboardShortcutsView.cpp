/*
 * Builds a fixed-size reference card of shortcut keys and the actions they perform. groups()
 * assembles localised, titled groups of rows through three row helpers, one each for ready key
 * text, literal key text and key combinations. The constructor turns each group into a
 * FormSection, with the action as the label and the keys as a dimmed, right-aligned, monospaced
 * label, then pins the widget's width and height.
 */
#include "views/shell/KeyboardShortcutsView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <initializer_list>

#include "platform/Texts.h"
#include "views/common/FormSection.h"
#include "views/common/Shortcuts.h"

namespace sorvela {

namespace {

// Key text that is already a QString is kept as it is; only the action goes through localisation.
KeyboardShortcutsView::Row row(const QString& keys, const char* action) {
    return {keys, Texts::localized(action)};
}

// Literal key text such as "Esc" or "1 – 5" is localised as well, then passed to the QString
// overload.
KeyboardShortcutsView::Row row(const char* keys, const char* action) {
    return row(Texts::localized(keys), action);
}

// Alternative keys, two spaces apart, each named as the menus name it.
KeyboardShortcutsView::Row row(std::initializer_list<QKeyCombination> keys, const char* action) {
    // Each combination is named by Shortcuts::text. For {Qt::Key_S, Qt::Key_Return} this gives the
    // two names joined by two spaces.
    QStringList names;
    for (QKeyCombination key : keys) {
        names << Shortcuts::text(key);
    }
    return row(names.join(QStringLiteral("  ")), action);
}

}  // namespace

// Rebuilt on every call. "%@-click" has its placeholder filled with the Shift key's name through
// Texts::format, so the modifier reads as it does elsewhere.
QList<KeyboardShortcutsView::ShortcutGroup> KeyboardShortcutsView::groups() {
    return {
        {Texts::localized("Browse"),
         {row("← → ↑ ↓", "Move between photos"), row("Space", "Grid ⇄ Single Image"),
          row("Esc", "Back to the grid"), row({Shortcuts::findFileNames}, "Search file names")}},
        {Texts::localized("Cull"),
         {row({Qt::Key_S, Qt::Key_Return}, "Mark / unmark for copy"),
          row(Texts::format(Texts::localized("%@-click"), {Shortcuts::text(Qt::Key_Shift)}),
              "Mark every photo up to this one"),
          row("1 – 5", "Set star rating"), row("0", "Clear rating"),
          row({Shortcuts::copyMarkedFiles}, "Copy marked files"),
          row({Shortcuts::deletePhotos}, "Delete (all marked, if this photo is marked)")}},
        {Texts::localized("Single Image"),
         {row("Z", "Fit ⇄ 100%"), row("Ctrl++  Ctrl+−  Ctrl+0", "Zoom in / out / to fit"),
          row("Ctrl- or Alt-scroll", "Zoom around the pointer"),
          row("I  E  P", "Info / Edit / Presets sidebar"), row("[  ]", "Previous / next preset"),
          row("\\", "Preset before / after"), row("H", "Hide / show the overlays")}},
        {Texts::localized("Edit"),
         {row({Shortcuts::copyEdits, Shortcuts::pasteEdits}, "Copy / paste edits"),
          row("Double-click", "Reset a slider")}},
    };
}

KeyboardShortcutsView::KeyboardShortcutsView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // A fixed-pitch system font keeps key names aligned. It is resized to the widget's own point
    // size so the keys match the action text in size.
    QFont keysFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    keysFont.setPointSizeF(font().pointSizeF());
    for (const ShortcutGroup& group : groups()) {
        auto* section = new FormSection(group.title, this);
        for (const Row& entry : group.rows) {
            auto* keys = new QLabel(entry.keys);
            // Plain text, so key names such as "<" or "[  ]" are never taken as rich-text markup.
            keys->setTextFormat(Qt::PlainText);
            keys->setFont(keysFont);
            keys->setForegroundRole(QPalette::PlaceholderText);
            keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            section->addRow(entry.action, keys);
        }
        layout->addWidget(section);
    }
    // The whole card shows at once: no stretching, no scrolling.
    setFixedWidth(fixedWidth);
    // The height is read from sizeHint only after every section has been added, so the loop must
    // run first.
    setFixedHeight(sizeHint().height());
}

}  // namespace sorvela
