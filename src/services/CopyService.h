#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

#include "models/ExportLook.h"
#include "models/ExportSettings.h"
#include "models/PhotoItem.h"
#include "models/Rating.h"
#include "platform/FileOperations.h"

namespace sorvela {

// Plans and performs the verified copy, or the rendered export, of chosen photos into a
// destination folder. Keeps nothing between calls: a job is a plan, a run and a report.
class CopyService {
public:
    // One output file of a job.
    struct Plan {
        enum class Action {
            // Render the source (with `preset`, when there is one) and write it with
            // `settings`.
            render,
            // Copy the bytes of the source.
            copy,
            // The destination already holds this file; nothing is done.
            skipExisting,
        };

        QString source;
        QString destination;
        // The source's size as the scan recorded it (0 when it got none).
        qint64 size = 0;
        Action action = Action::copy;
        // A plain copy of a RAW file.
        bool isRaw = false;
        // The source's sidecar when the file is RAW and the sidecar existed at planning.
        std::optional<QString> sourceSidecar;
        // Skips: the file found at the destination, as it stood when it was judged.
        std::optional<FileOperations::FileVersion> judged;
        // Render plans only: the look (none means the decoded image as decoded) and the
        // export settings.
        std::shared_ptr<const DevelopPreset> preset;
        ExportSettings settings;
    };

    // The request to export instead of copying.
    struct Export {
        // The preset and the photos' light adjustments; none exports the photos as
        // decoded.
        std::optional<ExportLook> look;
        ExportSettings settings;

        // What the copy sheet shows while the export runs.
        QString title() const;
    };

    // The planner's refusals, and the reason recorded for a copy of the wrong size.
    class CopyError : public std::runtime_error {
    public:
        enum class Kind { notEnoughSpace, destinationInsideSource, sizeMismatch };

        static CopyError notEnoughSpace(qint64 needed, qint64 available);
        static CopyError destinationInsideSource();
        static CopyError sizeMismatch();

        Kind kind() const { return kind_; }
        qint64 needed() const { return needed_; }
        qint64 available() const { return available_; }
        const QString& description() const { return description_; }

    private:
        CopyError(Kind kind, QString description, qint64 needed = 0, qint64 available = 0);
        Kind kind_;
        QString description_;
        qint64 needed_;
        qint64 available_;
    };

    // An export whose source gave no image.
    class ExportError : public std::runtime_error {
    public:
        static ExportError decodeFailed(const QString& fileName);
        // HEIC files need an HEVC encoder, a separate part of the HEIF library.
        static ExportError encoderMissing(const QString& fileName);
        const QString& description() const { return description_; }

    private:
        explicit ExportError(QString description);
        QString description_;
    };

    struct Progress {
        qint64 completedFiles = 0;
        qint64 totalFiles = 0;
        qint64 completedBytes = 0;
        qint64 totalBytes = 0;
        // The source file name of the plan that finished last.
        std::optional<QString> currentFile;

        bool operator==(const Progress&) const = default;
    };

    struct Report {
        struct Failure {
            QString fileName;
            QString reason;
            bool operator==(const Failure&) const = default;
        };

        QString destination;
        qint64 copied = 0;
        qint64 skipped = 0;
        qint64 renamed = 0;
        QList<Failure> failures;
        qint64 copiedBytes = 0;
        // Written exports in plan order.
        QList<QString> exported;
        std::chrono::nanoseconds duration{0};
        bool wasCancelled = false;

        bool operator==(const Report&) const = default;
    };

    // May be called from any thread, never concurrently with itself.
    using ProgressCallback = std::function<void(const Progress&)>;
    // Reads the bytes free for the user on the volume holding a folder; none when unknown.
    using CapacityReader = std::function<std::optional<qint64>(const QString& folder)>;

    CopyService();
    // Tests inject the capacity of the destination's volume.
    explicit CopyService(CapacityReader capacity);

    // Lays out the job: refuses a destination inside `sourceFolder`, creates the
    // destination and date folders, keeps one image per shot for exports, names every
    // output without collisions (skipping files that are already there, verified by
    // content), and checks free space. Runs on the shared executor; the future ends with
    // a CopyError or FileSystemError on failure, and with CancellationError soon after
    // `token` is stopped (between files, and while comparing one with what is there).
    QFuture<QList<Plan>> plan(const QList<PhotoItem>& items, const QString& destination,
                              const std::optional<QString>& sourceFolder, bool intoDateFolders,
                              const std::optional<Export>& exportRequest,
                              std::stop_token token = {}) const;
    // The same, on the calling thread; throws on failure.
    QList<Plan> planNow(const QList<PhotoItem>& items, const QString& destination,
                        const std::optional<QString>& sourceFolder, bool intoDateFolders,
                        const std::optional<Export>& exportRequest,
                        std::stop_token token = {}) const;

    // Runs the plans three at a time (two when any renders), reports progress once
    // before any work and after every file (the last one only once every file is on the
    // device), and returns the report. Stopping `token`
    // starts no further file; files in flight finish. Never fails. Before the first
    // file, and again at the end, removes the temporary files that killed jobs left in
    // the folders it writes into.
    //
    // A file counts as copied only once its data and its name are on the device; to get
    // there with a few syncs of the volume rather than two per file, copies are named a
    // batch at a time.
    QFuture<Report> copy(const QList<Plan>& plans, const QString& destination,
                         const QHash<QString, Rating>& ratings, ProgressCallback onProgress,
                         std::stop_token token = {}) const;

private:
    CapacityReader capacity_;
};

// The description of an error thrown by the copy, export and share services and the file
// operations under them.
QString describeError(std::exception_ptr error);

}  // namespace sorvela
