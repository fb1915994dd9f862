#pragma once

#include <QString>
#include <QStringView>

namespace sorvela {

// File locations are absolute path texts; two locations are the same when their texts
// are equal. These helpers do what the rest of the app needs of them.
namespace FileURL {

// The extension after the last dot of the file name, without the dot; empty when none.
QStringView pathExtension(QStringView path);
// The last path component.
QStringView fileName(QStringView path);
// The file name without its extension.
QString baseName(QStringView path);
// The folder part, without a trailing separator ("/" for the root).
QString folder(QStringView path);
// `path` with the last dot of its file name and everything after it removed.
QString deletingPathExtension(QStringView path);
// `folder` joined with `component`.
QString appending(const QString& folder, const QString& component);

// The shot's pair key: the sidecar beside the photo, "<name without extension>.xmp".
QString sidecarURL(QStringView photoPath);

// "." removed, ".." resolved and repeated separators collapsed; links are not resolved.
QString standardized(const QString& path);

// True when `inner` lies inside `outer` or is the same location. Compares whole
// components, treating canonically equivalent Unicode texts as equal.
bool isContained(const QString& inner, const QString& outer);

}  // namespace FileURL
}  // namespace sorvela
