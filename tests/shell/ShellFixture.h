#pragma once

#include <QFuture>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/shell/Environment.h"

namespace sorvela::test {

// The three models over a private settings file, a desktop that records what the views
// ask of it, and folders of generated photos to open.
class ShellFixture : public ::testing::Test {
protected:
    ShellFixture() {
        desktop.chooseFolder = [this](const QString&) -> std::optional<QString> {
            ++folderPanels;
            return std::nullopt;
        };
        desktop.beep = [] {};
        desktop.listVolumes = [this] { return QtFuture::makeReadyFuture(volumes); };
        library = std::make_unique<LibraryViewModel>(desktop, &defaults);
        environment = std::make_unique<Environment>(Environment{*library, presets, edits});
        environment->openWindow = [this](const QString& id) { openedWindows << id; };
        environment->showInFileManager = [this](const QStringList& paths, QWidget*) {
            shownFiles << paths;
        };
    }

    // A folder of `count` small JPEG files named IMG_0001.JPG and up.
    QString photoFolder(int count, const QString& name = QStringLiteral("Shoot")) {
        const QString path = root.filePath(name);
        for (int i = 1; i <= count; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
            writeFile(QStringLiteral("%1/IMG_%2.JPG").arg(path).arg(i, 4, 10, QLatin1Char('0')), {});
            EXPECT_TRUE(image.save(QStringLiteral("%1/IMG_%2.JPG").arg(path).arg(i, 4, 10, QLatin1Char('0')),
                                   "JPEG"));
        }
        return path;
    }

    // Opens `folder` and waits for its scan.
    void open(const QString& folder) {
        library->setSourceURL(folder);
        ASSERT_TRUE(waitUntil([this] { return !library->isScanning(); }));
    }

    QTemporaryDir root;
    UserDefaults defaults{root.filePath("settings.json")};
    QList<VolumeInfo> volumes;
    LibraryDesktop desktop;
    int folderPanels = 0;
    QStringList openedWindows;
    QList<QStringList> shownFiles;
    std::unique_ptr<LibraryViewModel> library;
    PresetStore presets;
    EditStore edits;
    std::unique_ptr<Environment> environment;
};

}  // namespace sorvela::test
