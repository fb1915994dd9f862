#pragma once

#include <QSlider>

namespace sorvela {

// A horizontal position slider that goes straight to the place its track is clicked, as
// a video player's timeline does, rather than a page at a time; the handle then follows
// the pointer while the button is held.
class TimelineSlider : public QSlider {
public:
    explicit TimelineSlider(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace sorvela
