#pragma once

namespace sorvela {

class LibraryViewModel;

// Runs the copy destination panel for a job about to start. True only when a folder was
// chosen and what the job was set up from still holds: the panel runs its own event loop,
// in which a card may come or go and another window may close or change the copy sheet,
// and a job started after that would take photos of a source that is gone, or start from
// a sheet that is no longer open.
bool chooseDestinationForJob(LibraryViewModel& library);

}  // namespace sorvela
