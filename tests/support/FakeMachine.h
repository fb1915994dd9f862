#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/MountTable.h"
#include "support/TestSupport.h"

namespace sorvela::test {

// A machine described in files: its mount table, the block devices in sysfs and the
// label links udev would make.
class FakeMachine {
public:
    FakeMachine() {
        QDir().mkpath(sysfs());
        QDir().mkpath(labels());
    }

    MountTable table() const { return MountTable({dir_.filePath("mountinfo"), sysfs(), labels()}); }

    void setMountInfo(const QByteArray& text) { writeFile(dir_.filePath("mountinfo"), text); }

    // A block device at `devicePath` below sysfs/devices, reachable as dev/block/M:m.
    void addDevice(const QString& number, const QString& devicePath) {
        QDir().mkpath(sysfs() + "/devices/" + devicePath);
        QDir().mkpath(sysfs() + "/dev/block");
        ASSERT_TRUE(QFile::link(sysfs() + "/devices/" + devicePath,
                                sysfs() + "/dev/block/" + number));
    }
    void setRemovable(const QString& devicePath, const char* value) {
        writeFile(sysfs() + "/devices/" + devicePath + "/removable", value);
    }
    void setSubsystem(const QString& devicePath, const QString& bus) {
        QDir().mkpath(sysfs() + "/bus/" + bus);
        ASSERT_TRUE(QFile::link(sysfs() + "/bus/" + bus,
                                sysfs() + "/devices/" + devicePath + "/subsystem"));
    }
    // A file the kernel shows in a device's folder ("partition", "loop/backing_file").
    void setDeviceFile(const QString& devicePath, const QString& name, const QByteArray& text) {
        writeFile(sysfs() + "/devices/" + devicePath + "/" + name, text);
    }
    // The device at `devicePath` made over the one at `slavePath` (a mapped device).
    void addSlave(const QString& devicePath, const QString& slavePath) {
        const QString slaves = sysfs() + "/devices/" + devicePath + "/slaves";
        QDir().mkpath(slaves);
        ASSERT_TRUE(QFile::link(sysfs() + "/devices/" + slavePath,
                                slaves + "/" + QFileInfo(slavePath).fileName()));
    }
    void addLabel(const QString& escapedLabel, const QString& kernelName) {
        ASSERT_TRUE(QFile::link("../../" + kernelName, labels() + "/" + escapedLabel));
    }

private:
    QString sysfs() const { return dir_.filePath("sys"); }
    QString labels() const { return dir_.filePath("by-label"); }
    QTemporaryDir dir_;
};

}  // namespace sorvela::test
