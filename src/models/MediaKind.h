#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace sorvela {

// The kind of a media file, decided by its extension alone.
enum class MediaKind { raw, jpeg, heif, video };

namespace MediaKinds {

const QSet<QString>& rawExtensions();
const QSet<QString>& jpegExtensions();
const QSet<QString>& heifExtensions();
const QSet<QString>& videoExtensions();

// The kind for a file extension without the dot, in any case; none for anything else.
std::optional<MediaKind> fromExtension(QStringView extension);
// The kind of the file at `path` by its extension.
std::optional<MediaKind> ofPath(QStringView path);

}  // namespace MediaKinds
}  // namespace sorvela
