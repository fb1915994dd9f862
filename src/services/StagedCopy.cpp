#include "services/StagedCopy.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

#include "models/FileURL.h"
#include "platform/CurrentTask.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "platform/FolderLock.h"
#include "services/ExportRendering.h"
#include "services/ShotOwnership.h"
#include "services/XMPService.h"

namespace sorvela::StagedCopy {

namespace {

// Past this many suffixes something else is making names as fast as we try them.
constexpr int lastSuffix = 9999;

bool isRated(const std::optional<Rating>& rating) {
    return rating && rating->rawValue() >= 1;
}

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
                writer->copyFrom(*plan.sourceSidecar);
            } else {
                writer->write(std::get<QByteArray>(rated));
            }
        } else {
            writer->copyFrom(*plan.sourceSidecar);
        }
        if (syncEach) {
            writer->syncData();
        }
        file.sidecar = std::move(writer);
    } catch (...) {
        file.sidecarProblem = describeError(std::current_exception());
    }
}

// Something that is no ordinary file under the sidecar's name at the destination (a named
// pipe, a device, a folder) can take no sidecar, and cannot be judged: the shot fails. It
// is named as the file that could not be saved, for the card's sidecar has the same name
// and "read" would point at that.
void refuseSidecarThatIsNoFile(const QString& sidecar) {
    struct stat facts {};
    if (::stat(QFile::encodeName(sidecar).constData(), &facts) == 0 && !S_ISREG(facts.st_mode)) {
        throw FileSystemError::fromErrno(
            "Couldn't save", sidecar,
            S_ISDIR(facts.st_mode) ? EISDIR : FileSystemError::notAFile);
    }
}

// A file that planning found already there: puts the source's sidecar beside it when none
// is there and writes the rating into the sidecar. The photo beside it is this one
// (planning compared every byte, as its drive gave them), so the sidecar there is its own,
// unless another shot's RAW file has come to stand under the same base name since: then
// the sidecar is left alone.
//
// Planning may have been a while ago: false, with nothing done, when the file has gone
// since, or is no longer this photo. A stat tells whether it is the very file planning
// judged, unwritten since; one written again or put there anew, even of the same size, is
// judged again as planning did, from its drive.
//
// A sidecar another program put there reads whole from memory even when its drive never
// kept it, and is lost with the memory: the source's, read back, takes its place, or,
// with none to take it, the shot fails rather than count as there without its sidecar.
bool completeFileAlreadyThere(const CopyService::Plan& plan, std::optional<Rating> rating) {
    const auto stillThere = [&plan] {
        const auto now = FileOperations::versionOf(plan.destination);
        if (!now || now->size != plan.size) {
            return false;
        }
        return now == plan.judged ||
               FileOperations::isCopyOnDevice(plan.source, plan.destination, plan.size);
    };
    if (!plan.isRaw) {
        return stillThere();
    }
    const QString sidecar = FileURL::sidecarURL(plan.destination);
    // No other job names a shot in this folder until the sidecar is there.
    const FolderLock lock(FileURL::folder(plan.destination));
    if (!stillThere()) {
        return false;
    }
    if (ShotOwnership::anotherShotsRawBeside(plan.destination, plan.source)) {
        throw FileSystemError::fromErrno("Couldn't save", sidecar, EEXIST);
    }
    const bool there = FileOperations::exists(sidecar);
    refuseSidecarThatIsNoFile(sidecar);
    const bool kept = !there || FileOperations::isKeptOnDevice(sidecar);
    if (!kept && !plan.sourceSidecar) {
        throw FileSystemError::notKept(sidecar);
    }
    if (plan.sourceSidecar && (!there || !kept)) {
        AtomicFileWriter writer(sidecar);
        writer.copyFrom(*plan.sourceSidecar);
        writer.syncData();
        writer.checkOnDevice();
        try {
            writer.commit(kept ? AtomicFileWriter::Naming::keepExisting
                               : AtomicFileWriter::Naming::replace);
        } catch (const FileSystemError& failure) {
            // A program that takes no lock put this photo's sidecar there first.
            if (failure.code() != EEXIST) {
                throw;
            }
        }
    }
    if (isRated(rating)) {
        if (auto failure = XMPService::shared().setRating(*rating, sidecar,
                                                          XMPService::WriteCheck::readBack)) {
            throw *failure;
        }
    }
    return true;
}

// Whether the file at `path` is this plan's photo, every byte of it, as its drive gives it
// back.
bool holdsThisPhoto(const QString& path, const CopyService::Plan& plan) {
    return FileOperations::isCopyOnDevice(plan.source, path, plan.size);
}

// Whether the RAW file of a shot may take `name`: no other shot's RAW file stands under
// its base name, and the sidecar there, if any, is this shot's own (beside this very
// photo, or left alone by a job killed before it named the RAW file, or put there by
// another program). Such a sidecar is kept and gets the rating, and the staged one is
// dropped, when its drive gives it back; when it doesn't, the staged one takes its place,
// and without one the shot fails. Throws FileSystemError when a file it must look at
// cannot be read.
bool mayTake(File& raw, const QString& name) {
    const CopyService::Plan& plan = *raw.plan;
    if (ShotOwnership::anotherShotsRawBeside(name, plan.source)) {
        return false;
    }
    const QString sidecar = FileURL::sidecarURL(name);
    if (!FileOperations::exists(sidecar)) {
        return true;
    }
    refuseSidecarThatIsNoFile(sidecar);
    if (!FileOperations::haveEqualContentsOrThrow(plan.source, name, plan.size) &&
        !ShotOwnership::isCopyOfSidecar(sidecar, plan.sourceSidecar)) {
        return false;
    }
    if (!FileOperations::isKeptOnDevice(sidecar)) {
        raw.replacesSidecarThere = true;
        if (!raw.sidecar && !raw.sidecarProblem) {
            raw.sidecarProblem = FileSystemError::notKept(sidecar).description();
        }
        return true;
    }
    raw.sidecar.reset();
    raw.ratesExistingSidecar = isRated(raw.rating);
    return true;
}

// Names the sidecar of a RAW file that now stands under `name`.
void publishSidecar(File& raw, const QString& name) {
    if (!raw.sidecar) {
        return;
    }
    raw.sidecar->retarget(FileURL::sidecarURL(name));
    try {
        raw.sidecar->publish(raw.replacesSidecarThere ? AtomicFileWriter::Naming::replace
                                                      : AtomicFileWriter::Naming::keepExisting);
    } catch (const FileSystemError& failure) {
        if (failure.code() == EEXIST) {
            // Put there since we looked, by a program that takes no lock, beside this
            // very photo: it is this photo's.
            raw.ratesExistingSidecar = isRated(raw.rating);
        } else {
            raw.sidecarProblem = failure.description();
        }
    }
    raw.sidecar.reset();
}

// Tries to give the shot's files `names`; false, with nothing published, when the RAW
// file may not take its name. The RAW file is named before its sidecar: a job killed in
// between leaves a whole photo without its sidecar, which the next job finds already
// there and completes, rather than a sidecar without its photo.
bool publishAs(const QList<File*>& files, File* raw, const QStringList& names) {
    for (qsizetype i = 0; i < files.size(); ++i) {
        files[i]->data->retarget(names[i]);
    }
    if (raw && !mayTake(*raw, names[files.indexOf(raw)])) {
        return false;
    }
    QList<qsizetype> order;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files[i] == raw) {
            order.prepend(i);
        } else {
            order.append(i);
        }
    }
    for (const qsizetype i : order) {
        File& file = *files[i];
        try {
            file.data->publish();
            file.data->finish();
            file.destination = names[i];
        } catch (const FileSystemError& failure) {
            // Another job into this folder copied the same photo first.
            const bool alreadyThere =
                failure.code() == EEXIST && holdsThisPhoto(names[i], *file.plan);
            if (alreadyThere) {
                file.destination = names[i];
            } else {
                file.outcome = Outcome::failed(failure.description());
            }
        }
        file.data.reset();
        if (&file == raw) {
            if (file.outcome.kind == Outcome::Kind::copied) {
                publishSidecar(file, names[i]);
            }
            // A sidecar whose photo did not get its name would stand beside another.
            file.sidecar.reset();
        }
    }
    if (raw && raw->outcome.kind == Outcome::Kind::copied && raw->sidecarProblem) {
        raw->outcome = Outcome::failed(*raw->sidecarProblem);
    }
    return true;
}

// Gives the shot's staged files their planned names, or the first suffix free for all of
// them; false when none was free. The folder is locked.
bool publishUnderSomeName(const QList<File*>& files) {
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
        return true;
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
            return true;
        }
    }
    return false;
}

// Fails a staged file that gets no name, and removes its temporary files.
void failUnnamed(File& file, const QString& reason) {
    file.outcome = Outcome::failed(reason);
    file.data.reset();
    file.sidecar.reset();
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
                if (completeFileAlreadyThere(plan, rating)) {
                    file.outcome = Outcome::skipped();
                    return file;
                }
                // Gone since planning: copied like any file that is not there. Another
                // file standing there now fails the copy's naming, as any file put under
                // a copy's name after planning does.
                [[fallthrough]];
            case CopyService::Plan::Action::copy: {
                auto writer = std::make_unique<AtomicFileWriter>(plan.destination);
                writer->copyFrom(plan.source);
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

namespace {

// Takes the file's data, then its sidecar, through `step`: when the data fails, the file
// fails; when only the sidecar does, the photo goes on without it and the reason is kept.
void stepWriters(File& file, void (AtomicFileWriter::*step)()) {
    if (!file.awaitsName()) {
        return;
    }
    try {
        (*file.data.*step)();
    } catch (...) {
        file.outcome = Outcome::failed(describeError(std::current_exception()));
        file.data.reset();
        file.sidecar.reset();
        return;
    }
    if (file.sidecar) {
        try {
            (*file.sidecar.*step)();
        } catch (...) {
            file.sidecarProblem = describeError(std::current_exception());
            file.sidecar.reset();
        }
    }
}

}  // namespace

void confirmData(File& file) {
    stepWriters(file, &AtomicFileWriter::syncData);
}

void checkOnDevice(File& file) {
    stepWriters(file, &AtomicFileWriter::checkOnDevice);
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
    try {
        // Deciding whether a name is free and taking it is one step for every job naming
        // shots in this folder, here or in another instance.
        const FolderLock lock(FileURL::folder(files.first()->plan->destination));
        if (publishUnderSomeName(files)) {
            return;
        }
        for (File* file : files) {
            failUnnamed(*file, FileSystemError::fromErrno("Couldn't move into place",
                                                          file->plan->destination, EEXIST)
                                   .description());
        }
    } catch (const FileSystemError& failure) {
        // The lock could not be taken, or a file already there could not be read: rather
        // than name the shot unlocked or on a guess, it fails, unnamed, with the reason.
        for (File* file : files) {
            failUnnamed(*file, failure.description());
        }
    }
}

void rateExistingSidecar(File& file) {
    if (!file.ratesExistingSidecar || file.outcome.kind != Outcome::Kind::copied) {
        return;
    }
    // The destination may have moved to a new suffix: the sidecar beside where it stands.
    const QString sidecar = FileURL::sidecarURL(file.destination);
    if (auto failure = XMPService::shared().setRating(*file.rating, sidecar,
                                                      XMPService::WriteCheck::readBack)) {
        file.outcome = Outcome::failed(failure->localizedDescription());
    }
}

}  // namespace sorvela::StagedCopy
