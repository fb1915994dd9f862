#pragma once

#include <QScrollArea>

namespace sorvela {

// A scroll area for a row that only ever overflows sideways. A mouse wheel turns
// vertically, with or without Shift, and such a wheel would reach nothing here, so every
// wheel scrolls the row; a sideways wheel or swipe scrolls it as any scroll area does.
class SidewaysScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit SidewaysScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace sorvela
