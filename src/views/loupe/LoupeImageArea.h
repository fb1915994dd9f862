#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

#include "models/ZoomRequest.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QStackedLayout;

namespace sorvela {

class BusyIndicator;
class EmptyStateView;
class LoupeInfoBar;
class LoupeVideoPlayer;
class ZoomableImageView;

// The loupe's image area: the photo in its zoomable view, "Can't Preview", the video
// player, the spinner or nothing, with the info bar at the bottom centre and the Copy
// button's place at the top trailing corner laid over it.
class LoupeImageArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int overlayPadding = 12;
    static constexpr int overlayAnimationMs = 150;

    explicit LoupeImageArea(const std::optional<ZoomRequest>& pendingZoom,
                            QWidget* parent = nullptr);

    void showImage(const QImage& image, QSize pixelSize);
    // "Can't Preview" for the named file; without a name, for "this file".
    void showUnreadable(const std::optional<QString>& fileName);
    void showVideo(const QString& url);
    void showSpinner();
    void showNothing();

    ZoomableImageView* zoomView() const { return zoomView_; }
    EmptyStateView* unreadableView() const { return unreadable_; }
    // Only while a video is shown; it goes, paused, when anything else is shown.
    LoupeVideoPlayer* videoPlayer() const { return video_; }
    BusyIndicator* spinner() const { return spinner_; }
    LoupeInfoBar* infoBar() const { return infoBar_; }
    // Where the Copy button goes; it follows the overlays like the info bar.
    QWidget* copyButtonSlot() const { return copySlot_; }
    // The page on top of the stack.
    QWidget* currentPage() const;

    // Shows or hides the info bar and the Copy button's place, fading when `animated`.
    void setOverlaysShown(bool infoBar, bool copyButton, bool animated);
    bool isInfoBarShown() const { return infoBarShown_; }
    bool isCopyButtonShown() const { return copyShown_; }
    // Places the overlays again after their contents changed size.
    void placeOverlays();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Fade {
        QGraphicsOpacityEffect* effect;
        QPropertyAnimation* animation;
    };
    Fade makeFade(QWidget* overlay);
    void fade(QWidget* overlay, const Fade& fade, bool shown, bool animated);
    void showPage(QWidget* page);
    void dropVideo();

    QStackedLayout* pages_;
    ZoomableImageView* zoomView_;
    EmptyStateView* unreadable_;
    QWidget* spinnerPage_;
    BusyIndicator* spinner_;
    QWidget* empty_;
    LoupeVideoPlayer* video_ = nullptr;

    LoupeInfoBar* infoBar_;
    QWidget* copySlot_;
    Fade infoBarFade_;
    Fade copyFade_;
    bool infoBarShown_ = false;
    bool copyShown_ = false;
};

}  // namespace sorvela
