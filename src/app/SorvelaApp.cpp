#include "app/SorvelaApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "BuildInfo.h"
#include "app/AppDesktop.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "platform/ScreenColorProfile.h"
#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/Analytics.h"
#include "services/ShareService.h"
#include "services/XMPService.h"
#include "utilities/AppInfo.h"
#include "utilities/DisplayColorSpace.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/ShowInFileManager.h"
#include "views/common/WindowKeys.h"
#include "views/common/WindowPlacement.h"
#include "views/loupe/PresetImportPanel.h"
#include "views/settings/SettingsView.h"
#include "views/shell/AboutPanel.h"
#include "views/shell/Environment.h"
#include "views/shell/KeyboardShortcutsView.h"
#include "views/support/SupportView.h"

namespace sorvela {

void SorvelaApp::configureIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("sorvela"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("sorvela.app"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(buildinfo::version));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sorvela"));
}

SorvelaApp::SorvelaApp() : SorvelaApp(makeAppDesktop()) {}

SorvelaApp::SorvelaApp(LibraryDesktop desktop)
    : library_(std::make_unique<LibraryViewModel>(std::move(desktop))),
      presets_(std::make_unique<PresetStore>()),
      edits_(std::make_unique<EditStore>()) {
    presets_->setImportPanel(runPresetImportPanel);
    // As every "Show in File Manager": an alert says so when no file manager could show it.
    presets_->setFolderRevealer(
        [](const QString& folder) { showInFileManager({folder}, QApplication::activeWindow()); });
    // Images are drawn for the main screen until a window finds out which screen it is on.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        DisplayColorSpace::update(ScreenColorProfile::colorSpace(screen));
    }
    // The volume list decides whether a card or the last folder opens. Asked for here, it
    // is read while the first window is being built, so the scan starts at the first turn
    // of the event loop instead of after the window has shown and asked for it.
    library_->refreshVolumes();
    Analytics::shared().launch();
    // Share folders of earlier launches were only needed while the share picker was open.
    // The purge runs in the background so that a slow disk never holds up the first window.
    ShareService::purgeOldExports();

    environment_ = std::unique_ptr<Environment>(new Environment{*library_, *presets_, *edits_});
    environment_->openWindow = [this](const QString& identifier) { openWindow(identifier); };
    environment_->showAbout = [this] { showAbout(); };
    environment_->showInFileManager = showInFileManager;
    menu_ = std::make_unique<MainMenu>(*environment_);
    connect(menu_.get(), &MainMenu::newWindowRequested, this, [this] { openMainWindow(); });
}

SorvelaApp::~SorvelaApp() {
    // Windows go before the models they show.
    for (const QPointer<MainWindow>& window : mainWindows_) {
        delete window;
    }
    for (const QPointer<QWidget>& window : windows_) {
        delete window;
    }
    // A rating given just before quitting is still on its way to the sidecar. Wait for
    // it, though not for ever: a card that stopped answering must not keep the app open.
    XMPService::shared().waitForQueuedWrites(sidecarWritesAtQuit);
    // The settings store lives for the process, so nothing else writes what a slider
    // dragged just before quitting left waiting.
    UserDefaults::standard().writePendingChanges();
}

QMainWindow* SorvelaApp::openMainWindow() {
    // Asked for from a main window, the new one steps down from it.
    const auto* origin = qobject_cast<MainWindow*>(QApplication::activeWindow());
    auto* window = new MainWindow(*environment_, *menu_);
    window->resize(initialWindowWidth, initialWindowHeight);
    WindowPlacement::cascadeFrom(window, origin);
    mainWindows_.removeAll(nullptr);
    mainWindows_.append(window);
    window->show();
    return window;
}

void SorvelaApp::openWindow(const QString& identifier) {
    QPointer<QWidget>& window = windows_[identifier];
    if (window == nullptr) {
        window = makeWindow(identifier);
        if (window == nullptr) {
            return;
        }
        // Over the window it was asked from; once open, it stays where the user puts it.
        WindowPlacement::centreOver(window, QApplication::activeWindow());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* SorvelaApp::window(const QString& identifier) const {
    return windows_.value(identifier);
}

QList<MainWindow*> SorvelaApp::mainWindows() const {
    QList<MainWindow*> windows;
    for (const QPointer<MainWindow>& window : mainWindows_) {
        if (window != nullptr) {
            windows << window;
        }
    }
    return windows;
}

void SorvelaApp::showAbout() {
    AppInfo::showAboutPanel();
}

QWidget* SorvelaApp::makeWindow(const QString& identifier) {
    QWidget* window = nullptr;
    if (identifier == WindowID::shortcuts) {
        window = new KeyboardShortcutsView;
        window->setWindowTitle(Texts::localized("Keyboard Shortcuts"));
        WindowKeys::closesWithEscape(window);
    } else if (identifier == WindowID::support) {
        window = new SupportView;
        window->setWindowTitle(Texts::localized("Support Sorvela"));
    } else if (identifier == WindowID::settings) {
        auto* settings = new SettingsView;
        connect(settings, &SettingsView::supportRequested, this,
                [this] { openWindow(WindowID::support); });
        window = settings;
        window->setWindowTitle(Texts::localized("Settings"));
    } else {
        return nullptr;
    }
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    WindowKeys::closesWithCloseKey(window);
    return window;
}

}  // namespace sorvela
