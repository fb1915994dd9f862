/*
 * Splits and joins slash-separated path texts with plain string searches, without touching the
 * file system. standardized cleans a path. components builds on it for isContained, which compares
 * Unicode-normalised components rather than raw text.
 */
#include "models/FileURL.h"

#include <QDir>
#include <QStringList>

namespace sorvela::FileURL {

QStringView fileName(QStringView path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QStringView pathExtension(QStringView path) {
    const QStringView name = fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at index 0 starts a hidden file's name, not an extension: ".profile" has none, and
    // "a.tar.gz" gives "gz".
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1);
}

QString baseName(QStringView path) {
    const QStringView name = fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot <= 0 ? name : name.left(dot)).toString();
}

QString folder(QStringView path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // A slash at index 0, as in "/photo.jpg", and a path with no slash at all both give the root.
    if (slash <= 0) {
        return QStringLiteral("/");
    }
    return path.left(slash).toString();
}

QString deletingPathExtension(QStringView path) {
    const QStringView extension = pathExtension(path);
    // A name ending in a dot has an empty extension but still loses the dot, so "a." gives "a"; a
    // name with neither comes back unchanged.
    if (extension.isEmpty() && !fileName(path).endsWith(u'.')) {
        return path.toString();
    }
    return path.left(path.size() - extension.size() - 1).toString();
}

QString appending(const QString& folder, const QString& component) {
    if (folder.endsWith(u'/')) {
        return folder + component;
    }
    return folder + u'/' + component;
}

QString sidecarURL(QStringView photoPath) {
    return deletingPathExtension(photoPath) + QStringLiteral(".xmp");
}

QString standardized(const QString& path) {
    QString clean = QDir::cleanPath(path);
    // cleanPath keeps ".." above the root of an absolute path; the root's parent is the
    // root itself, so "/../x" is "/x".
    while (clean.startsWith(QLatin1String("/../"))) {
        // Removes "/.." but keeps the slash that follows, so "/../../x" goes to "/../x" and then
        // to "/x".
        clean.remove(0, 3);
    }
    if (clean == QLatin1String("/..")) {
        clean = QStringLiteral("/");
    }
    return clean;
}

namespace {

QStringList components(const QString& path) {
    const QString clean = standardized(path);
    QStringList parts;
    if (clean.startsWith(u'/')) {
        // The root marker keeps an absolute "/a" and a relative "a" from matching each other.
        parts.append(QStringLiteral("/"));
    }
    for (const QString& part : clean.split(u'/', Qt::SkipEmptyParts)) {
        parts.append(part.normalized(QString::NormalizationForm_C));
    }
    return parts;
}

}  // namespace

bool isContained(const QString& inner, const QString& outer) {
    const QStringList innerParts = components(inner);
    const QStringList outerParts = components(outer);
    if (innerParts.size() < outerParts.size()) {
        return false;
    }
    // A component-wise prefix check: "/a/bc" is not inside "/a/b", although its text starts with
    // it.
    for (qsizetype i = 0; i < outerParts.size(); ++i) {
        if (innerParts[i] != outerParts[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace sorvela::FileURL
