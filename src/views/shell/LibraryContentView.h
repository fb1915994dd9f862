#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "models/PhotoItem.h"

class QAction;
class QKeyEvent;
class QMenu;
class QStackedLayout;
class QToolBar;
class QToolButton;

namespace sorvela {

class PhotoGridView;
class SearchField;
struct Environment;

// The browsing area once a source with photos is open: the thumbnail grid or the single
// image (the loupe, made anew each time it is entered), by the library's view mode. It
// owns the window's culling keys (arrows, Space, Escape, Return, S, digits and the loupe's
// letters), takes the keyboard focus back whenever the rest of the window lets it go, and
// adds the view-mode switch and the Share menu to the window's toolbar (the loupe adds its
// inspector toggles there).
class LibraryContentView : public QWidget {
    Q_OBJECT

public:
    // Fills the Share menu for the photos it acts on.
    using ShareMenuFiller =
        std::function<void(QMenu* menu, const QList<PhotoItem>& items, bool offersExport)>;

    LibraryContentView(Environment& environment, QToolBar* toolbar, QWidget* parent = nullptr);
    ~LibraryContentView() override;

    void setShareMenuFiller(ShareMenuFiller filler);

    // The grid or the loupe, whichever is shown.
    QWidget* currentView() const;
    QToolButton* gridButton() const { return gridButton_; }
    QToolButton* loupeButton() const { return loupeButton_; }
    QToolButton* shareButton() const { return shareButton_; }
    PhotoGridView* gridView() const { return grid_; }
    SearchField* searchField() const { return searchField_; }
    // Whether the keyboard focus is on the content or on a view inside it.
    bool hasKeyFocus() const;
    // Whether a text field of this window has the keys, so that keys are not commands.
    bool isSearchFocused() const;

    // The key filter: true when the press was taken as a command.
    bool handleKey(const QKeyEvent& press);

    // Never narrower than the loupe with its inspector needs, in the grid too: entering
    // the loupe then neither widens the window nor cuts what the loupe shows.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool handleCommandKey(const QKeyEvent& press);
    void showViewMode();
    void takeKeyFocus();
    void reclaimKeyFocus();
    void updateToolbar();
    void setToolbarItemsVisible(bool visible);
    QWidget* makeViewModeControl();
    PhotoGridView* makeGrid();
    QWidget* makeLoupe();

    Environment& environment_;
    QPointer<QToolBar> toolbar_;
    QStackedLayout* stack_;
    PhotoGridView* grid_ = nullptr;
    QPointer<QWidget> loupe_;
    QToolButton* gridButton_ = nullptr;
    QToolButton* loupeButton_ = nullptr;
    QToolButton* shareButton_ = nullptr;
    SearchField* searchField_ = nullptr;
    bool wasSearchFocused_ = false;
    QList<QAction*> toolbarItems_;
    // Shown only while the grid is: the thumbnail size and the search field.
    QList<QAction*> gridToolbarItems_;
    ShareMenuFiller fillShareMenu_;
    int loupeWidth_;
};

}  // namespace sorvela
