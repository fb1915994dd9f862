#pragma once

// The copy job's handling of one file, in two halves: staging (the bytes go into a
// checked temporary file) and publishing (the files of one shot get their names). Between
// the two, the job makes a whole batch of temporary files durable with one sync of the
// volume. Private to CopyService.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "models/Rating.h"
#include "platform/AtomicFileWriter.h"
#include "services/CopyService.h"

namespace sorvela::StagedCopy {

struct Outcome {
    enum class Kind { copied, failed, skipped };
    Kind kind = Kind::failed;
    qint64 bytes = 0;
    QString reason;

    static Outcome copied(qint64 bytes) { return {Kind::copied, bytes, {}}; }
    static Outcome failed(QString reason) { return {Kind::failed, 0, std::move(reason)}; }
    static Outcome skipped() { return {Kind::skipped, 0, {}}; }
};

// One plan between its worker and its batch.
struct File {
    qsizetype index = 0;
    const CopyService::Plan* plan = nullptr;
    std::optional<Rating> rating;
    // Where the file stands: the plan's destination, or the suffixed name its shot moved to.
    QString destination;
    // Final for renders, skips and failures; for a staged copy, what it becomes once it
    // has its name.
    Outcome outcome;
    // A staged copy: its temporary file, of the source's size.
    std::unique_ptr<AtomicFileWriter> data;
    // The sidecar that goes with a staged RAW copy, rating included.
    std::unique_ptr<AtomicFileWriter> sidecar;
    // Why the sidecar could not be made or rated; the file is still copied.
    std::optional<QString> sidecarProblem;
    // The sidecar at the destination turned out to be this photo's own: it gets the
    // rating once the names are on the device.
    bool ratesExistingSidecar = false;
    // The sidecar at the destination is this photo's own, but its drive never kept it: the
    // staged one takes its place.
    bool replacesSidecarThere = false;
    // The failures its volume had reported before the file's first write (VolumeSync).
    quint64 volumeFailuresBefore = 0;

    bool awaitsName() const { return data != nullptr; }
    // The files it holds open until it is named.
    qsizetype openFiles() const {
        return qsizetype(data != nullptr) + qsizetype(sidecar != nullptr);
    }
};

// The staged files of one shot: the files of one photo bound for one folder.
using Shot = std::vector<File>;

// Carries a plan up to the point where its copy waits for a name; renders and skips are
// done in full. `syncEach` flushes the temporary files one by one, for volumes whose own
// sync does not reach the device.
File stage(qsizetype index, const CopyService::Plan& plan, std::optional<Rating> rating,
           bool syncEach);

// Flushes a staged copy's data, and its sidecar's, through their own descriptors, which
// were open while they were written and so hear of any failure to store them. A failed
// copy is failed with the system's reason and its temporary files are removed; a failed
// sidecar is dropped and reported.
void confirmData(File& file);

// Reads a staged copy, and its sidecar, back from the device once their data is durable,
// and fails a copy the device did not keep as written, removing its temporary files; a
// sidecar it did not keep is dropped and reported.
void checkOnDevice(File& file);

// Gives the staged files of one shot their names, holding the folder against other jobs
// meanwhile. A RAW file claims the shot's base name: when another shot's RAW file or
// sidecar already has it, the whole shot moves on to the next free suffix, so the files
// of one shot keep one base name and no photo's rating goes into another's sidecar. The
// data must be durable already.
void publishShot(const QList<File*>& shot);

// After the names are durable: rates sidecars that were found to be the shot's own.
void rateExistingSidecar(File& file);

}  // namespace sorvela::StagedCopy
