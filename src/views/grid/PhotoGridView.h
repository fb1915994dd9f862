#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "models/PhotoItem.h"
#include "views/grid/GridEmptyState.h"
#include "views/grid/GridLayout.h"
#include "views/grid/PhotoTileActions.h"

class QVBoxLayout;

namespace sorvela {

class EmptyStateView;
class GridStatusBar;
class LibraryViewModel;
class PhotoListModel;
class ThumbnailCellStore;
class ThumbnailService;
class ThumbnailSizeSlider;
class TileView;

// The grid mode of the library window: the visible photos as a scrolling grid of thumbnail
// tiles sized by the thumbnail-size slider, a status bar under it, and a placeholder with a
// way out when the filters hide every photo.
//
// Clicks focus a photo, Shift-clicks mark the range up to it, double clicks open it in the
// loupe. The grid follows the focus (scrolling just enough to show it, centring it when
// the grid appears), tells the library how many columns it shows, and when scrolling comes
// to rest asks for the thumbnails of the next three rows and the previous one.
//
// It never takes the keyboard focus: the library content handles every key.
class PhotoGridView : public QWidget {
    Q_OBJECT

public:
    // How long the scroll position must stay put before the grid counts it as at rest.
    static constexpr int restDelayMs = 150;

    explicit PhotoGridView(LibraryViewModel& library, QWidget* parent = nullptr,
                           ThumbnailService* thumbnails = nullptr);
    ~PhotoGridView() override;

    // Places a bar along the top of the grid (the filter bar); replaces any earlier one.
    void setTopBar(QWidget* bar);
    // The slider sits at the right of the status bar until a window moves it into its
    // toolbar.
    ThumbnailSizeSlider* thumbnailSizeSlider() const { return slider_; }
    GridStatusBar* statusBar() const { return statusBar_; }
    // Builds the context menu of a photo's tile; none shows no menu.
    void setContextMenuFactory(PhotoTileActions::MenuFactory factory);

    const GridLayout& gridLayout() const { return layout_; }
    int pixelSize() const;
    // The photos at least half on screen, in grid order.
    const QStringList& visibleIDs() const { return visibleIDs_; }
    TileView* tileView() const { return tiles_; }
    EmptyStateView* emptyState() const { return emptyState_; }

    // Warms the thumbnails around the screen now, as a scroll coming to rest does.
    void prefetch();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    void viewChanged();
    void showVisibleItems();
    void updateStatus();
    void updateEmptyState();
    void focusChanged();
    std::optional<GridEmptyState> emptyStateNow() const;
    void resetEmptyStateCause();

    LibraryViewModel& library_;
    ThumbnailService& thumbnails_;
    ThumbnailCellStore* store_;
    PhotoListModel* model_;
    QVBoxLayout* column_;
    QWidget* topBar_ = nullptr;
    TileView* tiles_;
    PhotoTileActions* actions_;
    EmptyStateView* emptyState_;
    GridStatusBar* statusBar_;
    ThumbnailSizeSlider* slider_;

    double thumbnailSize_;
    GridLayout layout_;
    QStringList visibleIDs_;
    QTimer restTimer_;
    bool centresFocusOnLayout_ = false;
};

}  // namespace sorvela
