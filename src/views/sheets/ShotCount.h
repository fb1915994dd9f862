#pragma once

#include <QList>

#include "models/PhotoItem.h"

namespace sorvela {

// The still photos (RAW, JPEG, HEIF) among the items, in their order; videos and files of
// other kinds are left out.
QList<PhotoItem> stillPhotos(const QList<PhotoItem>& items);

// The number of shots among the items: still photos counted once per pair key, so the RAW
// and JPEG files of one shot count as one.
int shotCount(const QList<PhotoItem>& items);

}  // namespace sorvela
