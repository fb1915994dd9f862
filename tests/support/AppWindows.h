#pragma once

#include <QString>

#include "viewmodels/LibraryDesktop.h"

namespace sorvela::test {

// Desktop pieces for an app under test that lists no volumes and never beeps.
LibraryDesktop quietDesktop();

// Writes `count` small JPEGs, "P0.JPG", "P1.JPG", …, each of its own colour, into `folder`;
// false when one cannot be written.
bool writeColouredPhotos(const QString& folder, int count);

}  // namespace sorvela::test
