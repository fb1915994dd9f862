/*
 * Reads a screen's ICC profile from the X11 root window when built with XCB and running on X11,
 * and watches that window for profile changes. iccProfile finds the screen's index among the
 * application's screens, looks up the atom of the matching property name without creating it, and
 * reads the property in pieces. colorSpace parses those bytes and falls back to sRGB. The
 * watcher's native filter selects property-change events on the root window and emits
 * profileChanged for the first 16 profile properties. Without XCB, no profile is found and the
 * watcher never fires.
 */
#include "platform/ScreenColorProfile.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#ifdef SORVELA_HAS_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace sorvela {

#ifdef SORVELA_HAS_XCB
namespace {

// Null when there is no GUI application or the application does not run on an X11 connection.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp != nullptr
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The root window of the first X screen listed in the connection setup.
xcb_window_t rootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// With onlyIfExists, the server answers XCB_ATOM_NONE for a name that has never been interned, so
// no atom is created; a failed request also gives XCB_ATOM_NONE. The reply is malloc'd by xcb and
// must be freed.
xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name, bool onlyIfExists) {
    const auto cookie = xcb_intern_atom(connection, onlyIfExists, name.size(), name.constData());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

QByteArray rootProperty(xcb_connection_t* connection, xcb_atom_t property) {
    // Profiles are a few kilobytes; a long one is read in pieces of the server's choosing.
    QByteArray data;
    // The offset counts 32-bit units, as the protocol requires; 1 << 16 units asks for at most
    // 262,144 bytes per request.
    uint32_t offset = 0;
    for (;;) {
        const auto cookie = xcb_get_property(connection, false, rootWindow(connection), property,
                                             XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 16);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (reply == nullptr) {
            return data;
        }
        // Only 8-bit data is taken; a property of another format ends the read with whatever has
        // been gathered so far.
        if (reply->format == 8) {
            data.append(static_cast<const char*>(xcb_get_property_value(reply)),
                        xcb_get_property_value_length(reply));
        }
        const bool more = reply->format == 8 && reply->bytes_after > 0;
        // For example, a 300,000-byte profile first returns 262,144 bytes with bytes_after 37,856.
        // The offset becomes 65,536, and the second reply carries the rest.
        offset += static_cast<uint32_t>(xcb_get_property_value_length(reply)) / 4;
        std::free(reply);
        if (!more) {
            return data;
        }
    }
}

}  // namespace
#endif

namespace ScreenColorProfile {

// Index 0 and any negative index give the first screen's name; index 2 gives _ICC_PROFILE_2.
QByteArray propertyName(int index) {
    return index <= 0 ? QByteArrayLiteral("_ICC_PROFILE")
                      : QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(index);
}

QByteArray iccProfile(const QScreen* screen) {
#ifdef SORVELA_HAS_XCB
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || screen == nullptr) {
        return {};
    }
    // A screen missing from the application's list, for which indexOf gives -1, is read as the
    // first screen.
    const int index = std::max<qsizetype>(QGuiApplication::screens().indexOf(screen), 0);
    // A profile nobody has published has no atom yet, and this lookup does not create one.
    const xcb_atom_t property = atom(connection, propertyName(index), true);
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    return rootProperty(connection, property);
#else
    Q_UNUSED(screen);
    return {};
#endif
}

QColorSpace colorSpace(const QScreen* screen) {
    const QByteArray profile = iccProfile(screen);
    if (!profile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(profile);
        if (space.isValid()) {
            return space;
        }
    }
    // Also reached when the published bytes do not parse into a valid colour space.
    return QColorSpace(QColorSpace::SRgb);
}

}  // namespace ScreenColorProfile

#ifdef SORVELA_HAS_XCB
class ScreenProfileWatcher::NativeFilter : public QAbstractNativeEventFilter {
public:
    explicit NativeFilter(ScreenProfileWatcher* watcher) : watcher_(watcher) {
        xcb_connection_t* connection = x11Connection();
        if (connection == nullptr) {
            return;
        }
        // Property changes of the root window reach us only when we ask for them; keep
        // whatever Qt already selected.
        const xcb_window_t root = rootWindow(connection);
        auto* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, root), nullptr);
        // When the attributes request fails, only property changes are selected.
        const uint32_t mask =
            (attributes != nullptr ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        // Here atoms are created if need be, so notifications can be matched by atom even before a
        // profile is published; screens past index 15 are not watched.
        for (int index = 0; index < 16; ++index) {
            profileAtoms_.append(atom(connection, ScreenColorProfile::propertyName(index), false));
        }
        // Installed only when there is an X11 connection; the early return above skips it.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks an event another client sent with SendEvent; masking it handles those
        // events like the server's own.
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (profileAtoms_.contains(notify->atom)) {
                emit watcher_->profileChanged();
            }
        }
        // Always false, so Qt still handles every event itself.
        return false;
    }

private:
    ScreenProfileWatcher* watcher_;
    QList<xcb_atom_t> profileAtoms_;
};
#else
class ScreenProfileWatcher::NativeFilter {
public:
    explicit NativeFilter(ScreenProfileWatcher*) {}
};
#endif

// The filter is built with the watcher and, on X11, starts selecting and filtering events at once.
ScreenProfileWatcher::ScreenProfileWatcher() : filter_(new NativeFilter(this)) {}

ScreenProfileWatcher& ScreenProfileWatcher::shared() {
    // Lives as long as the process: the event filter stays installed.
    static auto* watcher = new ScreenProfileWatcher;
    return *watcher;
}

}  // namespace sorvela
