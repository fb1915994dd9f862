// The running half of CopyService: a job that carries out plans a few at a time.

#include "services/CopyService.h"

#include <QPromise>

#include <cerrno>
#include <deque>
#include <map>
#include <mutex>

#include "models/FileURL.h"
#include "platform/AtomicFileWriter.h"
#include "platform/BootClock.h"
#include "platform/CancellationError.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "services/Analytics.h"
#include "services/ExportRendering.h"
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

struct Outcome {
    enum class Kind { copied, failed, skipped };
    Kind kind = Kind::failed;
    qint64 bytes = 0;
    QString reason;

    static Outcome copied(qint64 bytes) { return {Kind::copied, bytes, {}}; }
    static Outcome failed(QString reason) { return {Kind::failed, 0, std::move(reason)}; }
    static Outcome skipped() { return {Kind::skipped, 0, {}}; }
};

// Copies through a temporary file of our own, checks its size and only then gives the
// file its name, which it never takes from a file that appeared there meanwhile. When
// that file is this photo, byte for byte (another job into the same folder copied it
// first), the copy is there and the plan has done its work.
Outcome copyFile(const CopyService::Plan& plan) {
    try {
        AtomicFileWriter writer(plan.destination);
        FileOperations::copyInto(plan.source, writer.descriptor());
        const auto size = FileOperations::sizeOf(writer.temporaryPath());
        if (!size || *size != plan.size) {
            throw CopyService::CopyError::sizeMismatch();
        }
        writer.commit(AtomicFileWriter::Naming::keepExisting);
    } catch (const FileSystemError& failure) {
        if (failure.code() != EEXIST ||
            !FileOperations::haveEqualContents(plan.source, plan.destination, plan.size)) {
            return Outcome::failed(failure.description());
        }
    } catch (...) {
        return Outcome::failed(describeError(std::current_exception()));
    }
    return Outcome::copied(plan.size);
}

// Puts the source's sidecar beside a copied RAW file when none is there yet, and writes
// the shot's rating into it. An existing sidecar at the destination is never replaced.
void copySidecar(const CopyService::Plan& plan, std::optional<Rating> rating) {
    if (!plan.isRaw) {
        return;
    }
    const QString sidecar = FileURL::sidecarURL(plan.destination);
    if (plan.sourceSidecar && !FileOperations::exists(sidecar)) {
        AtomicFileWriter writer(sidecar);
        FileOperations::copyInto(*plan.sourceSidecar, writer.descriptor());
        writer.commit(AtomicFileWriter::Naming::keepExisting);
    }
    if (rating && rating->rawValue() >= 1) {
        if (auto failure = XMPService::shared().setRating(*rating, sidecar)) {
            throw *failure;
        }
    }
}

// Sent only while the user allows usage statistics and the client has been started;
// the switch checks both.
void recordUsageEvent(qint64 copied, bool withPreset) {
    Analytics::send(Analytics::photosCopied,
                    {{QStringLiteral("count"), copied}, {QStringLiteral("with_preset"), withPreset}});
}

Outcome perform(const CopyService::Plan& plan, std::optional<Rating> rating) {
    if (CurrentTask::isCancelled()) {
        return Outcome::failed(Texts::localized("Cancelled"));
    }
    switch (plan.action) {
        case CopyService::Plan::Action::render:
            try {
                // A rendering that has started runs to its end, whatever the job's
                // cancellation: it sees no stop token.
                CurrentTask::Scope detached{std::stop_token{}};
                return Outcome::copied(ExportRendering::render(plan, rating));
            } catch (...) {
                return Outcome::failed(describeError(std::current_exception()));
            }
        case CopyService::Plan::Action::copy: {
            Outcome outcome = copyFile(plan);
            if (outcome.kind != Outcome::Kind::copied) {
                return outcome;
            }
            try {
                copySidecar(plan, rating);
            } catch (...) {
                return Outcome::failed(describeError(std::current_exception()));
            }
            return outcome;
        }
        case CopyService::Plan::Action::skipExisting:
            try {
                copySidecar(plan, rating);
            } catch (...) {
                return Outcome::failed(describeError(std::current_exception()));
            }
            return Outcome::skipped();
    }
    return Outcome::failed(Texts::localized("An unknown error occurred."));
}

// One running job. Workers run on the shared executor; results are folded one at a time
// by whichever worker finds nobody folding, so that the report and the progress
// callback are only ever touched by one thread at a time, in the order of finishing.
class Job : public std::enable_shared_from_this<Job> {
public:
    Job(QList<CopyService::Plan> plans, const QString& destination,
        QHash<QString, Rating> ratings, CopyService::ProgressCallback onProgress,
        std::stop_token token)
        : plans_(std::move(plans)),
          ratings_(std::move(ratings)),
          onProgress_(std::move(onProgress)),
          token_(std::move(token)),
          start_(BootClock::now()) {
        report_.destination = destination;
        progress_.totalFiles = plans_.size();
        for (const auto& plan : plans_) {
            progress_.totalBytes += plan.size;
        }
        bool anyRender = false;
        for (const auto& plan : plans_) {
            anyRender = anyRender || plan.action == CopyService::Plan::Action::render;
        }
        withPreset_ = anyRender;
        width_ = std::min<qsizetype>(anyRender ? 2 : 3, plans_.size());
        promise_.start();
    }

    QFuture<CopyService::Report> start() {
        auto future = promise_.future();
        if (onProgress_) {
            onProgress_(progress_);
        }
        bool finished = false;
        {
            std::lock_guard lock(mutex_);
            for (qsizetype i = 0; i < width_; ++i) {
                startNextLocked();
            }
            finished = running_ == 0;
        }
        if (finished) {
            finish();
        }
        return future;
    }

private:
    void startNextLocked() {
        if (next_ >= plans_.size() || token_.stop_requested()) {
            return;
        }
        const qsizetype index = next_++;
        ++running_;
        const CopyService::Plan& plan = plans_[index];
        const auto rating = ratings_.constFind(FileURL::sidecarURL(plan.source));
        const std::optional<Rating> planRating =
            rating == ratings_.constEnd() ? std::nullopt : std::optional<Rating>(*rating);
        TaskExecutor::shared().post(
            TaskPriority::userInitiated,
            [self = shared_from_this(), index, planRating] {
                self->deliver(index, perform(self->plans_[index], planRating));
            },
            token_);
    }

    void deliver(qsizetype index, Outcome outcome) {
        {
            std::lock_guard lock(mutex_);
            pending_.emplace_back(index, std::move(outcome));
            if (folding_) {
                return;
            }
            folding_ = true;
        }
        for (;;) {
            std::pair<qsizetype, Outcome> result;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty()) {
                    folding_ = false;
                    if (running_ > 0) {
                        return;
                    }
                    break;
                }
                result = std::move(pending_.front());
                pending_.pop_front();
            }
            fold(result.first, result.second);
            std::lock_guard lock(mutex_);
            --running_;
            startNextLocked();
        }
        finish();
    }

    void fold(qsizetype index, const Outcome& outcome) {
        const CopyService::Plan& plan = plans_[index];
        const QString sourceName = FileURL::fileName(plan.source).toString();
        switch (outcome.kind) {
            case Outcome::Kind::copied:
                ++report_.copied;
                report_.copiedBytes += outcome.bytes;
                if (plan.action == CopyService::Plan::Action::render) {
                    exported_.emplace(index, plan.destination);
                }
                if (FileURL::baseName(plan.destination) != FileURL::baseName(plan.source)) {
                    ++report_.renamed;
                }
                break;
            case Outcome::Kind::failed:
                report_.failures.append({sourceName, outcome.reason});
                break;
            case Outcome::Kind::skipped:
                ++report_.skipped;
                break;
        }
        ++progress_.completedFiles;
        progress_.completedBytes += plan.size;
        progress_.currentFile = sourceName;
        if (onProgress_) {
            onProgress_(progress_);
        }
    }

    void finish() {
        for (const auto& [index, destination] : exported_) {
            report_.exported.append(destination);
        }
        report_.wasCancelled =
            token_.stop_requested() && progress_.completedFiles < progress_.totalFiles;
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
    bool withPreset_ = false;
    qsizetype width_ = 0;
    QPromise<CopyService::Report> promise_;

    std::mutex mutex_;
    qsizetype next_ = 0;
    qsizetype running_ = 0;
    bool folding_ = false;
    std::deque<std::pair<qsizetype, Outcome>> pending_;

    // Touched only by the folding thread.
    CopyService::Report report_;
    CopyService::Progress progress_;
    std::map<qsizetype, QString> exported_;
};

}  // namespace

QFuture<CopyService::Report> CopyService::copy(const QList<Plan>& plans,
                                               const QString& destination,
                                               const QHash<QString, Rating>& ratings,
                                               ProgressCallback onProgress,
                                               std::stop_token token) const {
    auto job = std::make_shared<Job>(plans, destination, ratings, std::move(onProgress),
                                     std::move(token));
    return job->start();
}

}  // namespace sorvela
