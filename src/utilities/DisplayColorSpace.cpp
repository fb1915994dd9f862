/*
 * Holds the display colour space in one process-wide locked value, which starts as sRGB; current()
 * returns a copy of it, and update() replaces it only when the new space differs.
 */
#include "utilities/DisplayColorSpace.h"

#include "platform/Locked.h"

namespace sorvela {
namespace {

Locked<QColorSpace>& currentSpace() {
    static Locked<QColorSpace> space{QColorSpace(QColorSpace::SRgb)};
    return space;
}

}  // namespace

QColorSpace DisplayColorSpace::current() {
    return currentSpace().copy();
}

bool DisplayColorSpace::update(const QColorSpace& space) {
    // An invalid space becomes sRGB before the comparison, so an invalid space arriving while sRGB
    // is current reports no change.
    const QColorSpace wanted = space.isValid() ? space : QColorSpace(QColorSpace::SRgb);
    return currentSpace().withLock([&](QColorSpace& current) {
        if (current == wanted) {
            return false;
        }
        current = wanted;
        return true;
    });
}

}  // namespace sorvela
