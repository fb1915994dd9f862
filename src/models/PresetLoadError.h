#pragma once

#include <QString>

namespace sorvela {

// Why a preset file could not be loaded. It carries the file's name (the last path
// component, with its extension) so the message names the file the user picked.
class PresetLoadError {
public:
    enum class Kind {
        unreadable,         // not a Lightroom preset this app can parse
        notADevelopPreset,  // a Lightroom preset, but of another preset type
        notAFile,           // a pipe, a device or a socket: refused unread
        tooLarge,           // far larger than any preset: refused unread
    };

    PresetLoadError(Kind kind, QString fileName) : kind_(kind), fileName_(std::move(fileName)) {}

    static PresetLoadError unreadable(QString fileName) {
        return {Kind::unreadable, std::move(fileName)};
    }
    static PresetLoadError notADevelopPreset(QString fileName) {
        return {Kind::notADevelopPreset, std::move(fileName)};
    }
    static PresetLoadError notAFile(QString fileName) {
        return {Kind::notAFile, std::move(fileName)};
    }
    static PresetLoadError tooLarge(QString fileName) {
        return {Kind::tooLarge, std::move(fileName)};
    }

    Kind kind() const { return kind_; }
    const QString& fileName() const { return fileName_; }

    // The localised text shown by the preset library, such as
    // "Old.lrtemplate isn't a Develop preset."
    QString localizedDescription() const;

    bool operator==(const PresetLoadError&) const = default;

private:
    Kind kind_;
    QString fileName_;
};

}  // namespace sorvela
