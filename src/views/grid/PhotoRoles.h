#pragma once

#include <Qt>

namespace sorvela {

// What the photo list models hand the thumbnail delegate, beyond the display role (the
// file name) and the accessibility roles.
enum PhotoRole {
    PhotoURLRole = Qt::UserRole + 1,  // QString: the photo's URL, its identity
    PhotoCheckedRole,                 // bool: marked for copy
    PhotoFocusedRole,                 // bool: the focused photo
    PhotoRatingRole,                  // int: 0 to 5
};

}  // namespace sorvela
