#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace sorvela {

// A reference card of the app's keyboard and mouse shortcuts, in four groups. It only
// shows text; the bindings live in the menus, the content view's key handling, the grid
// and the loupe.
class KeyboardShortcutsView : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString keys;
        QString action;
    };
    struct ShortcutGroup {
        QString title;
        QList<Row> rows;
    };

    static constexpr int fixedWidth = 420;

    explicit KeyboardShortcutsView(QWidget* parent = nullptr);

    // The card's contents, localised, with the keys named as the menus name them.
    static QList<ShortcutGroup> groups();
};

}  // namespace sorvela
