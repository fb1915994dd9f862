#include "views/shell/KeyboardShortcutsView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "views/common/FormSection.h"

namespace sorvela {

namespace {

KeyboardShortcutsView::Row row(const char* keys, const char* action) {
    return {Texts::localized(keys), Texts::localized(action)};
}

}  // namespace

QList<KeyboardShortcutsView::ShortcutGroup> KeyboardShortcutsView::groups() {
    return {
        {Texts::localized("Browse"),
         {row("← → ↑ ↓", "Move between photos"), row("Space", "Grid ⇄ Single Image"),
          row("Esc", "Back to the grid"), row("Ctrl+F", "Search file names")}},
        {Texts::localized("Cull"),
         {row("S  ↩", "Mark / unmark for copy"), row("⇧-click", "Mark every photo up to this one"),
          row("1 – 5", "Set star rating"), row("0", "Clear rating"),
          row("Ctrl+↩", "Copy marked files"),
          row("Ctrl+⌫", "Delete (all marked, if this photo is marked)")}},
        {Texts::localized("Single Image"),
         {row("Z", "Fit ⇄ 100%"), row("Ctrl++  Ctrl+−  Ctrl+0", "Zoom in / out / to fit"),
          row("Ctrl- or Alt-scroll", "Zoom around the pointer"),
          row("I  E  P", "Info / Edit / Presets sidebar"), row("[  ]", "Previous / next preset"),
          row("\\", "Preset before / after"), row("H", "Hide / show the overlays")}},
        {Texts::localized("Edit"),
         {row("Ctrl+⇧C  Ctrl+⇧V", "Copy / paste edits"), row("Double-click", "Reset a slider")}},
    };
}

KeyboardShortcutsView::KeyboardShortcutsView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    QFont keysFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    keysFont.setPointSizeF(font().pointSizeF());
    for (const ShortcutGroup& group : groups()) {
        auto* section = new FormSection(group.title, this);
        for (const Row& entry : group.rows) {
            auto* keys = new QLabel(entry.keys);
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
    setFixedHeight(sizeHint().height());
}

}  // namespace sorvela
