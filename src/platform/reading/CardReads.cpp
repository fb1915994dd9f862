#include "platform/reading/CardReads.h"

#include <atomic>
#include <functional>

#include "platform/CurrentTask.h"
#include "platform/reading/ReaderPool.h"

namespace sorvela::CardReads {
namespace {

using ReaderProtocol::Operation;
using ReaderProtocol::Request;

// Never destroyed: pool work may still read through it while the process exits, and
// its readers end with the process anyway.
std::atomic<ReaderPool*> installed{nullptr};
// Set only by benches, before their first read.
std::function<ReaderProtocol::Result(const Request&)> inThisProcess;

ReaderPool& appPool() {
    static ReaderPool* const pool = new ReaderPool(ReaderLimits::standard());
    return *pool;
}

// The readers kept ready at launch: the grid's first screen reads metadata and
// thumbnails two at a time.
constexpr int readersAtLaunch = 2;

Request requestFor(Operation operation, const QString& path) {
    Request request;
    request.operation = operation;
    request.path = path;
    return request;
}

std::optional<ReaderProtocol::Result> run(const Request& request) {
    std::optional<ReaderProtocol::Result> result =
        inThisProcess ? inThisProcess(request) : pool().read(request);
    // The in-process calls give a cancelled task nothing; so do these.
    if (!result || !result->present || CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

void startReaders() {
    pool().prestart(readersAtLaunch);
}

ReaderPool& pool() {
    ReaderPool* pool = installed.load();
    return pool ? *pool : appPool();
}

void setPool(ReaderPool* pool) {
    installed.store(pool);
}

void readInThisProcess(std::function<ReaderProtocol::Result(const Request&)> answer) {
    inThisProcess = std::move(answer);
}

std::optional<QVariantMap> properties(const QString& path, bool isRawFile) {
    Request request = requestFor(Operation::properties, path);
    request.isRawFile = isRawFile;
    const auto result = run(request);
    return result ? std::optional<QVariantMap>(result->properties) : std::nullopt;
}

std::optional<QImage> decodeOriginal(const QString& path, std::optional<int> maxPixelSize) {
    Request request = requestFor(Operation::decodeOriginal, path);
    request.maxPixelSize = maxPixelSize;
    const auto result = run(request);
    return result ? std::optional<QImage>(result->image) : std::nullopt;
}

std::optional<QImage> storedThumbnail(const QString& path) {
    const auto result = run(requestFor(Operation::storedThumbnail, path));
    return result ? std::optional<QImage>(result->image) : std::nullopt;
}

bool previewCostsFullDecode(const QString& path, int maxPixelSize) {
    Request request = requestFor(Operation::previewCostsFullDecode, path);
    request.maxPixelSize = maxPixelSize;
    const auto result = run(request);
    return result && result->costsFullDecode;
}

ExportMetadata exportMetadata(const ExportMetadataWriter::Request& exported) {
    Request request = requestFor(Operation::exportMetadata, exported.source);
    request.pixelSize = exported.pixelSize;
    request.keepsLocation = exported.keepsLocation;
    request.rating = exported.rating;
    const auto result = run(request);
    return result ? result->metadata : ExportMetadataWriter::withoutOriginal(exported);
}

}  // namespace sorvela::CardReads
