#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

class QAction;
class QMenu;

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/UserDefaults.h"
#include "sheets/RecordingLauncher.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/shell/Environment.h"

namespace sorvela::test {

// A library over a real folder of photos in a temporary home (its own Trash included),
// with recording stand-ins for the desktop: the beep, the destination panel (which
// answers what the test sets), and a window to put sheets on.
class SheetsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the copy and delete sheets over `window` (the fixture's own when none is given)
    // whenever the library asks for them, as each main window does.
    void presentSheets(QWidget* window = nullptr);

    // The sheet of that type on show over the window; none when none is shown (a sheet
    // that was taken away may wait a moment for its deletion).
    template <class Sheet>
    Sheet* shownSheet() const {
        for (Sheet* sheet : window_->findChildren<Sheet*>()) {
            if (sheet->isVisible()) {
                return sheet;
            }
        }
        return nullptr;
    }

    // Scans `folder` as the source and waits for the scan.
    void open(const QString& folder);
    // The scanned photo at `path`.
    PhotoItem item(const QString& path) const;
    void mark(const QStringList& paths);

    QString photos() const { return home_.filePath("card/DCIM/100CANON"); }
    QString path(const QString& name) const { return photos() + "/" + name; }

    QTemporaryDir home_;
    QByteArray savedHome_;
    QByteArray savedTemp_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<LibraryViewModel> library_;
    std::unique_ptr<PresetStore> presets_;
    std::unique_ptr<EditStore> edits_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Environment> environment_;
    LauncherGuard launcher_;

    int beeps_ = 0;
    // What the destination panel answers; none cancels it.
    std::optional<CopyDestinationChoice> destinationAnswer_;
    int destinationRequests_ = 0;
    // When set, the real panel asks instead (the test drives it).
    bool usesRealPanel_ = false;
    // The library's volume list (none unless set) and its mount notifications, which
    // the test sends or connects.
    std::function<QFuture<QList<VolumeInfo>>()> listVolumes_;
    std::shared_ptr<MountMonitor> mounts_ = std::make_shared<MountMonitor>();
};

// A JPEG of the given size, one colour with a yellow top-left corner; with `exifArguments`,
// exiftool writes those tags into it afterwards (for example GPS or orientation).
void writeJPEG(const QString& path, int width, int height, const QStringList& exifArguments = {});

// The entry of `menu` titled `title`; fails the test when there is none.
QAction* menuEntry(QMenu& menu, const QString& title);

}  // namespace sorvela::test
