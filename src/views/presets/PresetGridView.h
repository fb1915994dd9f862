#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QTimer>
#include <QUuid>

#include <optional>

#include "views/presets/PresetGridLayout.h"

namespace sorvela {

class PresetStore;
class PresetTileRenderer;

// The preset panel's scrolling grid: section headers that stay pinned while their section
// scrolls, and cells painted as data (no widget per tile). Each visible preset tile shows
// the focused photo rendered through its preset at the current amount; tiles scrolled
// away withdraw their renders. Resting the pointer on a preset tile for 250 ms makes it
// the store's hover preview; leaving it, or the tile vanishing from under the pointer
// (also when the window moves beneath a resting pointer), ends that preview.
class PresetGridView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The photo every tile previews: a small thumbnail and the photo's path.
    struct Source {
        QImage image;
        QString path;
        bool operator==(const Source& other) const {
            return image.cacheKey() == other.image.cacheKey() && path == other.path;
        }
    };

    static constexpr int hoverDelayMs = 250;

    PresetGridView(PresetStore& store, PresetTileRenderer& renderer, QWidget* parent = nullptr);
    ~PresetGridView() override;

    void setSections(const QList<PresetGridSection>& sections);
    const QList<PresetGridSection>& sections() const { return sections_; }
    void setSource(const std::optional<Source>& source);
    const std::optional<Source>& source() const { return source_; }
    void setAmount(double amount);
    void setSelectedID(const std::optional<QString>& id);

    // Brings the cell of `identity` into view: centred at once, or by the least scroll.
    void scrollToCell(const QString& identity, bool centred);

    // Asks for the renders the tiles on screen lack, and withdraws those of tiles that
    // left it. A hidden grid renders nothing: its source may be stale by the time it is
    // shown again, so its panel calls this once the source is settled.
    void requestVisibleRenders();

    // For tests: where a cell is in the viewport, and its current image.
    std::optional<QRect> cellRect(const QString& identity) const;
    QImage cellImage(const QString& identity) const { return rendered_.value(identity).image; }
    QStringList visibleCells() const;

signals:
    void cellClicked(const PresetGridCell& cell);
    void headerClicked(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RenderKey {
        qint64 source = 0;
        QString path;
        QUuid revision;
        double amount = 0;
        bool operator==(const RenderKey&) const = default;
    };
    struct Rendered {
        RenderKey key;
        QImage image;
    };
    struct Hit {
        enum class Kind { nothing, header, cell } kind = Kind::nothing;
        int section = -1;
        int index = -1;
    };

    void relayout();
    Hit hitTest(const QPoint& viewportPosition) const;
    const PresetGridCell* cellAt(const Hit& hit) const;
    QString hoverIdentity(const Hit& hit) const;
    void setHovered(const Hit& hit);
    void refreshHoverUnderPointer();
    QString rendererKey(const QString& identity) const;

    PresetStore& store_;
    PresetTileRenderer& renderer_;
    QList<PresetGridSection> sections_;
    PresetGridLayout layout_;
    std::optional<Source> source_;
    double amount_ = 1;
    std::optional<QString> selectedID_;
    QHash<QString, Rendered> rendered_;
    QHash<QString, RenderKey> requested_;
    Hit hovered_;
    QString hoveredIdentity_;
    std::optional<QString> hoveredPresetID_;  // the preset under the pointer, if any
    QTimer hoverTimer_;
};

}  // namespace sorvela
