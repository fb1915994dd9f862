/*
 * Makes JPEG copies of photos for sharing and clears out old ones. Each makeJPEGs call creates its
 * own private job folder, named by an uppercase UUID, under a per-user share folder. Items that
 * share a sidecar URL are merged into one job, and each job gets a file name that is unique
 * regardless of case. A ShareRun then decodes, renders and encodes the jobs a few at a time, and
 * its future holds the paths in job order, the first failure, or a CancellationError when stopped
 * before every job started. purgeOldExports removes job folders older than keepSeconds.
 */
#include "services/ShareService.h"

#include <QDir>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <unistd.h>

#include <climits>
#include <mutex>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFileWriter.h"
#include "platform/CancellationError.h"
#include "platform/ImageEncoder.h"
#include "platform/UserDefaults.h"
#include "platform/FileOperations.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/reading/CardReads.h"
#include "services/CopyService.h"
#include "utilities/ImageWriter.h"
#include "utilities/PresetRenderer.h"

namespace sorvela {

// The localized description is kept twice: as the std::runtime_error message and as a QString.
ShareService::ShareError::ShareError(QString description)
    : std::runtime_error(description.toStdString()), description_(std::move(description)) {}

ShareService::ShareError ShareService::ShareError::decodeFailed(const QString& fileName) {
    return ShareError(Texts::format(Texts::localized("Couldn't read %@."), {fileName}));
}

ShareService::ShareError ShareService::ShareError::writeFailed(const QString& fileName) {
    return ShareError(Texts::format(Texts::localized("Couldn't create a JPEG for %@."), {fileName}));
}

namespace {

// Named with the effective user id, so each user of the machine gets a separate folder inside the
// temporary folder.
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

// Each parent is made private before the job folder inside it. Anything thrown here is caught by
// makeJPEGs and becomes a failed future.
QString ShareService::makeJobFolder() {
    FileOperations::ensurePrivateFolder(userFolder());
    FileOperations::ensurePrivateFolder(exportRoot());
    const QString job = FileURL::appending(
        exportRoot(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    FileOperations::ensurePrivateFolder(job);
    return job;
}

QFuture<void> ShareService::purgeOldExports() {
    // The share folder is looked up now, on the caller's thread, not later by the task.
    return TaskExecutor::shared().run(TaskPriority::utility, [root = exportRoot()] {
        purgeOldExports(root, QDateTime::currentDateTimeUtc(), FileFactsReader(FileFacts::read));
    });
}

void ShareService::purgeOldExports(const QString& root, const QDateTime& now,
                                   const FileFactsReader& facts) {
    // A share folder that is a link, or someone else's, is never listed: removing
    // through it could reach anything.
    if (!FileOperations::isPrivateFolder(root)) {
        return;
    }
    // With keepSeconds at 3600 and now at 12:00, a job folder created before 11:00 is removed.
    const QDateTime limit = now.addSecs(-keepSeconds);
    // NoSymLinks leaves links out of the listing, so no link inside the share folder is ever
    // followed or removed.
    const QStringList names =
        QDir(root).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System |
                             QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isJobFolderName(name)) {
            continue;
        }
        const QString path = FileURL::appending(root, name);
        const auto entry = facts(path);
        // Entries whose facts cannot be read, and entries that are not directories, are left
        // alone.
        if (!entry || entry->type != FileFacts::Type::directory) {
            continue;
        }
        // The modification date stands in when there is no creation date. A folder with no valid
        // date counts as old and is removed.
        const QDateTime created = entry->creationDate.value_or(entry->modificationDate);
        if (!created.isValid() || created < limit) {
            FileOperations::removeItem(path);
        }
    }
}

int ShareService::longEdge() {
    const qint64 stored =
        UserDefaults::standard().integerValue(QStringLiteral("shareLongEdge")).value_or(0);
    // A stored value below 1, or no stored value, gives 2048. A larger value is clamped to
    // INT_MAX, so 4000 gives 4000.
    return stored < 1 ? 2048 : static_cast<int>(std::min<qint64>(stored, INT_MAX));
}

// Items with the same sidecar URL become one job, kept at the position where the first of them
// appeared. A RAW item replaces a non-RAW item already kept for that key, but never the other way
// round.
QList<ShareService::ShareJob> ShareService::uniqueJobs(const QList<PhotoItem>& items) {
    auto isRaw = [](const PhotoItem& item) {
        return MediaKinds::rawExtensions().contains(
            FileURL::pathExtension(item.url).toString().toLower());
    };
    QList<QString> order;
    QHash<QString, PhotoItem> kept;
    for (const PhotoItem& item : items) {
        const QString key = FileURL::sidecarURL(item.url);
        const auto existing = kept.find(key);
        if (existing == kept.end()) {
            order.append(key);
            kept.insert(key, item);
        } else if (isRaw(item) && !isRaw(*existing)) {
            *existing = item;
        }
    }
    QSet<QString> used;
    QList<ShareJob> jobs;
    for (const QString& key : order) {
        const PhotoItem& item = kept[key];
        const QString base = FileURL::baseName(item.url);
        QString name = base;
        // Names are compared in lowercase. "IMG_1", "img_1" and "IMG_1" give "IMG_1.jpg",
        // "img_1-2.jpg" and "IMG_1-3.jpg".
        for (int n = 2; used.contains(name.toLower()); ++n) {
            name = base + u'-' + QString::number(n);
        }
        used.insert(name.toLower());
        jobs.append({item, name + QStringLiteral(".jpg")});
    }
    return jobs;
}

namespace {

// Quality of the share copies: small files that still look right on a phone.
constexpr double shareQuality = 0.85;

// Cancellation is checked before each costly step (decoding, rendering), so a stopped share ends
// without starting further decoding or rendering work.
QString makeJPEG(const ShareService::ShareJob& job, const std::optional<DevelopPreset>& preset,
                 const QString& folder) {
    const QString sourceName = FileURL::fileName(job.item.url).toString();
    if (CurrentTask::isCancelled()) {
        throw CancellationError();
    }
    // The original is decoded at the share long edge rather than at full size.
    const auto decoded = CardReads::decodeOriginal(job.item.url, ShareService::longEdge());
    if (!decoded || decoded->isNull()) {
        // The decoder gives nothing to a cancelled task; that is not a damaged photo.
        if (CurrentTask::isCancelled()) {
            throw CancellationError();
        }
        throw ShareService::ShareError::decodeFailed(sourceName);
    }
    QImage image = *decoded;
    if (preset) {
        if (CurrentTask::isCancelled()) {
            throw CancellationError();
        }
        // A preset with no effect is skipped, and the image is written as decoded. A rendering
        // failure is reported as a JPEG write failure for the source file.
        if (PresetRenderer::hasEffect(&*preset)) {
            const auto rendered =
                PresetRenderer::apply(*preset, image, PresetRenderer::exportContext(), false);
            if (!rendered) {
                throw ShareService::ShareError::writeFailed(sourceName);
            }
            image = *rendered;
        }
    }
    const QString path = FileURL::appending(folder, job.fileName);
    ImageEncoder::Options options;
    options.quality = shareQuality;
    // The metadata comes from the original file, described with the size of the image actually
    // written.
    options.metadata = CardReads::exportMetadata({job.item.url, image.size(), false, {}});
    // Named only when complete, so the share sheet is never handed half a JPEG.
    AtomicFileWriter writer(path);
    if (const auto failure =
            ImageEncoder::write(image, writer.descriptor(), ImageEncoder::Type::jpeg, options)) {
        throw ImageWriter::WriteError::failed(
            sourceName, ImageEncoder::typeIdentifier(ImageEncoder::Type::jpeg), *failure);
    }
    writer.commit(AtomicFileWriter::Naming::keepExisting);
    return path;
}

// The copies of one call, made a few at a time on the shared executor. The first failure
// stops the start of further copies; the call ends when every started copy has ended.
class ShareRun : public std::enable_shared_from_this<ShareRun> {
public:
    // stop_ is declared before forwardStop_, so it exists when the callback runs. If the caller's
    // token has already stopped, the callback fires here in the constructor, and start() then
    // launches no job.
    ShareRun(QList<ShareService::ShareJob> jobs, std::optional<ExportLook> look, QString folder,
             std::stop_token caller)
        : jobs_(std::move(jobs)),
          look_(std::move(look)),
          folder_(std::move(folder)),
          paths_(jobs_.size()),
          forwardStop_(std::move(caller), [this] { stop_.request_stop(); }) {
        promise_.start();
    }

    QFuture<QList<QString>> start() {
        auto future = promise_.future();
        // Runs half the ideal thread count at once, at least 2, but never more than there are
        // jobs. With 8 threads and 10 jobs that is 4; with no jobs it is 0 and the run finishes at
        // once with an empty list.
        const qsizetype width =
            std::min<qsizetype>(jobs_.size(), std::max(2, QThread::idealThreadCount() / 2));
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            for (qsizetype i = 0; i < width; ++i) {
                startNextLocked();
            }
            // idle is read under the lock, because a posted copy may already be waiting in
            // finished().
            idle = running_ == 0;
        }
        if (idle) {
            finish();
        }
        return future;
    }

private:
    // The caller holds mutex_. Each start is counted in running_ before the task is posted, so the
    // run cannot look idle while a copy is pending.
    void startNextLocked() {
        if (next_ >= jobs_.size() || stop_.stop_requested()) {
            return;
        }
        const qsizetype index = next_++;
        ++running_;
        TaskExecutor::shared().post(
            TaskPriority::userInitiated,
            [self = shared_from_this(), index] {
                // Every exception is caught, so finished() runs for each copy that runs and
                // running_ comes back down.
                std::exception_ptr failure;
                QString path;
                try {
                    const auto& job = self->jobs_[index];
                    const auto preset = self->look_ ? self->look_->preset(job.item)
                                                    : std::optional<DevelopPreset>();
                    path = makeJPEG(job, preset, self->folder_);
                } catch (...) {
                    failure = std::current_exception();
                }
                self->finished(index, path, failure);
            },
            stop_.get_token());
    }

    // Only the first failure is kept, and it stops further starts. A success frees a slot that
    // startNextLocked refills with the next job.
    void finished(qsizetype index, const QString& path, std::exception_ptr failure) {
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (failure) {
                if (!failure_) {
                    failure_ = failure;
                }
                stop_.request_stop();
            } else {
                paths_[index] = path;
            }
            startNextLocked();
            done = running_ == 0;
        }
        if (done) {
            finish();
        }
    }

    void finish() {
        // Stopping with jobs still unstarted and no failure yields a CancellationError. A stop
        // that comes after every job has started and succeeded still delivers the paths.
        if (!failure_ && stop_.stop_requested() && next_ < jobs_.size()) {
            failure_ = std::make_exception_ptr(CancellationError());
        }
        if (failure_) {
            promise_.setException(failure_);
        } else {
            promise_.addResult(paths_);
        }
        promise_.finish();
    }

    const QList<ShareService::ShareJob> jobs_;
    const std::optional<ExportLook> look_;
    const QString folder_;
    std::mutex mutex_;
    qsizetype next_ = 0;
    qsizetype running_ = 0;
    // Indexed by job, so the paths keep job order whatever order the copies end in.
    QList<QString> paths_;
    std::exception_ptr failure_;
    std::stop_source stop_;
    std::stop_callback<std::function<void()>> forwardStop_;
    QPromise<QList<QString>> promise_;
};

}  // namespace

// A folder that cannot be made becomes a failed future rather than a thrown exception.
QFuture<QList<QString>> ShareService::makeJPEGs(const QList<PhotoItem>& items,
                                                 const std::optional<ExportLook>& look,
                                                 std::stop_token token) {
    QString folder;
    try {
        folder = makeJobFolder();
    } catch (...) {
        QPromise<QList<QString>> failed;
        failed.start();
        failed.setException(std::current_exception());
        failed.finish();
        return failed.future();
    }
    // The posted tasks each hold a shared_ptr to the run, which keeps it alive until its last copy
    // has finished.
    return std::make_shared<ShareRun>(uniqueJobs(items), look, folder, std::move(token))->start();
}

}  // namespace sorvela
