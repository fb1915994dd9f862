#pragma once

#include <QWidget>

class QSlider;

namespace sorvela {

class UserDefaults;

// The toolbar slider that sets the grid's thumbnail size, 100 to 420 points, between a
// small and a large photo symbol. It stores every change under "gridThumbnailSize" at
// once (the grids follow the store; the file is written once the drag rests) and never
// takes keyboard focus.
class ThumbnailSizeSlider : public QWidget {
    Q_OBJECT

public:
    static const QString settingsKey;

    explicit ThumbnailSizeSlider(UserDefaults& defaults, QWidget* parent = nullptr);

    // The stored size as it is, or 180 when none is stored.
    static double storedSize(const UserDefaults& defaults);

    QSlider* slider() const { return slider_; }

private:
    QSlider* slider_;
    bool followsStore_ = false;
};

}  // namespace sorvela
