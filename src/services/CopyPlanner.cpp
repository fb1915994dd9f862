// The planning half of CopyService: from chosen photos to one plan per output file.

#include <QDate>
#include <QSet>

#include <cmath>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/CancellationError.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "services/CopyService.h"
#include "services/ShotOwnership.h"

namespace sorvela {

CopyService::CopyError::CopyError(Kind kind, QString description, qint64 needed,
                                  qint64 available)
    : std::runtime_error(description.toStdString()),
      kind_(kind),
      description_(std::move(description)),
      needed_(needed),
      available_(available) {}

CopyService::CopyError CopyService::CopyError::notEnoughSpace(qint64 needed, qint64 available) {
    return CopyError(Kind::notEnoughSpace,
                     Texts::format(Texts::localized("Not enough space: %@ needed, %@ available."),
                                   {Texts::byteCount(needed), Texts::byteCount(available)}),
                     needed, available);
}

CopyService::CopyError CopyService::CopyError::destinationInsideSource() {
    return CopyError(Kind::destinationInsideSource,
                     Texts::localized("Choose a destination outside the folder you're copying from."));
}

CopyService::CopyError CopyService::CopyError::sizeMismatch() {
    return CopyError(Kind::sizeMismatch,
                     Texts::localized("The copy's size doesn't match the original."));
}

CopyService::CopyService() : CopyService(CapacityReader(FileOperations::availableCapacity)) {}

CopyService::CopyService(CapacityReader capacity) : capacity_(std::move(capacity)) {}

namespace {

QString extensionFor(ExportSettings::Format format) {
    switch (format) {
        case ExportSettings::Format::jpeg:
            return QStringLiteral("jpg");
        case ExportSettings::Format::heif:
            return QStringLiteral("heic");
        case ExportSettings::Format::png:
            return QStringLiteral("png");
    }
    return {};
}

QString titleFor(ExportSettings::Format format) {
    switch (format) {
        case ExportSettings::Format::jpeg:
            return QStringLiteral("JPEG");
        case ExportSettings::Format::heif:
            return QStringLiteral("HEIF");
        case ExportSettings::Format::png:
            return QStringLiteral("PNG");
    }
    return {};
}

QString lowerExtension(const QString& path) {
    return FileURL::pathExtension(path).toString().toLower();
}

bool isRawFile(const QString& path) {
    return MediaKinds::rawExtensions().contains(lowerExtension(path));
}

// One image per shot: stills only, a RAW file wins over the JPEG or HEIF file of its
// shot wherever it stands, and the shot keeps the place of its first file.
QList<PhotoItem> oneImagePerShot(const QList<PhotoItem>& items) {
    QList<QString> order;
    QHash<QString, PhotoItem> kept;
    for (const PhotoItem& item : items) {
        const QString extension = lowerExtension(item.url);
        if (!MediaKinds::rawExtensions().contains(extension) &&
            !MediaKinds::jpegExtensions().contains(extension) &&
            !MediaKinds::heifExtensions().contains(extension)) {
            continue;
        }
        const QString key = FileURL::sidecarURL(item.url);
        const auto existing = kept.find(key);
        if (existing == kept.end()) {
            order.append(key);
            kept.insert(key, item);
        } else if (!isRawFile(existing->url) && isRawFile(item.url)) {
            *existing = item;
        }
    }
    QList<PhotoItem> result;
    result.reserve(order.size());
    for (const QString& key : order) {
        result.append(kept.value(key));
    }
    return result;
}

QString dateFolderName(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) {
        return QStringLiteral("Undated");
    }
    const QDate day = date->toLocalTime().date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString candidate(const QString& folder, const QString& base, const QString& extension, int n) {
    const QString name = n == 0 ? base : base + u'-' + QString::number(n);
    return FileURL::appending(folder, extension.isEmpty() ? name : name + u'.' + extension);
}

// The names given out in one call. A RAW copy's sidecar name is held for the shot it was
// given to, so that two different shots of one base name (a camera's IMG_1234.CR3 and a
// phone's IMG_1234.DNG) never share one sidecar at the destination. JPEG and HEIF copies
// get no sidecar, so they neither hold nor avoid one.
struct Reservations {
    QSet<QString> paths;
    QHash<QString, QString> sidecarShots;

    bool sidecarTakenByAnother(const QString& destination, const QString& shot) const {
        const auto holder = sidecarShots.constFind(FileURL::sidecarURL(destination).toLower());
        return holder != sidecarShots.constEnd() && *holder != shot;
    }
    void reserve(const QString& destination, const QString& shot, bool raw) {
        paths.insert(destination.toLower());
        if (raw) {
            sidecarShots.insert(FileURL::sidecarURL(destination).toLower(), shot);
        }
    }
};

struct Resolution {
    QString destination;
    CopyService::Plan::Action action = CopyService::Plan::Action::copy;
    // A file already there: as it stood before its bytes were compared.
    std::optional<FileOperations::FileVersion> judged;
};

// The sidecar a RAW file brings from its source, when it has one.
std::optional<QString> sourceSidecarOf(const PhotoItem& item) {
    const QString sidecar = FileURL::sidecarURL(item.url);
    if (MediaKinds::ofPath(item.url) != MediaKind::raw || !FileOperations::exists(sidecar)) {
        return std::nullopt;
    }
    return sidecar;
}

// The questions of ShotOwnership, where a file that cannot be read leaves the name to the
// shot: naming asks again under the folder's lock and fails the shot with the reason if
// the file still cannot be read, rather than the plan moving it on a guess.
bool anotherShotsRawBeside(const QString& path, const QString& source,
                           const std::stop_token& token) {
    try {
        return ShotOwnership::anotherShotsRawBeside(path, source, token);
    } catch (const FileSystemError&) {
        return false;
    }
}

bool isCopyOfSidecar(const QString& sidecar, const std::optional<QString>& sourceSidecar,
                     const std::stop_token& token) {
    try {
        return ShotOwnership::isCopyOfSidecar(sidecar, sourceSidecar, token);
    } catch (const FileSystemError&) {
        return true;
    }
}

// The name a plain copy takes with suffix `n`, when it can take it. A file already there
// counts as this photo only when all its bytes are this photo's, as the drive gives them
// back rather than as memory holds them: a camera that writes fixed-size RAW files, a
// second card that repeats the numbering, an earlier copy damaged in the middle, or one a
// drive smaller than it claims never kept, must never pass as the copy.
//
// A RAW copy also avoids a base name under which another shot's RAW file or sidecar
// already stands (an earlier job's copy of another camera's IMG_1234), even when it would
// bring no sidecar itself: the two would become one shot, and a rating given to either
// would be written into the other's sidecar. A sidecar standing alone that holds exactly
// this shot's source sidecar is this shot's own, left by a job killed before it named the
// RAW file.
std::optional<Resolution> resolveAt(const PhotoItem& item, const QString& folder,
                                    const Reservations& reserved, int n,
                                    const std::stop_token& token) {
    const QString path = candidate(folder, FileURL::baseName(item.url),
                                   FileURL::pathExtension(item.url).toString(), n);
    const bool raw = MediaKinds::ofPath(item.url) == MediaKind::raw;
    if (reserved.paths.contains(path.toLower()) ||
        (raw && reserved.sidecarTakenByAnother(path, FileURL::sidecarURL(item.url)))) {
        return std::nullopt;
    }
    if (raw && anotherShotsRawBeside(path, item.url, token)) {
        return std::nullopt;
    }
    if (!FileOperations::exists(path)) {
        const QString sidecar = FileURL::sidecarURL(path);
        if (raw && FileOperations::exists(sidecar) &&
            !isCopyOfSidecar(sidecar, sourceSidecarOf(item), token)) {
            return std::nullopt;
        }
        return Resolution{path, CopyService::Plan::Action::copy, std::nullopt};
    }
    const auto found = FileOperations::versionOf(path);
    if (found && found->size == item.fileSize &&
        FileOperations::isCopyOnDevice(item.url, path, found->size, token)) {
        return Resolution{path, CopyService::Plan::Action::skipExisting, found};
    }
    return std::nullopt;
}

// Names for the files of one shot that keep one base name: the first suffix that every
// one of them can take. A file that is already there under a suffix tried on the way stays
// where it is, though: it is skipped rather than copied again beside it, and the files of
// its shot that cannot join it there (their names are taken by other photos) are named on
// their own. So are files whose names differ from another's only in letter case, which
// cannot share a suffix.
QHash<qsizetype, Resolution> resolveShot(const QList<PhotoItem>& items,
                                         const QList<qsizetype>& shot, const QString& folder,
                                         Reservations& reserved, const std::stop_token& token) {
    QList<qsizetype> together;
    QList<qsizetype> alone;
    QSet<QString> names;
    for (const qsizetype index : shot) {
        const QString name = FileURL::fileName(items[index].url).toString().toLower();
        (names.contains(name) ? alone : together).append(index);
        names.insert(name);
    }
    QHash<qsizetype, Resolution> resolved;
    for (int n = 0; !together.isEmpty(); ++n) {
        QHash<qsizetype, Resolution> fitting;
        bool anyAlreadyThere = false;
        for (const qsizetype index : together) {
            if (const auto resolution = resolveAt(items[index], folder, reserved, n, token)) {
                fitting.insert(index, *resolution);
                anyAlreadyThere = anyAlreadyThere ||
                                  resolution->action == CopyService::Plan::Action::skipExisting;
            }
        }
        if (fitting.size() < together.size() && !anyAlreadyThere) {
            continue;
        }
        for (const qsizetype index : together) {
            if (!fitting.contains(index)) {
                alone.append(index);
                continue;
            }
            const PhotoItem& item = items[index];
            reserved.reserve(fitting[index].destination, FileURL::sidecarURL(item.url),
                             MediaKinds::ofPath(item.url) == MediaKind::raw);
            resolved.insert(index, fitting[index]);
        }
        break;
    }
    for (const qsizetype index : alone) {
        const PhotoItem& item = items[index];
        for (int n = 0;; ++n) {
            if (const auto resolution = resolveAt(item, folder, reserved, n, token)) {
                reserved.reserve(resolution->destination, FileURL::sidecarURL(item.url),
                                 MediaKinds::ofPath(item.url) == MediaKind::raw);
                resolved.insert(index, *resolution);
                break;
            }
        }
    }
    return resolved;
}

// Exports never reuse or skip an existing file.
QString resolveExportDestination(const PhotoItem& item, const QString& folder,
                                 const QString& extension, Reservations& reserved) {
    const QString base = FileURL::baseName(item.url);
    for (int n = 0;; ++n) {
        const QString path = candidate(folder, base, extension, n);
        if (reserved.paths.contains(path.toLower()) || FileOperations::exists(path)) {
            continue;
        }
        reserved.paths.insert(path.toLower());
        return path;
    }
}

// Refuses to write into the folder being copied from: a job into it would find every
// photo already there and write the card's sidecars on the card itself. Its path may say
// otherwise: a link to the card or to a folder on it, another mount of either, an overlay
// over either or a disk image stored in either and mounted, is judged as the folder it
// leads to.
void refuseInsideSource(const QString& folder, const std::optional<QString>& source) {
    if (source && (FileURL::isContained(folder, *source) ||
                   FileOperations::liesWithinFolder(folder, *source))) {
        throw CopyService::CopyError::destinationInsideSource();
    }
}

// Makes `folder` (spelled by FileOperations::resolvedFolderPath) once it is known to lie
// outside the source, and judges it again as made: a folder on its way may have been
// swapped for a link meanwhile.
void makeFolderOutsideSource(const QString& folder, const std::optional<QString>& source) {
    refuseInsideSource(folder, source);
    FileOperations::createFolders(folder);
    refuseInsideSource(folder, source);
}

double sizeFactor(const std::optional<CopyService::Export>& exportRequest) {
    if (!exportRequest || exportRequest->settings.format != ExportSettings::Format::png) {
        return 1.0;
    }
    return exportRequest->settings.uses16Bit ? 5.0 : 2.5;
}

}  // namespace

QString CopyService::Export::title() const {
    if (look && settings.appliesLook) {
        return Texts::format(Texts::localized("%@ with %@ applied"),
                             {titleFor(settings.format), look->title()});
    }
    return titleFor(settings.format);
}

QList<CopyService::Plan> CopyService::planNow(const QList<PhotoItem>& items,
                                              const QString& chosenDestination,
                                              const std::optional<QString>& sourceFolder,
                                              bool intoDateFolders,
                                              const std::optional<Export>& exportRequest,
                                              std::stop_token token) const {
    // Checked, made and written into under one spelling, so that all three are one folder.
    const QString destination = FileOperations::resolvedFolderPath(chosenDestination);
    makeFolderOutsideSource(destination, sourceFolder);

    QHash<QString, QDateTime> shotDates;
    if (intoDateFolders) {
        for (const PhotoItem& item : items) {
            if (!item.creationDate || !item.creationDate->isValid()) {
                continue;
            }
            const QString key = FileURL::sidecarURL(item.url);
            const auto known = shotDates.find(key);
            if (known == shotDates.end()) {
                shotDates.insert(key, *item.creationDate);
            } else if (*item.creationDate < *known) {
                *known = *item.creationDate;
            }
        }
    }

    const QList<PhotoItem> chosen = exportRequest ? oneImagePerShot(items) : items;
    // The files of each shot, named together when the first of them comes up.
    QHash<QString, QList<qsizetype>> shots;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        shots[FileURL::sidecarURL(chosen[i].url)].append(i);
    }
    QHash<qsizetype, Resolution> copyNames;
    Reservations reserved;
    QSet<QString> createdFolders{destination};
    QList<Plan> plans;
    plans.reserve(chosen.size());
    for (qsizetype index = 0; index < chosen.size(); ++index) {
        if (token.stop_requested()) {
            throw CancellationError();
        }
        const PhotoItem& item = chosen[index];
        QString folder = destination;
        if (intoDateFolders) {
            const QString key = FileURL::sidecarURL(item.url);
            const auto date = shotDates.constFind(key);
            folder = FileURL::appending(
                destination, dateFolderName(date == shotDates.constEnd()
                                                ? std::nullopt
                                                : std::optional<QDateTime>(*date)));
            if (!createdFolders.contains(folder)) {
                createdFolders.insert(folder);
                // A date folder already there may be a link of its own.
                makeFolderOutsideSource(folder, sourceFolder);
            }
        }
        Plan plan;
        plan.source = item.url;
        plan.size = item.fileSize;
        if (exportRequest) {
            plan.destination = resolveExportDestination(
                item, folder, extensionFor(exportRequest->settings.format), reserved);
            plan.action = Plan::Action::render;
            plan.settings = exportRequest->settings;
            if (exportRequest->look && exportRequest->settings.appliesLook) {
                if (auto preset = exportRequest->look->preset(item)) {
                    plan.preset = std::make_shared<const DevelopPreset>(std::move(*preset));
                }
            }
        } else {
            if (!copyNames.contains(index)) {
                copyNames.insert(resolveShot(chosen, shots.value(FileURL::sidecarURL(item.url)),
                                             folder, reserved, token));
            }
            const Resolution resolution = copyNames.value(index);
            plan.destination = resolution.destination;
            plan.action = resolution.action;
            plan.judged = resolution.judged;
            plan.isRaw = MediaKinds::ofPath(item.url) == MediaKind::raw;
            plan.sourceSidecar = sourceSidecarOf(item);
        }
        plans.append(std::move(plan));
    }

    const double factor = sizeFactor(exportRequest);
    qint64 needed = 0;
    for (const Plan& plan : plans) {
        if (plan.action != Plan::Action::skipExisting) {
            needed += static_cast<qint64>(std::trunc(factor * static_cast<double>(plan.size)));
        }
    }
    if (capacity_) {
        if (const auto available = capacity_(destination); available && *available < needed) {
            throw CopyError::notEnoughSpace(needed, *available);
        }
    }
    return plans;
}

QFuture<QList<CopyService::Plan>> CopyService::plan(
    const QList<PhotoItem>& items, const QString& destination,
    const std::optional<QString>& sourceFolder, bool intoDateFolders,
    const std::optional<Export>& exportRequest, std::stop_token token) const {
    return TaskExecutor::shared().run(TaskPriority::userInitiated, [=, service = *this] {
        return service.planNow(items, destination, sourceFolder, intoDateFolders, exportRequest,
                               token);
    });
}

}  // namespace sorvela
