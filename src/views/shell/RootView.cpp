/*
 * Builds each main window's content from the library model: a splitter with the source sidebar on
 * the left and a stacked detail column on the right. Four placeholder pages are made up front, and
 * the library content page only when photos first need it. updateDetail picks the page from
 * detailState, which reads the library in a fixed order. Library signals drive three refresh
 * paths: the detail page and title, the two SheetPresenters for the copy and delete sheets, and
 * updateAlert for a single window-modal error alert. Sheets and alerts only appear while the view
 * is visible, so showEvent runs those refreshes again.
 */
#include "views/shell/RootView.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/AlertDialog.h"
#include "views/common/BusyIndicator.h"
#include "views/common/ElidedLabel.h"
#include "views/common/EmptyStateView.h"
#include "views/common/Symbols.h"
#include "views/loupe/LoupeView.h"
#include "views/sheets/CopySheet.h"
#include "views/sheets/DeleteSheet.h"
#include "views/shell/Environment.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/SheetPresenter.h"
#include "views/shell/SourceSidebar.h"

namespace sorvela {

namespace {

// Names a folder by its last path component, so "/Volumes/CARD/DCIM" gives "DCIM", while "/" gives
// "/" in native separators.
QString folderName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // The root folder has no last component; show it as itself.
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

}  // namespace

// The initializers run in the header's declaration order. That puts splitter_ before sidebar_ and
// detail_, and detail_ before the four pages, so each parent exists when its child is made.
RootView::RootView(Environment& environment, QToolBar* toolbar, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      toolbar_(toolbar),
      openFolder_(new QAction(Symbols::icon("folder"), Texts::localized("Open Folder…"), this)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebar_(new SourceSidebar(environment, splitter_)),
      detail_(new QStackedWidget(splitter_)),
      noSource_(new EmptyStateView("sdcard", Texts::localized("No Source Selected"),
                                   Texts::localized("Insert an SD card or choose a folder to "
                                                    "start previewing."),
                                   detail_)),
      scanning_(new QWidget(detail_)),
      scanningLabel_(new ElidedLabel(scanning_)),
      readError_(new EmptyStateView("exclamationmark.triangle",
                                    Texts::localized("Couldn't Read Folder"), {}, detail_)),
      noPhotos_(new EmptyStateView("photo.on.rectangle.angled", Texts::localized("No Photos"),
                                   Texts::localized("This folder has no RAW, JPEG, HEIF or "
                                                    "video files."),
                                   detail_)) {
    LibraryViewModel& library = environment.library;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    // The sidebar keeps between 180 and 300 pixels. With stretch 0 against the detail's 1,
    // resizing the window widens or narrows only the detail column.
    sidebar_->setMinimumWidth(sidebarMinimumWidth);
    sidebar_->setMaximumWidth(sidebarMaximumWidth);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // These sizes are only a starting proportion: the splitter shares its real width in the ratio
    // 220 to 1000, within the sidebar's minimum and maximum.
    splitter_->setSizes({sidebarIdealWidth, 1000});

    // The no-source page's button and the toolbar action both open the same folder chooser in the
    // library.
    noSource_->setAction(Texts::localized("Open Folder…"));
    connect(noSource_, &EmptyStateView::actionTriggered, &library, &LibraryViewModel::chooseFolder);
    auto* scanningLayout = new QHBoxLayout(scanning_);
    scanningLayout->addStretch();
    scanningLayout->addWidget(new BusyIndicator(20, scanning_));
    scanningLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scanningLayout->addWidget(scanningLabel_);
    scanningLayout->addStretch();
    // The pages' order in the stack doesn't matter, because updateDetail always picks a page by
    // widget, not by index. The content page joins later.
    for (QWidget* page : {static_cast<QWidget*>(noSource_), scanning_,
                          static_cast<QWidget*>(readError_), static_cast<QWidget*>(noPhotos_)}) {
        detail_->addWidget(page);
    }

    // A shortcut only fires for an action added to a widget, so without a toolbar the action is
    // added to this view. The window context lets Ctrl+O work from any control in the window.
    openFolder_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    openFolder_->setShortcutContext(Qt::WindowShortcut);
    connect(openFolder_, &QAction::triggered, &library, &LibraryViewModel::chooseFolder);
    if (toolbar_ != nullptr) {
        toolbar_->addAction(openFolder_);
    } else {
        addAction(openFolder_);
    }

    // The copy sheet stays up for any copy state other than idle, and dismissing it returns the
    // state to idle. While a copy runs, it cannot be dismissed. The make lambda reads sheets_ each
    // time, so setSheetFactory affects the next sheet made.
    copySheet_ = new SheetPresenter(
        this, {.isPresented = [&library] { return !library.copyState().isIdle(); },
               .make = [this](QWidget* parent) { return sheets_.copySheet(environment_, parent); },
               .dismiss = [&library] { library.setCopyState(LibraryViewModel::CopyState::idle()); },
               .mayDismiss = [&library] { return !library.copyState().isRunning(); }});
    // The delete confirmation shows while a deletion is pending. Dismissing it drops the pending
    // list, and it can always be dismissed.
    deleteSheet_ = new SheetPresenter(
        this,
        {.isPresented = [&library] { return library.pendingDeletion().has_value(); },
         .make = [this](QWidget* parent) { return sheets_.deleteSheet(environment_, parent); },
         .dismiss = [&library] { library.setPendingDeletion(std::nullopt); }});

    // Any change of source, scan, error or items may change the page, so all four signals lead to
    // updateDetail.
    for (auto signal : {&LibraryViewModel::sourceURLChanged, &LibraryViewModel::isScanningChanged,
                        &LibraryViewModel::scanErrorChanged, &LibraryViewModel::itemsChanged}) {
        connect(&library, signal, this, &RootView::updateDetail);
    }
    connect(&library, &LibraryViewModel::copyStateChanged, copySheet_, &SheetPresenter::update);
    connect(&library, &LibraryViewModel::pendingDeletionChanged, deleteSheet_,
            &SheetPresenter::update);
    // Each of these error messages may start, replace or end the one alert.
    for (auto signal : {&LibraryViewModel::ejectErrorChanged, &LibraryViewModel::deleteErrorChanged,
                        &LibraryViewModel::ratingSaveErrorChanged,
                        &LibraryViewModel::leftOutFilesMessageChanged}) {
        connect(&library, signal, this, &RootView::updateAlert);
    }
    // Picks the first page now. Sheets and alerts wait for showEvent, because neither appears
    // while the view is hidden.
    updateDetail();
}

RootView::~RootView() = default;

// Gives the factory used until setSheetFactory replaces it. Each lambda makes a new dialog over
// the given parent from the environment's library.
RootView::SheetFactory RootView::defaultSheets() {
    return {.copySheet = [](Environment& environment, QWidget* parent) -> QDialog* {
                return new CopySheet(environment.library, parent);
            },
            .deleteSheet = [](Environment& environment, QWidget* parent) -> QDialog* {
                return new DeleteSheet(environment.library, parent);
            }};
}

void RootView::setSheetFactory(SheetFactory factory) {
    // Sheets already on show stay as they are; the next ones come from the new factory.
    sheets_ = std::move(factory);
}

// Sums the narrowest sidebar, the splitter handle between the panes and the loupe's least width
// with its inspector shown.
int RootView::leastWidth() const {
    return sidebarMinimumWidth + splitter_->handleWidth() + LoupeView::leastWidthWithInspector();
}

// The checks run in this order and the first match wins: no source, then a running scan, then a
// scan error, then an empty or non-empty item list. A source that is being scanned therefore shows
// the scanning page, whatever error or items it still has.
RootView::DetailState RootView::detailState() const {
    const LibraryViewModel& library = environment_.library;
    if (!library.sourceURL()) {
        return DetailState::noSource;
    }
    if (library.isScanning()) {
        return DetailState::scanning;
    }
    if (library.scanError()) {
        return DetailState::readError;
    }
    return library.items().isEmpty() ? DetailState::noPhotos : DetailState::content;
}

// Without a source, the title is the app's name; with one, it is the folder's name from
// folderName.
QString RootView::windowTitleText() const {
    const auto& source = environment_.library.sourceURL();
    return source ? folderName(*source) : QStringLiteral("Sorvela");
}

QString RootView::windowSubtitle() const {
    const auto& source = environment_.library.sourceURL();
    return source ? QDir::toNativeSeparators(*source) : QString();
}

// Only three states have an EmptyStateView. Scanning uses a plain widget and content uses its own
// view, so both give nullptr.
EmptyStateView* RootView::placeholder(DetailState state) const {
    switch (state) {
        case DetailState::noSource:
            return noSource_;
        case DetailState::readError:
            return readError_;
        case DetailState::noPhotos:
            return noPhotos_;
        case DetailState::scanning:
        case DetailState::content:
            break;
    }
    return nullptr;
}

QDialog* RootView::copySheet() const {
    return copySheet_->sheet();
}

QDialog* RootView::deleteSheet() const {
    return deleteSheet_->sheet();
}

QDialog* RootView::alert() const {
    return alert_;
}

// The sheet presenters and updateAlert do nothing while the view is hidden, so sheets and alerts
// asked for before the window appeared come up here.
void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateWindowTitle();
    // Each time the window comes on screen the volume list is read again; it may open
    // the first card or the last folder.
    environment_.library.refreshVolumes();
    copySheet_->update();
    deleteSheet_->update();
    updateAlert();
}

// Called on every source, scan, error or item change. It also refreshes the title, since the
// folder may have changed.
void RootView::updateDetail() {
    const LibraryViewModel& library = environment_.library;
    const DetailState state = detailState();
    switch (state) {
        case DetailState::noSource:
            detail_->setCurrentWidget(noSource_);
            break;
        case DetailState::scanning:
            // detailState only returns scanning when a source is set, so sourceURL can be
            // dereferenced here. The label names the folder, as in "Scanning DCIM…".
            scanningLabel_->setText(Texts::format(Texts::localized("Scanning %@…"),
                                                  {folderName(*library.sourceURL())}));
            detail_->setCurrentWidget(scanning_);
            break;
        case DetailState::readError:
            // Likewise, readError means scanError holds a message, which becomes the page's
            // description.
            readError_->setDescription(*library.scanError());
            detail_->setCurrentWidget(readError_);
            break;
        case DetailState::content:
            // The content view is made the first time photos are shown, then kept in the stack so
            // later switches reuse it.
            if (content_ == nullptr) {
                content_ = new LibraryContentView(environment_, toolbar_, detail_);
                detail_->addWidget(content_);
            }
            detail_->setCurrentWidget(content_);
            break;
        case DetailState::noPhotos:
            detail_->setCurrentWidget(noPhotos_);
            break;
    }
    updateWindowTitle();
}

void RootView::updateWindowTitle() {
    // Without a separate subtitle line, the folder's path follows its name in the title.
    const QString subtitle = windowSubtitle();
    // With a source the title reads like "DCIM — /Volumes/CARD/DCIM"; without one it is just the
    // app's name.
    const QString title = subtitle.isEmpty() ? windowTitleText()
                                             : windowTitleText() + QStringLiteral(" — ") + subtitle;
    // The title goes on the window that hosts the view, including when the view is itself a
    // window.
    if (QWidget* host = window(); host != this || isWindow()) {
        host->setWindowTitle(title);
    }
}

void RootView::updateAlert() {
    LibraryViewModel& library = environment_.library;
    // Describes one kind of alert: its title, a getter for the library's current message and a
    // setter that clears it.
    struct Alert {
        QString title;
        std::function<std::optional<QString>()> message;
        std::function<void()> clear;
    };
    // The array's order is the priority: when several messages wait, the first kind that has a
    // message is shown.
    const Alert alerts[] = {
        {Texts::localized("Couldn't Eject"), [&library] { return library.ejectError(); },
         [&library] { library.setEjectError(std::nullopt); }},
        {Texts::localized("Couldn't Delete"), [&library] { return library.deleteError(); },
         [&library] { library.setDeleteError(std::nullopt); }},
        {Texts::localized("Rating Not Saved"), [&library] { return library.ratingSaveError(); },
         [&library] { library.setRatingSaveError(std::nullopt); }},
        {Texts::localized("Files Not Shown"), [&library] { return library.leftOutFilesMessage(); },
         [&library] { library.setLeftOutFilesMessage(std::nullopt); }},
    };
    if (alert_ != nullptr) {
        // The one on show stays until its message is cleared, here or in another window. A
        // newer message of its kind replaces the text on show, so the one OK clears is the
        // one the user reads.
        const auto shown =
            std::find_if(std::begin(alerts), std::end(alerts),
                         [this](const Alert& a) { return a.title == alert_->windowTitle(); });
        // The alert on show is recognised by its window title, which is the title of its kind.
        if (shown != std::end(alerts)) {
            if (const auto message = shown->message()) {
                alert_->setMessage(*message);
                return;
            }
        }
        // The shown kind's message is gone, so the dialog goes. alert_ is cleared and the dialog
        // disconnected before it is hidden, so its finished handler can neither clear a message
        // nor call this method again. deleteLater defers the destruction to the event loop.
        AlertDialog* old = alert_;
        alert_ = nullptr;
        disconnect(old, nullptr, this, nullptr);
        old->hide();
        old->deleteLater();
    }
    // A hidden view opens no alert; showEvent calls this method again when the window appears.
    if (!isVisible()) {
        return;
    }
    // Opens at most one alert, for the first kind with a message, window-modal over this window.
    for (const Alert& next : alerts) {
        const auto message = next.message();
        if (!message) {
            continue;
        }
        auto* dialog = new AlertDialog(next.title, *message, window());
        dialog->setWindowModality(Qt::WindowModal);
        alert_ = dialog;
        // next is captured by value, so the copied getter and setter outlive the local array; they
        // hold the library by reference.
        connect(dialog, &QDialog::finished, this, [this, dialog, next] {
            // alert_ is only cleared when it still names this dialog.
            if (alert_ == dialog) {
                alert_ = nullptr;
            }
            dialog->deleteLater();
            // Only the message read is cleared; one that came in the meantime shows next.
            if (next.message() == dialog->message()) {
                next.clear();
            }
            // Shows the next waiting message, if any. For example, an eject alert gives way to a
            // rating error that arrived while it was up.
            updateAlert();
        });
        // open() shows the dialog and returns at once, so the rest of the work happens in the
        // finished handler.
        dialog->open();
        return;
    }
}

}  // namespace sorvela
