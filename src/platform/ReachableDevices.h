#pragma once

#include <QList>
#include <QObject>

#include <functional>

#include "platform/DesktopSharing.h"

namespace sorvela {

// The KDE Connect devices that can be reached now, as far as the app knows. Asking the
// tool takes up to a second, so it is asked in the background: menus show the devices
// known from the last answer and ask again as they open; an open menu follows the answer
// when it comes. Main thread only.
class ReachableDevices : public QObject {
    Q_OBJECT

public:
    using Device = DesktopSharing::Device;

    // The app's one list; it lives as long as the process.
    static ReachableDevices& shared();

    // The devices of the last answer; none before the first.
    const QList<Device>& devices() const { return devices_; }
    // Asks the tool again unless a question is still out.
    void refresh();
    // Calls `answered` with the answer to the question out now, or at once with the last
    // answer when none is out.
    void whenAnswered(std::function<void(const QList<Device>& devices)> answered);

signals:
    // A new answer named other devices.
    void devicesChanged();

private:
    ReachableDevices() = default;

    QList<Device> devices_;
    bool isAsking_ = false;
    QList<std::function<void(const QList<Device>&)>> waiting_;
};

}  // namespace sorvela
