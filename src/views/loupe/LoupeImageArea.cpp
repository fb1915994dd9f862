/*
 * Stacks the loupe's pages in one layout and floats two overlays above whichever page is current.
 * The pages are the zoomable photo, the unreadable notice, a centred spinner, an empty page and a
 * video player made on demand. Every show method except showVideo first drops the video player,
 * and all of them go through showPage, which clears the zoom view on leaving it and raises the
 * overlays again. Each overlay fades through its own opacity effect and animation, and is hidden
 * once a fade ends at zero.
 */
#include "views/loupe/LoupeImageArea.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Texts.h"
#include "views/common/BusyIndicator.h"
#include "views/common/EmptyStateView.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/ZoomableImageView.h"

namespace sorvela {

namespace {

QWidget* centred(QWidget* content, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(content, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

}  // namespace

LoupeImageArea::LoupeImageArea(const std::optional<ZoomRequest>& pendingZoom, QWidget* parent)
    : QWidget(parent),
      pages_(new QStackedLayout(this)),
      zoomView_(new ZoomableImageView(pendingZoom, this)),
      unreadable_(new EmptyStateView(QStringLiteral("exclamationmark.triangle"),
                                     Texts::localized("Can't Preview"), {}, this)),
      spinner_(new BusyIndicator(32)),
      empty_(new QWidget(this)),
      infoBar_(new LoupeInfoBar(this)),
      copySlot_(new QWidget(this)) {
    // The page behind the photo, a shade apart from the window's own background.
    QPalette underPage = palette();
    // darker(112) divides the window colour's value by 1.12. The zoom view takes the same role, so
    // its background matches.
    underPage.setColor(QPalette::Window, underPage.color(QPalette::Window).darker(112));
    setPalette(underPage);
    setAutoFillBackground(true);
    zoomView_->setBackgroundRole(QPalette::Window);

    // The stack shows the centring page rather than the spinner, so the spinner keeps its own size
    // in the middle.
    spinnerPage_ = centred(spinner_, this);
    pages_->addWidget(zoomView_);
    pages_->addWidget(unreadable_);
    pages_->addWidget(spinnerPage_);
    pages_->addWidget(empty_);

    auto* copyLayout = new QHBoxLayout(copySlot_);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    // Both fades start at zero opacity with the overlays hidden, matching infoBarShown_ and
    // copyShown_ being false.
    infoBarFade_ = makeFade(infoBar_);
    copyFade_ = makeFade(copySlot_);
    infoBar_->hide();
    copySlot_->hide();
    infoBar_->raise();
    copySlot_->raise();
    showNothing();
}

void LoupeImageArea::showImage(const QImage& image, QSize pixelSize) {
    dropVideo();
    zoomView_->display(image, pixelSize);
    showPage(zoomView_);
}

void LoupeImageArea::showUnreadable(const std::optional<QString>& fileName) {
    dropVideo();
    unreadable_->setDescription(
        fileName ? Texts::format(Texts::localized("%@ may be damaged or in an unsupported format."),
                                 {*fileName})
                 : Texts::localized("This file may be damaged or in an unsupported format."));
    showPage(unreadable_);
}

void LoupeImageArea::showVideo(const QString& url) {
    // The player is made on first use and added to the stack. dropVideo deletes it, so a video
    // shown after another page gets a new player.
    if (!video_) {
        video_ = new LoupeVideoPlayer(this);
        pages_->addWidget(video_);
    }
    // Showing the same URL again skips setUrl.
    if (video_->url() != url) {
        video_->setUrl(url);
    }
    showPage(video_);
}

void LoupeImageArea::showSpinner() {
    dropVideo();
    showPage(spinnerPage_);
}

void LoupeImageArea::showNothing() {
    dropVideo();
    showPage(empty_);
}

void LoupeImageArea::showPage(QWidget* page) {
    if (page != zoomView_) {
        // A photo shown after anything else opens fitted, not at the zoom and scroll
        // position of the photo before, even when it has the same size.
        zoomView_->clear();
    }
    // The stack raises the page it brings forward, which would bury the overlays under
    // it: they go back on top, whatever page came before.
    pages_->setCurrentWidget(page);
    infoBar_->raise();
    copySlot_->raise();
}

QWidget* LoupeImageArea::currentPage() const {
    return pages_->currentWidget();
}

void LoupeImageArea::dropVideo() {
    if (video_) {
        // Leaving the screen pauses it; the player and its state go with it.
        pages_->removeWidget(video_);
        // removeWidget leaves the player alive, so it is deleted here, and the pointer is reset so
        // that videoPlayer() returns null.
        delete video_;
        video_ = nullptr;
    }
}

LoupeImageArea::Fade LoupeImageArea::makeFade(QWidget* overlay) {
    auto* effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(0.0);
    overlay->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", overlay);
    animation->setDuration(overlayAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, overlay, [overlay, effect] {
        // Only a fade that ends at zero hides the overlay. A fade that is stopped part way does
        // not emit finished, so it hides nothing.
        if (effect->opacity() == 0.0) {
            overlay->hide();
        }
    });
    return {effect, animation};
}

void LoupeImageArea::setOverlaysShown(bool infoBar, bool copyButton, bool animated) {
    // Each overlay fades only when its state changes, so repeated calls don't restart a fade
    // already under way. Placement runs on every call.
    if (infoBar != infoBarShown_) {
        infoBarShown_ = infoBar;
        fade(infoBar_, infoBarFade_, infoBar, animated);
    }
    if (copyButton != copyShown_) {
        copyShown_ = copyButton;
        fade(copySlot_, copyFade_, copyButton, animated);
    }
    placeOverlays();
}

void LoupeImageArea::fade(QWidget* overlay, const Fade& fade, bool shown, bool animated) {
    // Stopping first lets a reversed fade start from the current opacity. For example, a fade-out
    // caught at 0.4 fades back in from 0.4.
    fade.animation->stop();
    const double target = shown ? 1.0 : 0.0;
    if (shown) {
        overlay->show();
        overlay->raise();
    }
    if (!animated) {
        fade.effect->setOpacity(target);
        overlay->setVisible(shown);
        return;
    }
    fade.animation->setStartValue(fade.effect->opacity());
    fade.animation->setEndValue(target);
    fade.animation->start();
}

void LoupeImageArea::placeOverlays() {
    infoBar_->adjustSize();
    // The bar is capped at the area's width less padding on both sides. A width of 300 leaves 276,
    // and std::max keeps a tiny width from going negative.
    const QSize bar = infoBar_->sizeHint().boundedTo(
        QSize(std::max(0, width() - 2 * overlayPadding), infoBar_->sizeHint().height()));
    infoBar_->setGeometry((width() - bar.width()) / 2, height() - overlayPadding - bar.height(),
                          bar.width(), bar.height());
    copySlot_->adjustSize();
    const QSize copy = copySlot_->sizeHint();
    copySlot_->setGeometry(width() - overlayPadding - copy.width(), overlayPadding, copy.width(),
                           copy.height());
}

QSize LoupeImageArea::minimumSizeHint() const {
    // Never so narrow that the info bar cuts an element at its edge: it may shorten only
    // the name and the preset, with "…".
    const QSize least = QWidget::minimumSizeHint();
    // The width is at least the info bar's minimum plus the padding on both sides.
    return {std::max(least.width(), infoBar_->minimumSizeHint().width() + 2 * overlayPadding),
            least.height()};
}

void LoupeImageArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

}  // namespace sorvela
