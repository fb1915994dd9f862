#include "services/ShareService.h"

#include <QDir>
#include <QUuid>

#include <unistd.h>

#include "models/FileURL.h"
#include "platform/AppPaths.h"
#include "platform/FileOperations.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"

namespace sorvela {

ShareService::ShareError::ShareError(QString description)
    : std::runtime_error(description.toStdString()), description_(std::move(description)) {}

ShareService::ShareError ShareService::ShareError::decodeFailed(const QString& fileName) {
    return ShareError(Texts::format(Texts::localized("Couldn't read %@."), {fileName}));
}

ShareService::ShareError ShareService::ShareError::writeFailed(const QString& fileName) {
    return ShareError(Texts::format(Texts::localized("Couldn't create a JPEG for %@."), {fileName}));
}

namespace {

QString userFolder() {
    return FileURL::appending(AppPaths::temporaryFolder(),
                              QStringLiteral("sorvela-%1").arg(::geteuid()));
}

// A job folder's name is a UUID in its standard 36-character form; nothing else in the
// share folder is ours to remove.
bool isJobFolderName(const QString& name) {
    return name.size() == 36 && !QUuid::fromString(name).isNull();
}

}  // namespace

QString ShareService::exportRoot() {
    return FileURL::appending(userFolder(), QStringLiteral("Sorvela-Share"));
}

QString ShareService::makeJobFolder() {
    FileOperations::ensurePrivateFolder(userFolder());
    FileOperations::ensurePrivateFolder(exportRoot());
    const QString job = FileURL::appending(
        exportRoot(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    FileOperations::ensurePrivateFolder(job);
    return job;
}

QFuture<void> ShareService::purgeOldExports() {
    return TaskExecutor::shared().run(TaskPriority::utility, [] {
        purgeOldExports(exportRoot(), QDateTime::currentDateTimeUtc(),
                        FileFactsReader(FileFacts::read));
    });
}

void ShareService::purgeOldExports(const QString& root, const QDateTime& now,
                                   const FileFactsReader& facts) {
    // A share folder that is a link, or someone else's, is never listed: removing
    // through it could reach anything.
    if (!FileOperations::isPrivateFolder(root)) {
        return;
    }
    const QDateTime limit = now.addSecs(-keepSeconds);
    const QStringList names =
        QDir(root).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System |
                             QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isJobFolderName(name)) {
            continue;
        }
        const QString path = FileURL::appending(root, name);
        const auto entry = facts(path);
        if (!entry || entry->type != FileFacts::Type::directory) {
            continue;
        }
        const QDateTime created = entry->creationDate.value_or(entry->modificationDate);
        if (!created.isValid() || created < limit) {
            FileOperations::removeItem(path);
        }
    }
}

}  // namespace sorvela
