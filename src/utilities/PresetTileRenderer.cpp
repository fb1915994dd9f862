/*
 * Schedules the preset panel's tile renders from the main thread and keeps a lock-guarded list of
 * coarse colour cubes for them. request records each tile's newest generation and either replaces
 * its waiting request or queues the tile. startWaiting then posts jobs until maximumRunning_ are
 * running. Each job renders off the main thread and posts its image back to finished, which frees
 * a slot, delivers only the tile's newest generation, and starts more work. tileCube runs on
 * worker threads, so its list sits behind a lock.
 */
#include "utilities/PresetTileRenderer.h"

#include <QThread>

#include <algorithm>
#include <list>

#include "platform/Locked.h"
#include "platform/MainThread.h"
#include "platform/TaskExecutor.h"
#include "utilities/ColorCube.h"
#include "utilities/PresetRenderer.h"

namespace sorvela {

namespace {

// Equal revision, amount and colour space mean the same table, so each amount step of a drag gets
// its own entry.
struct CubeKey {
    QUuid revision;
    double amount;
    QColorSpace space;
    bool operator==(const CubeKey&) const = default;
};

// Least recently used first.
struct TileCubes {
    std::list<std::pair<CubeKey, std::shared_ptr<const ColorCube>>> entries;
};

Locked<TileCubes>& tileCubes() {
    static Locked<TileCubes> cubes;
    return cubes;
}

}  // namespace

// Allocated once and never deleted, so the reference stays valid during process exit.
PresetTileRenderer& PresetTileRenderer::shared() {
    static PresetTileRenderer* renderer = new PresetTileRenderer;
    return *renderer;
}

int PresetTileRenderer::defaultMaximumRunning() {
    // Leave room for the loupe and the thumbnails: tiles are a preview of a preview.
    return std::max(2, QThread::idealThreadCount() - 2);
}

// At least one render may run, so a queued request always gets started eventually.
PresetTileRenderer::PresetTileRenderer(int maximumRunning, QObject* parent)
    : QObject(parent), maximumRunning_(std::max(1, maximumRunning)) {}

PresetTileRenderer::~PresetTileRenderer() = default;

std::shared_ptr<const ColorCube> PresetTileRenderer::tileCube(const DevelopPreset& atAmount,
                                                             const QUuid& revision, double amount,
                                                             const QColorSpace& space) {
    const CubeKey key{revision, amount, space};
    auto found = tileCubes().withLock([&](TileCubes& cubes) -> std::shared_ptr<const ColorCube> {
        const auto entry = std::find_if(cubes.entries.begin(), cubes.entries.end(),
                                        [&](const auto& e) { return e.first == key; });
        if (entry == cubes.entries.end()) {
            return nullptr;
        }
        // Moves the hit to the back (most recently used); list iterators survive the splice, so
        // entry->second is still valid.
        cubes.entries.splice(cubes.entries.end(), cubes.entries, entry);
        return entry->second;
    });
    if (found) {
        return found;
    }
    // Built outside the lock; two tiles of one preset may both build it, which is harmless.
    // A tile has fewer pixels than a full table has grid colours, and every amount step
    // asks for a new table per tile: the coarse table keeps a drag's re-renders cheap.
    auto cube = PresetRenderer::buildCube(atAmount, space, ColorCube::Resolution::coarse);
    tileCubes().withLock([&](TileCubes& cubes) {
        cubes.entries.emplace_back(key, cube);
        // Trims from the front, the least recently used, down to this class's 64 tables.
        while (cubes.entries.size() > std::size_t(maximumCubes)) {
            cubes.entries.pop_front();
        }
    });
    return cube;
}

void PresetTileRenderer::request(const QString& tile, const QImage& source, const QString& path,
                                 const DevelopPreset& preset, double amount, QObject* receiver,
                                 Delivery deliver) {
    // A generation is never 0: a tile with no newest_ entry reads 0 there and never matches a
    // result.
    ++requestCount_;
    const quint64 generation = nextGeneration_++;
    newest_.insert(tile, generation);
    // A tile already waiting keeps its place in the queue; only its request is replaced.
    if (!waiting_.contains(tile)) {
        queue_.push_back(tile);
    }
    waiting_.insert(tile, Request{generation, source, path, preset, amount, receiver,
                                  std::move(deliver)});
    startWaiting();
}

void PresetTileRenderer::withdraw(const QString& tile) {
    newest_.remove(tile);
    // Only a tile that was waiting is in queue_, so find never returns end here.
    if (waiting_.remove(tile) > 0) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), tile));
    }
}

void PresetTileRenderer::startWaiting() {
    while (running_ < maximumRunning_ && !queue_.empty()) {
        const QString tile = queue_.front();
        queue_.pop_front();
        Request request = waiting_.take(tile);
        ++running_;
        peakRunning_ = std::max(peakRunning_, running_);

        // An amount of 1.4 renders as 1.0 and -0.2 as 0.0; the clamped value is also the cube key.
        const double amount = std::clamp(request.amount, 0.0, 1.0);
        // The job captures this copy by value, so it never reads the request after it moves into
        // inFlight_.
        const DevelopPreset atAmount = request.preset->atAmount(amount);
        const QUuid revision = request.preset->revision();
        const quint64 generation = request.generation;
        TaskExecutor::shared().post(
            TaskPriority::utility,
            [self = QPointer(this), tile, generation, atAmount, revision, amount,
             source = request.source] {
                QImage image = source;
                if (PresetRenderer::hasEffect(&atAmount)) {
                    const auto cube = tileCube(atAmount, revision, amount,
                                               PresetRenderer::outputColorSpace(source));
                    if (auto rendered = PresetRenderer::apply(
                            atAmount, source, PresetRenderer::context(), false, cube)) {
                        image = std::move(*rendered);
                    }
                }
                // self is checked on the main thread; if the renderer is gone by then, the result
                // is dropped.
                MainThread::post([self, tile, generation, image] {
                    if (self) {
                        self->finished(tile, generation, image);
                    }
                });
            });
        // finished always runs later from the main-thread queue, so this entry exists before it is
        // taken.
        inFlight_.insert(generation, std::move(request));
    }
}

void PresetTileRenderer::finished(const QString& tile, quint64 generation, const QImage& image) {
    --running_;
    Request request = inFlight_.take(generation);
    // A tile that asked again or withdrew no longer holds this generation, so its stale image is
    // not delivered.
    if (newest_.value(tile) == generation) {
        newest_.remove(tile);
        if (request.receiver && request.deliver) {
            request.deliver(image);
        }
    }
    // The freed slot goes to the oldest waiting tile.
    startWaiting();
}

}  // namespace sorvela
