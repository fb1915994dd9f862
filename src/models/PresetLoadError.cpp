#include "models/PresetLoadError.h"

#include "platform/Texts.h"

namespace sorvela {

QString PresetLoadError::localizedDescription() const {
    switch (kind_) {
        case Kind::unreadable:
            return Texts::format(Texts::localized("%@ isn't a Lightroom preset this app can read."),
                                 {fileName_});
        case Kind::notADevelopPreset:
            return Texts::format(Texts::localized("%@ isn't a Develop preset."), {fileName_});
    }
    return fileName_;
}

}  // namespace sorvela
