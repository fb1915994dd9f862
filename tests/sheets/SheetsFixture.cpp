/*
 * Sets up photo library tests over a temporary home folder. SetUp points HOME and TMPDIR into it,
 * creates the settings, preset and edit stores there, and wires the library's desktop hooks to
 * counters and test-set answers; TearDown restores both variables. presentSheets attaches copy and
 * delete sheet presenters that follow the library's state signals. open scans a folder and waits
 * for the result. The free helpers write marked JPEG files and find menu entries by title. SetUp
 * must run first, since every helper reads the library it builds.
 */
#include "sheets/SheetsFixture.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProcess>

#include "support/TestSupport.h"
#include "views/sheets/CopyDestinationPanel.h"
#include "views/shell/RootView.h"
#include "views/shell/SheetPresenter.h"

namespace sorvela::test {

void SheetsFixture::SetUp() {
    ASSERT_TRUE(home_.isValid());
    // The Trash and every standard location follow the home folder, and share copies go
    // into a temporary folder inside it, away from other test programs.
    savedHome_ = qgetenv("HOME");
    // Both values are kept so TearDown can put them back after the test.
    savedTemp_ = qgetenv("TMPDIR");
    qputenv("HOME", home_.path().toUtf8());
    // The folder is created before TMPDIR names it, so temporary files made under it have
    // somewhere to go.
    QDir().mkpath(home_.filePath("tmp"));
    qputenv("TMPDIR", home_.filePath("tmp").toUtf8());
    QDir().mkpath(photos());
    defaults_ = std::make_unique<UserDefaults>(home_.filePath("settings.json"));

    LibraryDesktop desktop;
    desktop.beep = [this] { ++beeps_; };
    // Every request is counted. With usesRealPanel_ set, the real panel answers; otherwise the
    // stored destinationAnswer_ is returned, and an empty optional means cancel.
    desktop.chooseCopyDestination = [this](const QString& start, bool intoDateFolders) {
        ++destinationRequests_;
        if (usesRealPanel_) {
            return runCopyDestinationPanel(start, intoDateFolders);
        }
        return destinationAnswer_;
    };
    desktop.listVolumes = [this] {
        // Without a lister set by the test, an already finished future with an empty list is
        // returned, so the library sees no volumes and does not wait.
        return listVolumes_ ? listVolumes_() : QtFuture::makeReadyFuture(QList<VolumeInfo>());
    };
    // The library shares the fixture's monitor, so notifications a test sends on mounts_ reach it.
    desktop.mountMonitor = mounts_;
    library_ = std::make_unique<LibraryViewModel>(desktop, defaults_.get());
    presets_ = std::make_unique<PresetStore>(PresetStore::Locations{
        home_.filePath("data/Presets"), home_.filePath("none.json"), defaults_.get()});
    edits_ = std::make_unique<EditStore>(home_.filePath("data/Edits.json"));
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    window_->show();
}

void SheetsFixture::presentSheets(QWidget* window) {
    if (window == nullptr) {
        window = window_.get();
    }
    // Built once and reused, so a second call for another window shares the same stores.
    if (environment_ == nullptr) {
        environment_ = std::make_unique<Environment>(Environment{*library_, *presets_, *edits_});
    }
    LibraryViewModel& library = *library_;
    const RootView::SheetFactory sheets = RootView::defaultSheets();
    // Parented to the window, which owns and deletes it. The copy sheet shows while the copy state
    // is not idle, dismissing sets it back to idle, and mayDismiss refuses while a copy runs.
    auto* copySheet = new SheetPresenter(
        window,
        {.isPresented = [&library] { return !library.copyState().isIdle(); },
         .make = [this,
                  sheets](QWidget* parent) { return sheets.copySheet(*environment_, parent); },
         .dismiss = [&library] { library.setCopyState(LibraryViewModel::CopyState::idle()); },
         .mayDismiss = [&library] { return !library.copyState().isRunning(); }});
    auto* deleteSheet = new SheetPresenter(
        window,
        {.isPresented = [&library] { return library.pendingDeletion().has_value(); },
         .make = [this,
                  sheets](QWidget* parent) { return sheets.deleteSheet(*environment_, parent); },
         .dismiss = [&library] { library.setPendingDeletion(std::nullopt); }});
    // Each presenter is told to update when the state its isPresented reads changes.
    QObject::connect(&library, &LibraryViewModel::copyStateChanged, copySheet,
                     &SheetPresenter::update);
    QObject::connect(&library, &LibraryViewModel::pendingDeletionChanged, deleteSheet,
                     &SheetPresenter::update);
}

void SheetsFixture::TearDown() {
    // The window goes first, taking its child presenters with it while the library their lambdas
    // reference still exists.
    window_.reset();
    library_.reset();
    qputenv("HOME", savedHome_);
    qputenv("TMPDIR", savedTemp_);
}

void SheetsFixture::open(const QString& folder) {
    // Only top-level files are counted, and the wait below expects exactly one item per file.
    const auto expected = QDir(folder).entryList(QDir::Files).size();
    // Choosing the current source again scans nothing; a rescan reads the new files.
    if (library_->sourceURL() == folder) {
        library_->rescan();
    } else {
        library_->setSourceURL(folder);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return !library_->isScanning() && library_->items().size() == expected; }, 10'000))
        << library_->items().size();
}

// A linear search by url. An unscanned path records a non-fatal failure and returns a default
// item, so the test goes on.
PhotoItem SheetsFixture::item(const QString& path) const {
    for (const PhotoItem& item : library_->items()) {
        if (item.url == path) {
            return item;
        }
    }
    ADD_FAILURE() << "not scanned: " << path.toStdString();
    return {};
}

void SheetsFixture::mark(const QStringList& paths) {
    library_->setCheckedIDs(QSet<QString>(paths.begin(), paths.end()));
}

void writeJPEG(const QString& path, int width, int height, const QStringList& exifArguments) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    // A mark in one corner, so that a turned or mirrored copy looks different.
    QPainter painter(&image);
    // For a 400 by 300 image, the mark covers the top-left 100 by 75 pixels.
    painter.fillRect(QRect(0, 0, width / 4, height / 4), Qt::yellow);
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An ASSERT in a void helper returns only from the helper, not from the calling test.
    ASSERT_TRUE(image.save(path, "JPEG", 80)) << path.toStdString();
    if (!exifArguments.isEmpty()) {
        QProcess exiftool;
        // The tags are written into the saved file in place, with no backup copy left beside it.
        exiftool.start("exiftool", exifArguments + QStringList{"-overwrite_original", path});
        ASSERT_TRUE(exiftool.waitForFinished(30'000));
        ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
    }
}

// The text must match exactly, and the first match wins.
QAction* menuEntry(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    ADD_FAILURE() << "no entry " << title.toStdString();
    return nullptr;
}

}  // namespace sorvela::test
