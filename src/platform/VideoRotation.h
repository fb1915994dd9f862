#pragma once

#include <QString>

namespace sorvela {

// How far a QuickTime or MP4 video must be turned clockwise to stand upright, in degrees
// (0, 90, 180 or 270), read from its video track's display matrix. Phones store their
// portrait videos sideways with such a matrix. 0 for files without one or that cannot be
// read. Reads the file; call off the main thread.
int videoRotation(const QString& path);

}  // namespace sorvela
