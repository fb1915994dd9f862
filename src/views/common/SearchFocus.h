#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>

class QWidget;

namespace sorvela {

// Who has the keys of each window. While a text field of a window holds them (the
// file-name or preset search, a light slider's number field), what is typed there is
// text: that window's photo keys and, while it is the active window, the menu items with
// editing shortcuts stand aside. Each window keeps its own state, so a search left open
// in one window never silences the keys of another, and the state goes with its field or
// its window.
//
// It also carries the requests made in a window: find (the window's file-name search
// takes the keys) and hand back (the window's photos take them again).
class SearchFocus : public QObject {
    Q_OBJECT

public:
    static SearchFocus& shared();

    // Whether a text field of `window` holds its keys; false for no window.
    bool isHeld(const QWidget* window) const;
    // `field` takes, or lets go of, the keys of the window it is in.
    void setHeld(QWidget* field, bool held);

    // Find: asks the file-name search of `window` to take its keys once it is on screen.
    void requestSearch(QWidget* window);
    // Whether a find request for `window` is waiting; taking it answers it.
    bool takeSearchRequest(const QWidget* window);

    // Asks the photos of `window` to take its keys back.
    void handKeysBack(QWidget* window);

signals:
    // Some window's state changed, or a field or window holding keys went away.
    void heldChanged();
    void searchRequested(QWidget* window);
    void keysHandedBack(QWidget* window);

private:
    using QObject::QObject;

    struct Holder {
        const QWidget* window = nullptr;
        QMetaObject::Connection watch;  // lets go when the field is destroyed
    };

    QHash<const QObject*, Holder> holders_;
    // Windows with a find request waiting, each watched so that it goes with its window.
    QHash<const QWidget*, QMetaObject::Connection> searchRequests_;
};

}  // namespace sorvela
