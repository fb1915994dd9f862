#include "viewmodels/JobDestination.h"

#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

bool chooseDestinationForJob(LibraryViewModel& library) {
    // Any change counts, even one undone by the time the panel closes: a sheet closed and
    // opened again belongs to another request, a card pulled and put back was rescanned.
    bool changed = false;
    const LibraryViewModel::CopyState::Kind sheet = library.copyState().kind();
    const QMetaObject::Connection sheetWatch =
        QObject::connect(&library, &LibraryViewModel::copyStateChanged, &library,
                         [&] { changed = changed || library.copyState().kind() != sheet; });
    const QMetaObject::Connection sourceWatch = QObject::connect(
        &library, &LibraryViewModel::sourceURLChanged, &library, [&] { changed = true; });
    const bool chosen = library.chooseCopyDestination();
    QObject::disconnect(sheetWatch);
    QObject::disconnect(sourceWatch);
    return chosen && !changed;
}

}  // namespace sorvela
