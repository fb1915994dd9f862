/*
 * Turns each kind of preset load error into the localised sentence the preset library shows,
 * naming the file by its stored name.
 */
#include "models/PresetLoadError.h"

#include "platform/FileSystemError.h"
#include "platform/Texts.h"

namespace sorvela {

QString PresetLoadError::localizedDescription() const {
    switch (kind_) {
        case Kind::unreadable:
            return Texts::format(Texts::localized("%@ isn't a Lightroom preset this app can read."),
                                 {fileName_});
        case Kind::notADevelopPreset:
            return Texts::format(Texts::localized("%@ isn't a Develop preset."), {fileName_});
        case Kind::notAFile:
            // As a copy or a sidecar read says it of a pipe or a device.
            return FileSystemError::fromErrno("Couldn't read", fileName_, FileSystemError::notAFile)
                .description();
        case Kind::tooLarge:
            return Texts::format(Texts::localized("%@ is too large to be a Lightroom preset."),
                                 {fileName_});
    }
    // Reached only when kind_ holds none of the four enumerators the switch handles; the bare file
    // name is then the whole text.
    return fileName_;
}

}  // namespace sorvela
