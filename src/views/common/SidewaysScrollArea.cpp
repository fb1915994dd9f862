#include "views/common/SidewaysScrollArea.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace sorvela {

SidewaysScrollArea::SidewaysScrollArea(QWidget* parent) : QScrollArea(parent) {}

void SidewaysScrollArea::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (qAbs(angle.x()) >= qAbs(angle.y())) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // The same wheel turned sideways, handed to the horizontal bar as a sideways wheel
    // would be: it scrolls by lines, sums the small steps of a high-resolution wheel and
    // honours natural scrolling. Shift asks for sideways scrolling, not for a page.
    QWheelEvent sideways(event->position(), event->globalPosition(),
                         event->pixelDelta().transposed(), angle.transposed(), event->buttons(),
                         event->modifiers() & ~Qt::ShiftModifier, event->phase(), event->inverted(),
                         event->source(), event->pointingDevice());
    QCoreApplication::sendEvent(horizontalScrollBar(), &sideways);
    event->setAccepted(sideways.isAccepted());
}

}  // namespace sorvela
