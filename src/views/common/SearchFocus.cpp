#include "views/common/SearchFocus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace sorvela {

SearchFocus& SearchFocus::shared() {
    // Lives as long as the application; every window and field that uses it goes first.
    static QPointer<SearchFocus> instance;
    if (instance == nullptr) {
        instance = new SearchFocus(QCoreApplication::instance());
    }
    return *instance;
}

bool SearchFocus::isHeld(const QWidget* window) const {
    if (window == nullptr) {
        return false;
    }
    for (const Holder& holder : holders_) {
        if (holder.window == window) {
            return true;
        }
    }
    return false;
}

void SearchFocus::setHeld(QWidget* field, bool held) {
    if (!held) {
        const auto found = holders_.constFind(field);
        if (found == holders_.constEnd()) {
            return;
        }
        disconnect(found->watch);
        holders_.erase(found);
        emit heldChanged();
        return;
    }
    if (holders_.contains(field)) {
        return;
    }
    // A field destroyed while it holds the keys lets go of them; the others hear of it
    // once the destruction (perhaps of its whole window) is over.
    const QObject* key = field;
    const auto watch = connect(field, &QObject::destroyed, this, [this, key] {
        holders_.remove(key);
        QMetaObject::invokeMethod(this, &SearchFocus::heldChanged, Qt::QueuedConnection);
    });
    holders_.insert(field, {field->window(), watch});
    emit heldChanged();
}

void SearchFocus::requestSearch(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    if (!searchRequests_.contains(window)) {
        const QWidget* key = window;
        searchRequests_.insert(window, connect(window, &QObject::destroyed, this,
                                               [this, key] { searchRequests_.remove(key); }));
    }
    emit searchRequested(window);
}

bool SearchFocus::takeSearchRequest(const QWidget* window) {
    const auto found = searchRequests_.constFind(window);
    if (found == searchRequests_.constEnd()) {
        return false;
    }
    disconnect(found.value());
    searchRequests_.erase(found);
    return true;
}

void SearchFocus::handKeysBack(QWidget* window) {
    if (window != nullptr) {
        emit keysHandedBack(window);
    }
}

}  // namespace sorvela
