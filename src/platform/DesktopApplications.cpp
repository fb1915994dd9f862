/*
 * Finds the applications that open given files: handlerIDs reads each folder's mimeinfo.cache for
 * a MIME type, handlers keeps the ids shared by all the files' types, and application resolves
 * each id through its desktop entry. readGroup parses both kinds of file. open turns an entry's
 * Exec into command lines through commandLines and starts each through the launcher. Folders are
 * searched in the order given.
 */
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

#include "platform/ProcessLauncher.h"

namespace sorvela {

namespace {

// The key-value lines of one group of a desktop file; localised keys are left out.
QHash<QString, QString> readGroup(const QString& path, QStringView group) {
    // A file that cannot be opened yields an empty map, which callers treat as no ids or as an
    // entry without Exec.
    QFile file(path);
    QHash<QString, QString> values;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return values;
    }
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // A later header for the same group re-enters it, so its keys are read too; a header
            // for any other group leaves it.
            inGroup = line == u'[' + group.toString() + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines outside the group are skipped, as are lines with no '=' or with nothing before it.
        if (!inGroup || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        // The first value of a repeated key is kept; keys carrying a locale, such as Name[de], are
        // skipped.
        if (!key.contains(u'[') && !values.contains(key)) {
            values.insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return values;
}

// A string value with the desktop-entry escapes \s \n \t \r \\ undone.
QString unescaped(const QString& value) {
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            switch (next.unicode()) {
                case 's':
                    result += u' ';
                    break;
                case 'n':
                    result += u'\n';
                    break;
                case 't':
                    result += u'\t';
                    break;
                case 'r':
                    result += u'\r';
                    break;
                // Any other escape is kept as written, backslash included; a trailing lone
                // backslash is copied by the else branch.
                default:
                    result += u'\\';
                    result += next;
                    break;
            }
        } else {
            result += value[i];
        }
    }
    return result;
}

}  // namespace

DesktopApplications::DesktopApplications()
    : folders_(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {}

DesktopApplications::DesktopApplications(QStringList folders) : folders_(std::move(folders)) {}

QStringList DesktopApplications::handlerIDs(const QString& mimeType) const {
    QStringList ids;
    for (const QString& folder : folders_) {
        const auto cache =
            readGroup(QDir(folder).filePath(QStringLiteral("mimeinfo.cache")), u"MIME Cache");
        // Ids keep the order the folders and each cache list them, each only at its first
        // appearance.
        for (const QString& id : cache.value(mimeType).split(u';', Qt::SkipEmptyParts)) {
            if (!ids.contains(id)) {
                ids.append(id);
            }
        }
    }
    return ids;
}

std::optional<DesktopApplications::Application> DesktopApplications::application(
    const QString& id) const {
    for (const QString& folder : folders_) {
        const QString path = QDir(folder).filePath(id);
        if (!QFile::exists(path)) {
            continue;
        }
        // The first folder holding the entry decides, even when it hides it.
        const auto entry = readGroup(path, u"Desktop Entry");
        // Only a case-insensitive "true" counts; a missing key reads as empty and so as false.
        const auto isTrue = [&](const char* key) {
            return entry.value(QLatin1String(key)).compare(u"true", Qt::CaseInsensitive) == 0;
        };
        // A missing Type counts as Application; an empty Exec leaves nothing to launch.
        if (isTrue("Hidden") || isTrue("NoDisplay") || entry.value("Exec").isEmpty() ||
            entry.value("Type", QStringLiteral("Application")) != u"Application") {
            return std::nullopt;
        }
        const QString tryExec = entry.value(QStringLiteral("TryExec"));
        // TryExec passes when it is found on the search path or exists as given.
        if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
            !QFile::exists(tryExec)) {
            return std::nullopt;
        }
        return Application{id, unescaped(entry.value(QStringLiteral("Name"), id)),
                           unescaped(entry.value(QStringLiteral("Exec")))};
    }
    return std::nullopt;
}

QList<DesktopApplications::Application> DesktopApplications::handlers(
    const QStringList& paths) const {
    const QMimeDatabase mimeTypes;
    QStringList types;
    for (const QString& path : paths) {
        const QString type = mimeTypes.mimeTypeForFile(path).name();
        if (!types.contains(type)) {
            types.append(type);
        }
    }
    // An application is offered only when it opens every kind among the files.
    QStringList common;
    // For example, JPEG ids a and b and PNG ids b, a and c leave a then b, in the first type's
    // order; with no paths nothing is offered.
    for (qsizetype i = 0; i < types.size(); ++i) {
        const QStringList ids = handlerIDs(types[i]);
        if (i == 0) {
            common = ids;
        } else {
            common.removeIf([&](const QString& id) { return !ids.contains(id); });
        }
    }
    QList<Application> applications;
    for (const QString& id : common) {
        // Ids whose entries are hidden or cannot be launched are dropped here, after the
        // intersection.
        if (auto found = application(id)) {
            applications.append(*found);
        }
    }
    return applications;
}

QList<QStringList> DesktopApplications::commandLines(const QString& exec,
                                                     const QStringList& paths) {
    const QStringList words = QProcess::splitCommand(exec);
    if (words.isEmpty() || paths.isEmpty()) {
        return {};
    }
    QStringList urls;
    for (const QString& path : paths) {
        // Each path's file URL is computed up front and looked up by the path's index for %u and
        // %U.
        urls.append(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()));
    }
    const auto takesList = [&](QStringView code) { return words.contains(code.toString()); };
    const bool listOfFiles = takesList(u"%F") || takesList(u"%U");
    const bool oneFile = takesList(u"%f") || takesList(u"%u");

    // Each command line gets the files of one launch: all of them, or one each.
    QList<QStringList> launches;
    // Example: "viewer %U" with two files gives one line with both URLs; "editor %f" gives two
    // lines, one file each; an Exec with no file code gives one launch.
    if (listOfFiles || !oneFile) {
        launches.append(paths);
    } else {
        for (const QString& path : paths) {
            launches.append({path});
        }
    }
    QList<QStringList> lines;
    for (const QStringList& files : launches) {
        QStringList line;
        // An entry without a field code for files is started once, without them.
        bool placed = false;
        for (const QString& word : words) {
            // A field code is matched only as a whole word; a code inside a longer word is passed
            // on as text.
            if (word == u"%f" || word == u"%F") {
                line += files;
                placed = true;
            } else if (word == u"%u" || word == u"%U") {
                for (const QString& file : files) {
                    line.append(urls[paths.indexOf(file)]);
                }
                placed = true;
            } else if (word.size() == 2 && word.startsWith(u'%') && word != u"%%") {
                // Icon, name, entry location and deprecated codes: nothing to pass.
            } else {
                QString text = word;
                line.append(text.replace(QStringLiteral("%%"), QStringLiteral("%")));
            }
        }
        // Without any file code there is a single launch, so this keeps that one line.
        if (placed || lines.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

bool DesktopApplications::open(const Application& application, const QStringList& paths,
                               ProcessLauncher& launcher) {
    const QList<QStringList> lines = commandLines(application.exec, paths);
    bool started = !lines.isEmpty();
    for (const QStringList& line : lines) {
        // The launch comes before && so a failed start does not stop later lines; the result is
        // true only if there were lines and each one started.
        started = launcher.startDetached(line.first(), line.mid(1)) && started;
    }
    return started;
}

}  // namespace sorvela
