/*
 * Paints the delete sheet's row of thumbnails by hand and fetches the images behind it. setItems
 * stores the list and starts a load for each shown tile that has no entry in the thumbnails hash
 * yet. load either takes a cached quick thumbnail at once, or asks for a decode that posts its
 * image back to the main thread and repaints. paintEvent draws each tile from the hash, or a
 * symbol when there is no image, plus the overflow cell. event gives each tile a tooltip with its
 * file name. Every decode shares one stop source, which the destructor stops.
 */
#include "views/sheets/DeletePreviewStrip.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

#include <algorithm>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/MainThread.h"
#include "services/ThumbnailService.h"
#include "utilities/FutureCompletion.h"
#include "views/common/Symbols.h"
#include "views/sheets/MenuText.h"

namespace sorvela {

DeletePreviewStrip::DeletePreviewStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

DeletePreviewStrip::~DeletePreviewStrip() {
    // Stopping the token lets pending decodes end; any result that still arrives is dropped by the
    // QPointer guard in load.
    loads_.request_stop();
}

void DeletePreviewStrip::setItems(const QList<PhotoItem>& items) {
    items_ = items;
    // An entry exists from the moment load asks for it, null while its decode runs, so a repeated
    // setItems does not ask twice. Videos never get an entry and never load.
    for (int index = 0; index < tileCount(); ++index) {
        if (!thumbnails_.contains(items_[index].url)) {
            load(items_[index]);
        }
    }
    // The number of tiles and the overflow cell change the size hint, so the layout is told to ask
    // again.
    updateGeometry();
    update();
}

int DeletePreviewStrip::tileCount() const {
    return static_cast<int>(std::min<qsizetype>(items_.size(), maximumTiles));
}

// A tile past the shown count, or still waiting with a null image, reports false.
bool DeletePreviewStrip::hasThumbnail(int tile) const {
    return tile < tileCount() && !thumbnails_.value(items_[tile].url).isNull();
}

// For example, 9 items with 6 tiles give "+3".
QString DeletePreviewStrip::overflowText() const {
    return items_.size() > maximumTiles ? QStringLiteral("+%1").arg(items_.size() - maximumTiles)
                                        : QString();
}

void DeletePreviewStrip::load(const PhotoItem& item) {
    const auto kind = MediaKinds::ofPath(item.url);
    // Unknown kinds and videos get no decode; paintEvent draws a symbol for them.
    if (!kind || *kind == MediaKind::video) {
        return;
    }
    ThumbnailService& thumbnails = ThumbnailService::shared();
    const QString url = item.url;
    // The quick cached thumbnail is stored at once, null when there is none, so the tile can paint
    // it without waiting.
    thumbnails_.insert(url, thumbnails.cachedQuickThumbnail(url));
    if (!thumbnails_[url].isNull()) {
        return;
    }
    // Asks for the tile side times the device pixel ratio: 52 at a ratio of 2.0 gives 104 pixels,
    // so thumbnails stay sharp on high-density screens.
    const int pixelSize = static_cast<int>(tileSide * devicePixelRatioF());
    // The guard is made here, on the main thread: the decode may finish after the strip
    // has gone.
    whenFinished(thumbnails.thumbnail(url, pixelSize, loads_.get_token()),
                 [strip = QPointer<DeletePreviewStrip>(this), url](QImage image) {
                     // The completion may run off the main thread; posting moves the hash update
                     // and the repaint there.
                     MainThread::post([strip, url, image] {
                         if (strip) {
                             strip->thumbnails_.insert(url, image);
                             strip->update();
                         }
                     });
                 });
}

QRect DeletePreviewStrip::tileRect(int index) const {
    // Tiles sit left to right at a pitch of tileSide plus spacing, 58 pixels, so tile 2 starts at
    // x = 116.
    return {index * (tileSide + spacing), 0, tileSide, tileSide};
}

QSize DeletePreviewStrip::sizeHint() const {
    // The overflow cell counts as one more cell, and the trailing spacing is dropped: six tiles
    // plus "+n" give 7 × 58 − 6 = 400 pixels. No items give max(0, −6) = 0.
    const int cells = tileCount() + (overflowText().isEmpty() ? 0 : 1);
    return {std::max(0, cells * (tileSide + spacing) - spacing), tileSide};
}

void DeletePreviewStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // This faint fill is what a tile shows while it waits for its image.
    fill.setAlphaF(0.08f);
    QColor symbolColour = palette().color(QPalette::WindowText);
    symbolColour.setAlphaF(0.35f);

    for (int index = 0; index < tileCount(); ++index) {
        const QRect tile = tileRect(index);
        QPainterPath rounded;
        rounded.addRoundedRect(tile, cornerRadius, cornerRadius);
        painter.save();
        // Clipping to the rounded path crops the expanded image to the tile's corners; save and
        // restore keep the clip from reaching the next tile.
        painter.setClipPath(rounded);
        painter.fillPath(rounded, fill);
        const QImage image = thumbnails_.value(items_[index].url);
        if (!image.isNull()) {
            // Fill the tile, cropping what sticks out.
            const QSizeF scaled =
                QSizeF(image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            // QRect::center rounds down, giving 25 for a 52-pixel tile at 0, so adding 1 puts the
            // image's middle at 26.
            const QRectF target(tile.center().x() + 1 - scaled.width() / 2,
                                tile.center().y() + 1 - scaled.height() / 2, scaled.width(),
                                scaled.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
        } else {
            const auto kind = MediaKinds::ofPath(items_[index].url);
            const QString symbol =
                kind == MediaKind::video ? QStringLiteral("film") : QStringLiteral("photo");
            // The symbol is inset 14 pixels on each side, which leaves 24 pixels square inside a
            // 52-pixel tile.
            Symbols::icon(symbol, symbolColour).paint(&painter, tile.adjusted(14, 14, -14, -14));
        }
        painter.restore();
    }

    if (const QString overflow = overflowText(); !overflow.isEmpty()) {
        // The overflow cell takes the place just after the last tile.
        const QRect cell = tileRect(tileCount());
        QColor overflowFill = palette().color(QPalette::WindowText);
        overflowFill.setAlphaF(0.12f);
        QPainterPath rounded;
        rounded.addRoundedRect(cell, cornerRadius, cornerRadius);
        painter.fillPath(rounded, overflowFill);
        // The count is drawn in the system's fixed-width font at the widget's own point size.
        QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        digits.setPointSizeF(font().pointSizeF());
        painter.setFont(digits);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(cell, Qt::AlignCenter, overflow);
    }
}

bool DeletePreviewStrip::event(QEvent* event) {
    // Over a tile, the tooltip shows that file's name and stays while the pointer is within the
    // tile. Elsewhere the tooltip is hidden and the event stops here, marked ignored.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (int index = 0; index < tileCount(); ++index) {
            if (tileRect(index).contains(help->pos())) {
                QToolTip::showText(help->globalPos(),
                                   plainToolTip(FileURL::fileName(items_[index].url).toString()),
                                   this, tileRect(index));
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace sorvela
