/*
 * Exercises every place that offers Show in File Manager in a running app, once with no file
 * manager reachable and once with one on a private session bus. The fixture installs a counting
 * launcher as the shared ProcessLauncher and opens a folder of two photos whose names look like
 * markup. Each Place lambda triggers the command and returns the folder that should be shown. The
 * first test expects exactly one plain-text, window-modal alert per place. The second waits for
 * the launched helper to end, then checks that the bus got the item and no alert appeared.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "platform/ProcessLauncher.h"
#include "support/AppWindows.h"
#include "support/OwnSearchPath.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/AlertDialog.h"
#include "views/sheets/PhotoContextMenu.h"
#include "views/sheets/SharingController.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/PhotoCommands.h"
#include "views/shell/RootView.h"
#include "views/shell/SourceSidebar.h"

namespace sorvela {
namespace {

// The real launcher, counting the helper programs that have ended, so that a test knows
// when the desktop has answered.
class CountingLauncher : public ProcessLauncher {
public:
    // Incremented once per finished helper, from its completion callback; tests compare it before
    // and after a command to know the answer has come.
    int ended = 0;

    void run(const QString& program, const QStringList& arguments,
             std::function<void(bool)> finished) override {
        // The wrapper captures this, so the launcher has to outlive every helper it starts; the
        // fixture holds it as a member for the whole test.
        ProcessLauncher::run(program, arguments, [this, finished](bool succeeded) {
            ++ended;
            finished(succeeded);
        });
    }
};

// Finds a menu action by its exact text. On a miss it records a non-fatal failure and returns a
// new action parented to the menu, so the caller's trigger() does nothing and the menu deletes it
// later.
QAction* entry(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    ADD_FAILURE() << "no entry " << title.toStdString();
    return new QAction(&menu);
}

// Collects visible top-level AlertDialogs named fileManagerAlert; the tests use it both to wait
// for an alert and to check that exactly one, or none, is open.
QList<AlertDialog*> fileManagerAlerts() {
    QList<AlertDialog*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<AlertDialog*>(widget);
            alert != nullptr && alert->objectName() == u"fileManagerAlert" && alert->isVisible()) {
            alerts.append(alert);
        }
    }
    return alerts;
}

// "Show in File Manager" from each place that offers it, in the real app, on a session
// bus with nobody on it but what the test puts there and a search path without xdg-open.
class ShowInFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Either helper can give a reason it cannot be set up on this machine; the two are joined
        // into one skip message.
        if (!bus.skipReason().isEmpty() || !path.skipReason().isEmpty()) {
            GTEST_SKIP() << (bus.skipReason() + path.skipReason()).toStdString();
        }
        // Set before the app exists, so the launches it makes go through the counting launcher.
        ProcessLauncher::setShared(launcher);
        // Names that would read as markup if the alert guessed rich text.
        photos = root.filePath("<i>Shoot");
        // The copy report's place shows this folder instead of the photos folder.
        destination = root.filePath("<b>Copies");
        ASSERT_TRUE(QDir().mkpath(photos) && QDir().mkpath(destination));
        ASSERT_TRUE(test::writeColouredPhotos(photos, 2));
        app = std::make_unique<SorvelaApp>(test::quietDesktop());
        window = app->openMainWindow();
        window->show();
        app->library().openRecentFolder(photos);
        // Opening the folder loads items asynchronously, so focus is set only once both photos are
        // listed.
        ASSERT_TRUE(test::waitUntil([&] { return app->library().visibleItems().size() == 2; }));
        app->library().setFocusedID(app->library().visibleItems().front().url);
        window->activateWindow();
    }

    void TearDown() override {
        // The app is destroyed first, then a plain launcher is made shared again so later tests do
        // not count into this fixture's launcher.
        app.reset();
        ProcessLauncher::setShared(std::make_shared<ProcessLauncher>());
    }

    // The app's main window is a MainWindow, which this cast relies on.
    RootView& rootView() { return *static_cast<MainWindow*>(window)->rootView(); }

    struct Place {
        const char* name;
        // Chooses "Show in File Manager" there; answers the folder it shows.
        std::function<QString(ShowInFileManagerTest&)> choose;
    };

    // Each lambda answers the folder the alert or the bus should name: the photos folder for photo
    // commands, the report's destination for the copy sheet, and the preset store's folder for the
    // preset panel.
    static QList<Place> places() {
        return {
            {"the Photo menu",
             [](ShowInFileManagerTest& t) {
                 t.app->menu().photoCommands().showInFileManagerAction()->trigger();
                 return t.photos;
             }},
            {"the photo context menu",
             [](ShowInFileManagerTest& t) {
                 LibraryViewModel& library = t.app->library();
                 // The menu is built directly for the last visible photo and owned here, so it is
                 // deleted when the lambda returns, after its action has fired.
                 std::unique_ptr<QMenu> menu(PhotoContextMenu::make(
                     library.visibleItems().back(), library, t.app->presetStore(),
                     t.app->editStore(), t.rootView().contentView()));
                 entry(*menu, "Show in File Manager")->trigger();
                 return t.photos;
             }},
            {"the source sidebar",
             [](ShowInFileManagerTest& t) {
                 SourceSidebar* sidebar = t.rootView().sidebar();
                 const QList<QAction*> actions =
                     sidebar->contextActions(sidebar->row(t.photos), sidebar);
                 EXPECT_EQ(actions.value(0)->text(), "Show in File Manager");
                 actions.value(0)->trigger();
                 return t.photos;
             }},
            {"the copy report",
             [](ShowInFileManagerTest& t) {
                 // A finished report with two copies to destination is enough for the root view to
                 // show the copy sheet and its button.
                 CopyService::Report report;
                 report.destination = t.destination;
                 report.copied = 2;
                 t.app->library().setCopyState(LibraryViewModel::CopyState::finished(report));
                 EXPECT_TRUE(test::waitUntil([&] { return t.rootView().copySheet() != nullptr; }));
                 auto* show =
                     t.rootView().copySheet()->findChild<QPushButton*>("showInFileManager");
                 EXPECT_NE(show, nullptr);
                 show->click();
                 return t.destination;
             }},
            {"the share picker",
             [](ShowInFileManagerTest& t) {
                 // The picker opens anchored over the main window and is closed by hand after its
                 // entry fires.
                 QMenu* picker =
                     SharingController::showPicker({t.app->library().visibleItems().front().url},
                                                   SharingController::anchor(t.window));
                 EXPECT_NE(picker, nullptr);
                 entry(*picker, "Show in File Manager")->trigger();
                 picker->close();
                 return t.photos;
             }},
            {"the preset panel",
             [](ShowInFileManagerTest& t) {
                 LibraryViewModel& library = t.app->library();
                 // The presets button only shows with the inspector open on its presets tab in
                 // loupe mode, so all three are set, then the window is polled for a visible
                 // button with that accessible name.
                 library.setShowsInspector(true);
                 library.setInspectorTab(LibraryViewModel::InspectorTab::presets);
                 library.setViewMode(LibraryViewModel::ViewMode::loupe);
                 QToolButton* show = nullptr;
                 EXPECT_TRUE(test::waitUntil([&] {
                     for (auto* button : t.window->findChildren<QToolButton*>()) {
                         if (button->accessibleName() == u"Show Presets Folder" &&
                             button->isVisible()) {
                             show = button;
                         }
                     }
                     return show != nullptr;
                 }));
                 if (show != nullptr) {
                     show->click();
                 }
                 // The preset panel shows the preset store's own folder, not the photos.
                 return t.app->presetStore().folder();
             }},
        };
    }

    test::PrivateSessionBus bus;
    test::OwnSearchPath path{{"dbus-send"}};
    // Held by shared_ptr so ProcessLauncher::setShared can share ownership with the fixture.
    std::shared_ptr<CountingLauncher> launcher = std::make_shared<CountingLauncher>();
    QTemporaryDir root;
    QString photos;
    QString destination;
    std::unique_ptr<SorvelaApp> app;
    QMainWindow* window = nullptr;
};

TEST_F(ShowInFileManagerTest, SaysWhenNoFileManagerCouldBeOpened) {
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        const QString folder = place.choose(*this);
        // The 20-second wait leaves time for the launch attempts to fail before the alert shows.
        ASSERT_TRUE(test::waitUntil([] { return !fileManagerAlerts().isEmpty(); }, 20000));
        const QList<AlertDialog*> alerts = fileManagerAlerts();
        ASSERT_EQ(alerts.size(), 1);
        AlertDialog* alert = alerts.front();
        EXPECT_EQ(alert->title(), "Couldn't Open a File Manager");
        // The folder holds < and >, so this also checks the name is shown exactly as given, inside
        // curly quotes.
        EXPECT_EQ(alert->message(), "No file manager could be opened to show “" + folder + "”.");
        // Every label must be plain text, so the <i> and <b> in the folder names show as literal
        // characters.
        for (QLabel* label : alert->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        // Over the window the command came from: the report's sheet, else the main window.
        EXPECT_TRUE(alert->parentWidget() == window ||
                    alert->parentWidget() == rootView().copySheet())
            << alert->parentWidget();
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        // The alert is closed and waited away before the next place, so the check for exactly one
        // alert holds per place.
        alert->reject();
        ASSERT_TRUE(test::waitUntil([] { return fileManagerAlerts().isEmpty(); }));
        // Back to idle, so the copy sheet from the report place does not stay up for the places
        // after it.
        app->library().setCopyState(LibraryViewModel::CopyState::idle());
    }
}

TEST_F(ShowInFileManagerTest, SaysNothingWhenTheFileManagerShowsTheFiles) {
    // Puts a fake file manager on the private bus that answers show requests and records them.
    ASSERT_TRUE(bus.addFileManager());
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        // The count taken before the command lets the wait below see this place's helper end, not
        // an earlier one.
        const int endedBefore = launcher->ended;
        const QString folder = place.choose(*this);
        ASSERT_TRUE(test::waitUntil([&] { return launcher->ended > endedBefore; }, 20000));
        ASSERT_FALSE(bus.shownItems().isEmpty());
        // The first argument of the last shown item is a URL; either the folder itself or a file
        // inside it is accepted.
        const QString shown = QUrl(bus.shownItems().last().value(0)).toLocalFile();
        EXPECT_TRUE(shown == folder || QFileInfo(shown).absolutePath() == folder)
            << shown.toStdString();
        // Lets a late alert appear before checking that there is none.
        QApplication::processEvents();
        EXPECT_TRUE(fileManagerAlerts().isEmpty());
        app->library().setCopyState(LibraryViewModel::CopyState::idle());
    }
    // One shown item per place: no place sent two requests, and none sent none.
    EXPECT_EQ(bus.shownItems().size(), places().size());
}

}  // namespace
}  // namespace sorvela
