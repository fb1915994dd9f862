#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

#include <stop_token>

#include "models/PhotoItem.h"

namespace sorvela {

// A row of small thumbnails of the photos about to be deleted: the first six, then a
// "+n" cell for the rest. Painted in one widget; each tile loads its thumbnail (the
// cached quick one when there is one, else a decode at the tile's pixel size).
class DeletePreviewStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int tileSide = 52;
    static constexpr int maximumTiles = 6;
    static constexpr int spacing = 6;
    static constexpr int cornerRadius = 4;

    explicit DeletePreviewStrip(QWidget* parent = nullptr);
    ~DeletePreviewStrip() override;

    void setItems(const QList<PhotoItem>& items);
    // The tiles shown, and whether a tile has its thumbnail yet (for tests).
    int tileCount() const;
    bool hasThumbnail(int tile) const;
    // The text of the overflow cell; empty when all photos have a tile.
    QString overflowText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect tileRect(int index) const;
    void load(const PhotoItem& item);

    QList<PhotoItem> items_;
    QHash<QString, QImage> thumbnails_;
    // Stops the decodes still wanted when the strip goes away.
    std::stop_source loads_;
};

}  // namespace sorvela
