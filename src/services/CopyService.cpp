// The running half of CopyService: a job that carries out plans a few at a time.

#include "services/CopyService.h"

#include <QPromise>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "models/FileURL.h"
#include "platform/AtomicFileWriter.h"
#include "platform/BootClock.h"
#include "platform/CancellationError.h"
#include "platform/CurrentTask.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "platform/OpenFileLimit.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/WriteBackSync.h"
#include "services/Analytics.h"
#include "services/BatchNaming.h"
#include "services/StagedCopy.h"
#include "services/XMPService.h"
#include "utilities/ImageWriter.h"

namespace sorvela {

CopyService::ExportError::ExportError(QString description)
    : std::runtime_error(description.toStdString()), description_(std::move(description)) {}

CopyService::ExportError CopyService::ExportError::decodeFailed(const QString& fileName) {
    return ExportError(Texts::format(Texts::localized("Couldn't read %@."), {fileName}));
}

CopyService::ExportError CopyService::ExportError::encoderMissing(const QString& fileName) {
    return ExportError(Texts::format(
        Texts::localized("Couldn't create a HEIC for %@: no HEVC encoder is installed."),
        {fileName}));
}

QString describeError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CopyService::CopyError& failure) {
        return failure.description();
    } catch (const CopyService::ExportError& failure) {
        return failure.description();
    } catch (const FileSystemError& failure) {
        return failure.description();
    } catch (const ImageWriter::WriteError& failure) {
        return failure.description();
    } catch (const CancellationError&) {
        return Texts::localized("Cancelled");
    } catch (const XMPError& failure) {
        return failure.localizedDescription();
    } catch (const std::exception& failure) {
        return QString::fromStdString(failure.what());
    } catch (...) {
        return Texts::localized("An unknown error occurred.");
    }
}

namespace {

using StagedCopy::Outcome;

// Sent only while the user allows usage statistics and the client has been started;
// the switch checks both.
void recordUsageEvent(qint64 copied, bool withPreset) {
    Analytics::send(Analytics::photosCopied,
                    {{QStringLiteral("count"), copied}, {QStringLiteral("with_preset"), withPreset}});
}

using StagedShot = StagedCopy::Shot;

// Copies are named a batch at a time (BatchNaming): the temporary files of a batch are made
// durable by one sync of their volume, then named, and the names by the next sync, and
// only then are the files counted as copied. The batch is cut at whichever limit comes
// first.
//
// A staged copy holds its temporary file, and a RAW copy its sidecar's too, open until its
// batch is named: only those descriptors hear of a write that failed on its way to the
// device (WriteBackSync). So a batch is measured in open files, and kept to a small share
// of the process's limit on them, whatever the job's size: naming opens one more per
// folder, and the workers a few each.
constexpr qsizetype batchOpenFilesMost = 64;
constexpr qint64 batchBytes = 256LL << 20;

qsizetype batchOpenFiles() {
    return qsizetype(std::clamp<qint64>(OpenFileLimit::soft() / 8, 1, batchOpenFilesMost));
}

// One running job. Workers stage a shot at a time on the shared executor; whichever
// thread finds a batch due and nobody committing names it and folds the results that this
// makes final, so the report is only ever touched by one thread at a time.
class Job : public std::enable_shared_from_this<Job> {
public:
    Job(QList<CopyService::Plan> plans, const QString& destination, QHash<QString, Rating> ratings,
        CopyService::ProgressCallback onProgress, std::stop_token token)
        : plans_(std::move(plans)),
          ratings_(std::move(ratings)),
          onProgress_(std::move(onProgress)),
          token_(std::move(token)),
          start_(BootClock::now()),
          batchOpenFiles_(batchOpenFiles()) {
        report_.destination = destination;
        progress_.totalFiles = plans_.size();
        QHash<QString, qsizetype> shotIndex;
        for (qsizetype i = 0; i < plans_.size(); ++i) {
            const CopyService::Plan& plan = plans_[i];
            progress_.totalBytes += plan.size;
            withPreset_ = withPreset_ || plan.action == CopyService::Plan::Action::render;
            if (plan.action == CopyService::Plan::Action::render) {
                shots_.push_back({i});
                continue;
            }
            const QString key = FileURL::sidecarURL(plan.source) + u'\n' +
                                FileURL::folder(plan.destination);
            const auto known = shotIndex.constFind(key);
            if (known == shotIndex.constEnd()) {
                shotIndex.insert(key, qsizetype(shots_.size()));
                shots_.push_back({i});
            } else {
                shots_[*known].push_back(i);
            }
        }
        width_ = std::min<qsizetype>(withPreset_ ? 2 : 3, qsizetype(shots_.size()));
        promise_.start();
    }

    QFuture<CopyService::Report> start() {
        auto future = promise_.future();
        if (onProgress_) {
            onProgress_(progress_);
        }
        if (shots_.empty()) {
            finish();
        } else {
            TaskExecutor::shared().post(TaskPriority::userInitiated,
                                        [self = shared_from_this()] { self->prepare(); });
        }
        return future;
    }

private:
    // Clears what killed jobs left in the folders this one writes into, and opens each
    // volume it writes to, before the first file starts: a sync through that descriptor
    // then hears of every write of the job that fails.
    void prepare() {
        QHash<quint64, VolumeSync*> byIdentity;
        for (const CopyService::Plan& plan : plans_) {
            const QString folder = FileURL::folder(plan.destination);
            if (volumeOf_.contains(folder)) {
                continue;
            }
            AtomicFileWriter::removeAbandonedTemporaries(folder);
            const auto identity = VolumeSync::identityOf(folder);
            VolumeSync* volume = identity ? byIdentity.value(*identity) : nullptr;
            if (volume == nullptr) {
                volumes_.push_back(std::make_unique<VolumeSync>(folder));
                volume = volumes_.back().get();
                if (identity) {
                    byIdentity.insert(*identity, volume);
                }
            }
            volumeOf_.insert(folder, volume);
        }
        pump();
    }

    VolumeSync& volumeOf(const QString& destination) const {
        return *volumeOf_.value(FileURL::folder(destination));
    }

    bool canStartLocked() const {
        return next_ < qsizetype(shots_.size()) && !token_.stop_requested();
    }

    // Workers stage on while the batch being named leaves room for one more batch: the
    // next one is ready when it is done.
    void startShotsLocked() {
        while (running_ < width_ && waitingOpenFiles_ + namingOpenFiles_ < 2 * batchOpenFiles_ &&
               canStartLocked()) {
            const qsizetype shot = next_++;
            ++running_;
            TaskExecutor::shared().post(
                TaskPriority::userInitiated,
                [self = shared_from_this(), shot] { self->stageShot(shot); }, token_);
        }
    }

    std::optional<Rating> ratingOf(const CopyService::Plan& plan) const {
        const auto rating = ratings_.constFind(FileURL::sidecarURL(plan.source));
        return rating == ratings_.constEnd() ? std::nullopt : std::optional<Rating>(*rating);
    }

    void stageShot(qsizetype shot) {
        const bool cancelled = CurrentTask::isCancelled();
        StagedShot staged;
        qint64 bytes = 0;
        qsizetype openFiles = 0;
        for (const qsizetype index : shots_[shot]) {
            const CopyService::Plan& plan = plans_[index];
            if (cancelled) {
                StagedCopy::File file;
                file.index = index;
                file.plan = &plan;
                file.outcome = Outcome::failed(Texts::localized("Cancelled"));
                staged.push_back(std::move(file));
            } else {
                const VolumeSync& volume = volumeOf(plan.destination);
                const quint64 failuresBefore = volume.failuresReported();
                staged.push_back(
                    StagedCopy::stage(index, plan, ratingOf(plan), !volume.reachesDevice()));
                staged.back().volumeFailuresBefore = failuresBefore;
            }
            bytes += staged.back().awaitsName() ? plan.size : 0;
            openFiles += staged.back().openFiles();
            reportProgress(plan);
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
            waitingOpenFiles_ += openFiles;
            waitingBytes_ += bytes;
            for (const auto& file : staged) {
                anyAwaitsName_ = anyAwaitsName_ || file.awaitsName();
            }
            waiting_.push_back(std::move(staged));
        }
        pump();
    }

    // Progress moves as each file is staged; the report counts it once it is on the
    // device under its name. The step to the last file waits for that too (finish()), so
    // the job never shows all files done while the last batch may still fail.
    void reportProgress(const CopyService::Plan& plan) {
        std::lock_guard lock(progressMutex_);
        ++progress_.completedFiles;
        progress_.completedBytes += plan.size;
        progress_.currentFile = FileURL::fileName(plan.source).toString();
        if (onProgress_ && progress_.completedFiles < progress_.totalFiles) {
            onProgress_(progress_);
        }
    }

    bool batchIsDueLocked() const {
        const bool drained = running_ == 0 && !canStartLocked();
        // Renders, skips and failures need no sync and are counted at once.
        return !anyAwaitsName_ || drained || waitingOpenFiles_ >= batchOpenFiles_ ||
               waitingBytes_ >= batchBytes;
    }

    // Starts what may start, commits a batch when one is due and nobody else is
    // committing, and ends the job when nothing is left.
    void pump() {
        for (;;) {
            std::vector<StagedShot> batch;
            bool end = false;
            {
                std::lock_guard lock(mutex_);
                startShotsLocked();
                if (committing_ || ended_) {
                    return;
                }
                if (waiting_.empty()) {
                    if (running_ > 0 || canStartLocked()) {
                        return;
                    }
                    ended_ = end = true;
                } else if (!batchIsDueLocked()) {
                    return;
                } else {
                    committing_ = true;
                    batch.swap(waiting_);
                    namingOpenFiles_ = waitingOpenFiles_;
                    waitingOpenFiles_ = 0;
                    waitingBytes_ = 0;
                    anyAwaitsName_ = false;
                }
            }
            if (end) {
                finish();
                return;
            }
            commit(batch);
            std::lock_guard lock(mutex_);
            committing_ = false;
            namingOpenFiles_ = 0;
        }
    }

    // Names a batch, and folds the shots whose outcomes that made final.
    void commit(std::vector<StagedShot>& batch) { fold(naming_.name(std::move(batch))); }

    void fold(BatchNaming::Batch shots) {
        for (auto& shot : shots) {
            for (auto& file : shot) {
                StagedCopy::rateExistingSidecar(file);
                fold(file);
            }
        }
    }

    void fold(const StagedCopy::File& file) {
        const CopyService::Plan& plan = *file.plan;
        const Outcome& outcome = file.outcome;
        switch (outcome.kind) {
            case Outcome::Kind::copied:
                ++report_.copied;
                report_.copiedBytes += outcome.bytes;
                if (plan.action == CopyService::Plan::Action::render) {
                    exported_.emplace(file.index, plan.destination);
                }
                if (FileURL::baseName(file.destination) != FileURL::baseName(plan.source)) {
                    ++report_.renamed;
                }
                break;
            case Outcome::Kind::failed:
                report_.failures.append({FileURL::fileName(plan.source).toString(), outcome.reason});
                break;
            case Outcome::Kind::skipped:
                ++report_.skipped;
                break;
        }
    }

    void finish() {
        fold(naming_.settle());
        // A job killed just before this one may let go of its files only after prepare()
        // swept: its temporary files go now, so none stays in a folder this job wrote.
        for (const QString& folder : volumeOf_.keys()) {
            AtomicFileWriter::removeAbandonedTemporaries(folder);
        }
        // Nothing is written any more: the volumes are let go before the report says so,
        // so that they can be unmounted or ejected the moment it arrives.
        volumeOf_.clear();
        volumes_.clear();
        for (const auto& [index, destination] : exported_) {
            report_.exported.append(destination);
        }
        {
            std::lock_guard lock(progressMutex_);
            if (onProgress_ && progress_.totalFiles > 0 &&
                progress_.completedFiles == progress_.totalFiles) {
                onProgress_(progress_);
            }
            report_.wasCancelled =
                token_.stop_requested() && progress_.completedFiles < progress_.totalFiles;
        }
        report_.duration = BootClock::now() - start_;
        recordUsageEvent(report_.copied, withPreset_);
        promise_.addResult(report_);
        promise_.finish();
    }

    const QList<CopyService::Plan> plans_;
    const QHash<QString, Rating> ratings_;
    const CopyService::ProgressCallback onProgress_;
    const std::stop_token token_;
    const BootClock::time_point start_;
    const qsizetype batchOpenFiles_;
    bool withPreset_ = false;
    // Plan indices by shot, in the order of each shot's first plan.
    std::vector<std::vector<qsizetype>> shots_;
    qsizetype width_ = 0;
    // Made by prepare() before any worker starts; the map is read-only afterwards.
    std::vector<std::unique_ptr<VolumeSync>> volumes_;
    QHash<QString, VolumeSync*> volumeOf_;
    // Used by the committing thread, and by the one that ends the job.
    BatchNaming naming_{[this](const QString& destination) -> VolumeSync& {
        return volumeOf(destination);
    }};
    QPromise<CopyService::Report> promise_;

    std::mutex mutex_;
    qsizetype next_ = 0;
    qsizetype running_ = 0;
    std::vector<StagedShot> waiting_;
    // The files held open by the staged files waiting for a batch, and by the batch being
    // named.
    qsizetype waitingOpenFiles_ = 0;
    qsizetype namingOpenFiles_ = 0;
    qint64 waitingBytes_ = 0;
    bool anyAwaitsName_ = false;
    bool committing_ = false;
    bool ended_ = false;

    std::mutex progressMutex_;
    CopyService::Progress progress_;

    // Touched only by the committing thread.
    CopyService::Report report_;
    std::map<qsizetype, QString> exported_;
};

}  // namespace

QFuture<CopyService::Report> CopyService::copy(const QList<Plan>& plans,
                                               const QString& destination,
                                               const QHash<QString, Rating>& ratings,
                                               ProgressCallback onProgress,
                                               std::stop_token token) const {
    auto job =
        std::make_shared<Job>(plans, destination, ratings, std::move(onProgress), std::move(token));
    return job->start();
}

}  // namespace sorvela
