#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "bridges/SystemMountMonitor.h"
#include "models/FileURL.h"
#include "sheets/SheetsFixture.h"
#include "support/OwnVolumes.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"
#include "views/sheets/CopySheet.h"

namespace sorvela {
namespace {

// The export sheet's folder panel, open while the library changes under it: a card
// inserted, the source card pulled, the other window's Cancel. The sheet closes, and the
// panel with it, as cancelled; nothing is exported, and the app goes on.
class PanelOverSheetTest : public test::SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        presentSheets();
        usesRealPanel_ = true;
        QObject::connect(
            library_.get(), &LibraryViewModel::copyStateChanged, window_.get(),
            [this] { jobStarted_ = jobStarted_ || library_->copyState().isRunning(); });
    }

    // The library hears the system's real mounts of `card`, and of no other card that
    // other programs mount meanwhile.
    void hearMountsOf(const test::TemporaryMount& card) {
        system_ = std::make_unique<SystemMountMonitor>();
        QObject::connect(system_.get(), &MountMonitor::mountsChanged, mounts_.get(),
                         [mounts = mounts_.get(), own = card.path()](
                             const std::optional<QString>& volume, bool didUnmount) {
                             if (!volume || FileURL::isContained(*volume, own)) {
                                 emit mounts->mountsChanged(volume, didUnmount);
                             }
                         });
        listVolumes_ = [own = card.path()] {
            return test::volumesOwnedBy(own).then([own](QList<VolumeInfo> volumes) {
                volumes.removeIf([&](const VolumeInfo& volume) {
                    return volume.isRemovable && !FileURL::isContained(volume.url, own);
                });
                return volumes;
            });
        };
    }

    // Two photos of `folder` marked and the export sheet open for them, the one over
    // `window` (the fixture's when none is given) active.
    void openExportSheet(const QString& folder, QWidget* window = nullptr) {
        window = window != nullptr ? window : window_.get();
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
            test::writeJPEG(folder + "/" + name, 64, 48);
        }
        open(folder);
        QStringList all;
        for (const PhotoItem& each : library_->items()) {
            all.append(each.url);
        }
        mark(all);
        library_->showExportOptions(library_->items(), std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return sheetIn(window) != nullptr; }));
        // The user works in the sheet, which a desktop makes the active window.
        QApplication::setActiveWindow(sheetIn(window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheetIn(window)));
    }

    static CopySheet* sheetIn(QWidget* window) {
        for (CopySheet* sheet : window->findChildren<CopySheet*>()) {
            if (sheet->isVisible()) {
                return sheet;
            }
        }
        return nullptr;
    }

    // Clicks `buttonName` ("change", or "export" without a destination) on the export
    // sheet over `window`, does what `meanwhile` does once the folder panel is up, and
    // answers whether the panel then closed by itself.
    bool panelClosesWhen(const char* buttonName, const std::function<void()>& meanwhile,
                         QWidget* window = nullptr) {
        window = window != nullptr ? window : window_.get();
        QPushButton* button = sheetIn(window)->page()->findChild<QPushButton*>(buttonName);
        EXPECT_NE(button, nullptr) << buttonName;
        if (button == nullptr) {
            return false;
        }
        bool closed = false;
        QTimer::singleShot(0, [&] {
            const QPointer<QWidget> panel = QApplication::activeModalWidget();
            if (panel == nullptr || panel->objectName() != "copyDestinationPanel") {
                ADD_FAILURE() << "no folder panel";
                return;
            }
            meanwhile();
            closed = test::waitUntil([&] { return panel == nullptr || !panel->isVisible(); });
            if (!closed) {
                static_cast<QDialog*>(panel.data())->reject();
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return closed;
    }

    // Nothing started, the sheet went and the app still answers.
    void expectClosedWithoutAJob(const QString& destinationBefore) {
        EXPECT_TRUE(test::waitUntil([&] { return sheetIn(window_.get()) == nullptr; }));
        EXPECT_TRUE(library_->copyState().isIdle());
        EXPECT_FALSE(jobStarted_);
        EXPECT_EQ(library_->copyDestination().value_or(QString()), destinationBefore);
        test::waitUntil([] { return false; }, 100);  // what was put off is deleted now
    }

    // A destination, or none so that "Export" asks for one first; answers it (empty: none).
    QString setDestination(bool hasOne) {
        const QString destination = hasOne ? home_.filePath("Exports") : QString();
        library_->setCopyDestination(hasOne ? std::optional(destination) : std::nullopt);
        return destination;
    }

    std::unique_ptr<SystemMountMonitor> system_;
    bool jobStarted_ = false;
};

// The buttons of the export sheet that open the folder panel: "Change…", and "Export"
// while no destination is set.
struct Opener {
    const char* button;
    bool hasDestination;
};
const Opener openers[] = {{"change", true}, {"export", false}};

TEST_F(PanelOverSheetTest, ACardInsertedWhileThePanelIsOpen) {
    test::TemporaryMount card("H5_INSERTED");
    SORVELA_REQUIRE_MOUNT(card);
    hearMountsOf(card);
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.button);
        if (card.isMounted()) {
            ASSERT_TRUE(card.unmount(true));
            ASSERT_TRUE(test::waitUntil([&] { return !library_->sourceURL(); }));
        }
        const QString destination = setDestination(opener.hasDestination);
        openExportSheet(photos());

        EXPECT_TRUE(panelClosesWhen(opener.button, [&] { ASSERT_TRUE(card.mount()); }));

        expectClosedWithoutAJob(destination);
        EXPECT_TRUE(test::waitUntil([&] { return library_->sourceURL() == card.path(); }))
            << "the new card is the source";
    }
}

TEST_F(PanelOverSheetTest, TheSourceCardPulledWhileThePanelIsOpen) {
    test::TemporaryMount card("H5_SOURCE");
    SORVELA_REQUIRE_MOUNT(card);
    hearMountsOf(card);
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.button);
        if (!card.isMounted()) {
            ASSERT_TRUE(card.mount());
            ASSERT_TRUE(test::waitUntil([&] { return library_->sourceURL() == card.path(); }));
        }
        const QString destination = setDestination(opener.hasDestination);
        openExportSheet(card.filePath("DCIM"));

        EXPECT_TRUE(panelClosesWhen(opener.button, [&] { ASSERT_TRUE(card.unmount(true)); }));

        expectClosedWithoutAJob(destination);
        EXPECT_NE(library_->sourceURL(), card.filePath("DCIM"));
    }
}

TEST_F(PanelOverSheetTest, CancelOnTheOtherWindowsSheetWhileThePanelIsOpen) {
    QWidget other;
    other.resize(800, 600);
    other.show();
    presentSheets(&other);
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.button);
        const QString destination = setDestination(opener.hasDestination);
        openExportSheet(photos(), &other);

        EXPECT_TRUE(panelClosesWhen(
            opener.button,
            [&] {
                QTest::mouseClick(sheetIn(window_.get())->page()->findChild<QPushButton*>("cancel"),
                                  Qt::LeftButton);
            },
            &other));

        expectClosedWithoutAJob(destination);
        EXPECT_EQ(sheetIn(&other), nullptr);
    }
}

// "Choose Another Folder…" after an export could not start closes the sheet before its
// panel opens; a folder chosen after the source card was pulled starts nothing.
TEST_F(PanelOverSheetTest, AnotherFolderChosenAfterTheSourceCardWasPulledStartsNothing) {
    test::TemporaryMount card("H5_RETRY");
    SORVELA_REQUIRE_MOUNT(card);
    hearMountsOf(card);
    const QString photos = card.filePath("DCIM");
    library_->setCopyDestination(photos + "/Exports");  // inside the source: cannot start
    openExportSheet(photos);
    QTest::mouseClick(sheetIn(window_.get())->page()->findChild<QPushButton*>("export"),
                      Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return library_->copyState().kind() == LibraryViewModel::CopyState::Kind::failed; }));
    jobStarted_ = false;
    const QString elsewhere = home_.filePath("Elsewhere");
    QDir().mkpath(elsewhere);

    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(panel != nullptr && panel->objectName() == "copyDestinationPanel");
        EXPECT_TRUE(card.unmount(true));
        EXPECT_TRUE(test::waitUntil([&] { return !library_->sourceURL(); }));
        // Typed in, as the folder list is read in the background.
        auto* folders = panel->findChild<QFileDialog*>();
        folders->findChild<QLineEdit*>("fileNameEdit")->setText(elsewhere);
        static_cast<QDialog*>(folders)->accept();
    });
    QTest::mouseClick(
        sheetIn(window_.get())->page()->findChild<QPushButton*>("chooseAnotherFolder"),
        Qt::LeftButton);

    EXPECT_EQ(library_->copyDestination(), elsewhere);
    expectClosedWithoutAJob(elsewhere);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

}  // namespace
}  // namespace sorvela
