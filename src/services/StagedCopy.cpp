#include "services/StagedCopy.h"

#include <cerrno>

#include "models/FileURL.h"
#include "platform/CurrentTask.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "services/ExportRendering.h"
#include "services/XMPService.h"

namespace sorvela::StagedCopy {

namespace {

// Ample for another job's shot to get its names; past it, the file that stands there is
// judged as it is.
constexpr std::chrono::seconds claimWait{10};
// Past this many suffixes something else is making names as fast as we try them.
constexpr int lastSuffix = 9999;

bool isRated(const std::optional<Rating>& rating) { return rating && rating->rawValue() >= 1; }

// The sidecar a copied RAW file takes along: the source's, with the shot's rating
// written in, or a new one for a rating alone. A source sidecar that cannot take the
// rating still travels as it is, and the problem is reported.
void stageSidecar(File& file, bool syncEach) {
    const CopyService::Plan& plan = *file.plan;
    if (!plan.sourceSidecar && !isRated(file.rating)) {
        return;
    }
    const QString destination = FileURL::sidecarURL(plan.destination);
    try {
        auto writer = std::make_unique<AtomicFileWriter>(destination);
        if (isRated(file.rating)) {
            const auto rated = XMPService::ratedContents(plan.sourceSidecar, *file.rating);
            if (const XMPError* failure = std::get_if<XMPError>(&rated)) {
                file.sidecarProblem = failure->localizedDescription();
                if (!plan.sourceSidecar) {
                    return;
                }
                FileOperations::copyInto(*plan.sourceSidecar, writer->descriptor());
            } else {
                writer->write(std::get<QByteArray>(rated));
            }
        } else {
            FileOperations::copyInto(*plan.sourceSidecar, writer->descriptor());
        }
        if (syncEach) {
            writer->syncData();
        }
        file.sidecar = std::move(writer);
    } catch (...) {
        file.sidecarProblem = describeError(std::current_exception());
    }
}

// A file that is already there: puts the source's sidecar beside it when none is there
// and writes the rating into the sidecar. The photo beside it is this one (planning
// compared every byte), so the sidecar there is its own.
void rateSidecarOfSkippedFile(const CopyService::Plan& plan, std::optional<Rating> rating) {
    if (!plan.isRaw) {
        return;
    }
    const QString sidecar = FileURL::sidecarURL(plan.destination);
    if (plan.sourceSidecar && !FileOperations::exists(sidecar)) {
        AtomicFileWriter writer(sidecar);
        FileOperations::copyInto(*plan.sourceSidecar, writer.descriptor());
        try {
            writer.commit(AtomicFileWriter::Naming::keepExisting);
        } catch (const FileSystemError& failure) {
            // Another job put this photo's sidecar there first.
            if (failure.code() != EEXIST) {
                throw;
            }
        }
    }
    if (isRated(rating)) {
        if (auto failure = XMPService::shared().setRating(*rating, sidecar)) {
            throw *failure;
        }
    }
}

// Whether the file at `path` is this plan's photo, every byte of it.
bool holdsThisPhoto(const QString& path, const CopyService::Plan& plan) {
    return FileOperations::haveEqualContents(plan.source, path, plan.size);
}

// Tries to give the shot's files `names`; false, with nothing published, when the
// sidecar name belongs to another photo.
bool publishAs(const QList<File*>& files, File* raw, const QStringList& names) {
    for (qsizetype i = 0; i < files.size(); ++i) {
        files[i]->data->retarget(names[i]);
    }
    AtomicFileWriter* sidecar = raw ? raw->sidecar.get() : nullptr;
    if (raw) {
        const QString rawName = names[files.indexOf(raw)];
        const QString sidecarName = FileURL::sidecarURL(rawName);
        bool taken = false;
        if (sidecar) {
            sidecar->retarget(sidecarName);
            try {
                sidecar->publish();
            } catch (const FileSystemError& failure) {
                if (failure.code() == EEXIST) {
                    taken = true;
                } else {
                    raw->sidecarProblem = failure.description();
                    raw->sidecar.reset();
                    sidecar = nullptr;
                }
            }
        } else {
            taken = FileOperations::exists(sidecarName);
        }
        if (taken) {
            // A job copying this very photo may be between its sidecar and its RAW file.
            AtomicFileWriter::waitWhileHeld(sidecarName, claimWait);
            if (!holdsThisPhoto(rawName, *raw->plan)) {
                return false;
            }
            raw->sidecar.reset();
            sidecar = nullptr;
            raw->ratesExistingSidecar = isRated(raw->rating);
        }
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        File& file = *files[i];
        try {
            file.data->publish();
            file.data->finish();
            file.destination = names[i];
        } catch (const FileSystemError& failure) {
            // Another job into this folder copied the same photo first.
            const bool alreadyThere = failure.code() == EEXIST && holdsThisPhoto(names[i], *file.plan);
            if (alreadyThere) {
                file.destination = names[i];
            } else {
                file.outcome = Outcome::failed(failure.description());
                if (&file == raw && sidecar) {
                    // It would stand beside another photo.
                    sidecar->withdraw();
                    raw->sidecar.reset();
                    sidecar = nullptr;
                }
            }
        }
        file.data.reset();
    }
    if (raw) {
        raw->sidecar.reset();
        if (raw->outcome.kind == Outcome::Kind::copied && raw->sidecarProblem) {
            raw->outcome = Outcome::failed(*raw->sidecarProblem);
        }
    }
    return true;
}

}  // namespace

File stage(qsizetype index, const CopyService::Plan& plan, std::optional<Rating> rating,
           bool syncEach) {
    File file;
    file.index = index;
    file.plan = &plan;
    file.rating = rating;
    file.destination = plan.destination;
    try {
        switch (plan.action) {
            case CopyService::Plan::Action::render: {
                // A rendering that has started runs to its end, whatever the job's
                // cancellation: it sees no stop token.
                CurrentTask::Scope detached{std::stop_token{}};
                file.outcome = Outcome::copied(ExportRendering::render(plan, rating));
                return file;
            }
            case CopyService::Plan::Action::skipExisting:
                rateSidecarOfSkippedFile(plan, rating);
                file.outcome = Outcome::skipped();
                return file;
            case CopyService::Plan::Action::copy: {
                auto writer = std::make_unique<AtomicFileWriter>(plan.destination);
                FileOperations::copyInto(plan.source, writer->descriptor());
                const auto size = FileOperations::sizeOf(writer->temporaryPath());
                if (!size || *size != plan.size) {
                    throw CopyService::CopyError::sizeMismatch();
                }
                if (syncEach) {
                    writer->syncData();
                }
                file.data = std::move(writer);
                file.outcome = Outcome::copied(plan.size);
                if (plan.isRaw) {
                    stageSidecar(file, syncEach);
                }
                return file;
            }
        }
    } catch (...) {
        file.outcome = Outcome::failed(describeError(std::current_exception()));
    }
    return file;
}

void confirmData(File& file) {
    if (!file.awaitsName()) {
        return;
    }
    try {
        file.data->syncData();
    } catch (...) {
        file.outcome = Outcome::failed(describeError(std::current_exception()));
        file.data.reset();
        file.sidecar.reset();
        return;
    }
    if (file.sidecar) {
        try {
            file.sidecar->syncData();
        } catch (...) {
            file.sidecarProblem = describeError(std::current_exception());
            file.sidecar.reset();
        }
    }
}

void publishShot(const QList<File*>& shot) {
    QList<File*> files;
    for (File* file : shot) {
        if (file->awaitsName()) {
            files.append(file);
        }
    }
    if (files.isEmpty()) {
        return;
    }
    // One sidecar per shot, even when it has two RAW files: the first that brings one.
    File* raw = nullptr;
    for (File* file : files) {
        if (file->plan->isRaw && (!raw || (!raw->sidecar && file->sidecar))) {
            raw = file;
        }
    }
    for (File* file : files) {
        if (file != raw) {
            file->sidecar.reset();
        }
    }
    QStringList planned;
    for (const File* file : files) {
        planned.append(file->plan->destination);
    }
    if (publishAs(files, raw, planned)) {
        return;
    }
    for (int n = 1; n <= lastSuffix; ++n) {
        QStringList names;
        bool free = true;
        for (const File* file : files) {
            const QString& source = file->plan->source;
            const QString extension = FileURL::pathExtension(source).toString();
            QString name = FileURL::baseName(source) + u'-' + QString::number(n);
            if (!extension.isEmpty()) {
                name += u'.' + extension;
            }
            names.append(FileURL::appending(FileURL::folder(file->plan->destination), name));
            free = free && !FileOperations::exists(names.constLast()) &&
                   (file != raw || !FileOperations::exists(FileURL::sidecarURL(names.constLast())));
        }
        if (free && names != planned && publishAs(files, raw, names)) {
            return;
        }
    }
    for (File* file : files) {
        file->outcome = Outcome::failed(
            FileSystemError::fromErrno("Couldn't move into place", file->plan->destination, EEXIST)
                .description());
        file->data.reset();
        file->sidecar.reset();
    }
}

void rateExistingSidecar(File& file) {
    if (!file.ratesExistingSidecar || file.outcome.kind != Outcome::Kind::copied) {
        return;
    }
    // The destination may have moved to a new suffix: the sidecar beside where it stands.
    const QString sidecar = FileURL::sidecarURL(file.destination);
    if (auto failure = XMPService::shared().setRating(*file.rating, sidecar)) {
        file.outcome = Outcome::failed(failure->localizedDescription());
    }
}

}  // namespace sorvela::StagedCopy
