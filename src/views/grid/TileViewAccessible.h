#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace sorvela {

class TileView;

// What assistive technology reads of a tile view (the grid, the filmstrip): a list whose
// children are the tiles. Each tile is an image named by its file, whose value says
// whether it is marked, its stars, whether it can be read and its capture summary; it is
// selected while it is the focused photo, and its one action marks or unmarks it. The
// tiles are painted, not widgets, so each is made on demand from its row.
class TileViewAccessible : public QAccessibleWidget {
public:
    explicit TileViewAccessible(TileView* view);
    ~TileViewAccessible() override;

    // Makes the interface for tile views; installed once by the first tile view.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    TileView* view() const;

    // The interface made for each row, by row; remade when its row holds another photo.
    mutable QHash<int, QAccessible::Id> tiles_;
};

}  // namespace sorvela
