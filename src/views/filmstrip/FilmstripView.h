#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/PhotoItem.h"
#include "views/grid/PhotoTileActions.h"

class QVariantAnimation;

namespace sorvela {

class LibraryViewModel;
class PhotoListModel;
class ThumbnailCellStore;
class ThumbnailService;
class TileView;

// The strip of small thumbnails under the loupe's image: a window of the visible photos
// around the focused one. A click focuses a photo, a Shift-click marks the range up to it,
// and each tile has its mark toggle and the photo's context menu.
//
// The strip follows the focus: it glides to a focus change that comes on its own and jumps
// when the focus moves quickly (an arrow key held down). Scrolling near either end of the
// window grows it by 40 photos on that side, so the strip never runs out while the user
// browses it. Only the tiles in view load thumbnails.
class FilmstripView : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 76;
    static constexpr int radius = 40;
    static constexpr int growth = 40;
    static constexpr int nearStart = 29;
    static constexpr int nearEnd = 30;
    static constexpr int quickChangeMs = 200;
    static constexpr int glideMs = 150;

    explicit FilmstripView(LibraryViewModel& library, QWidget* parent = nullptr,
                           ThumbnailService* thumbnails = nullptr);
    ~FilmstripView() override;

    // Builds the context menu of a photo's tile; none shows no menu.
    void setContextMenuFactory(PhotoTileActions::MenuFactory factory);

    // The photo whose tile is at the centre of the strip; none before anything showed.
    const std::optional<QString>& scrolledID() const { return scrolledID_; }
    int extraBefore() const { return extraBefore_; }
    int extraAfter() const { return extraAfter_; }
    // The photos the strip holds now, and where they start in the library's visible list.
    const QList<PhotoItem>& items() const;
    qsizetype sliceOffset() const { return sliceOffset_; }
    TileView* tileView() const { return tiles_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSlice();
    void followFocus();
    void centreOn(const QString& url, bool animated);
    void scrolled();
    void growAround(const QString& url);

    LibraryViewModel& library_;
    ThumbnailCellStore* store_;
    PhotoListModel* model_;
    TileView* tiles_;
    PhotoTileActions* actions_;
    QVariantAnimation* glide_;

    std::optional<QString> scrolledID_;
    int extraBefore_ = 0;
    int extraAfter_ = 0;
    qsizetype sliceOffset_ = 0;
    QElapsedTimer sinceFocusChange_;  // invalid until the first change: long ago
    // Set while the strip moves itself (following the focus, growing its window), so that
    // only the user's scrolling can grow the window.
    bool movesItself_ = false;
    bool centresOnLayout_ = true;  // the strip opens centred on the focus
    int laidOutWidth_ = 0;
};

}  // namespace sorvela
