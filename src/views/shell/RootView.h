#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "views/common/ElidedLabel.h"

class QAction;
class QDialog;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace sorvela {

class AlertDialog;
class EmptyStateView;
class LibraryContentView;
class SheetPresenter;
class SourceSidebar;
struct Environment;

// The content of every main window: the source sidebar beside the detail column, which
// shows what the library is doing with its source (nothing chosen, scanning, unreadable,
// empty, or the photos). It presents the copy and delete sheets and the error alerts,
// owns the toolbar's "Open Folder…" and refreshes the volume list when it comes on screen.
// It keeps no state: every decision is read from the library.
class RootView : public QWidget {
    Q_OBJECT

public:
    enum class DetailState { noSource, scanning, readError, content, noPhotos };

    // The sheets of the copy job and of the delete confirmation, made for a parent window.
    struct SheetFactory {
        std::function<QDialog*(Environment&, QWidget* parent)> copySheet;
        std::function<QDialog*(Environment&, QWidget* parent)> deleteSheet;
    };

    static constexpr int sidebarMinimumWidth = 180;
    static constexpr int sidebarIdealWidth = 220;
    static constexpr int sidebarMaximumWidth = 300;

    // `toolbar` is the window's toolbar, which the root view and its content fill.
    RootView(Environment& environment, QToolBar* toolbar, QWidget* parent = nullptr);
    ~RootView() override;

    // The sheets the app shows; plain stand-ins until replaced.
    static SheetFactory defaultSheets();
    void setSheetFactory(SheetFactory factory);

    // The least width at which the sidebar and the loupe with its inspector show their
    // texts whole (a long name or preset title cut with "…"). A window keeps to it in
    // every state, so that it never widens itself when photos or the loupe show.
    int leastWidth() const;

    DetailState detailState() const;
    QString windowTitleText() const;
    // The source folder's path; empty without a source.
    QString windowSubtitle() const;

    QAction* openFolderAction() const { return openFolder_; }
    SourceSidebar* sidebar() const { return sidebar_; }
    // The library content while it is shown (it is made the first time it is needed).
    LibraryContentView* contentView() const { return content_; }
    EmptyStateView* placeholder(DetailState state) const;
    QLabel* scanningLabel() const { return scanningLabel_; }
    // The sheet on show, if any.
    QDialog* copySheet() const;
    QDialog* deleteSheet() const;
    QDialog* alert() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateDetail();
    void updateWindowTitle();
    void updateAlert();

    Environment& environment_;
    QToolBar* toolbar_;
    QAction* openFolder_;
    QSplitter* splitter_;
    SourceSidebar* sidebar_;
    QStackedWidget* detail_;
    EmptyStateView* noSource_;
    QWidget* scanning_;
    ElidedLabel* scanningLabel_;
    EmptyStateView* readError_;
    EmptyStateView* noPhotos_;
    LibraryContentView* content_ = nullptr;
    SheetFactory sheets_ = defaultSheets();
    SheetPresenter* copySheet_;
    SheetPresenter* deleteSheet_;
    QPointer<AlertDialog> alert_;
};

}  // namespace sorvela
