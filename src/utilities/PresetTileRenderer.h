#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

#include "models/DevelopPreset.h"

namespace sorvela {

class ColorCube;

// Renders the preset panel's tile previews: small images of the focused photo through
// every visible preset, re-rendered whenever the amount moves.
//
// A drag of the amount slider asks for dozens of renders per second, so requests wait in
// one queue and only a few run at once, at utility priority below the loupe's work. A
// tile's newer request replaces its queued one, a tile that leaves the view withdraws its
// request, and a result whose tile has asked again since is dropped. The colour tables of
// tile renders are coarse ones, kept apart from the loupe's and keyed by preset revision
// and amount, so a panel full of presets never pushes the shown photo's table out. Main
// thread only.
class PresetTileRenderer : public QObject {
    Q_OBJECT

public:
    using Delivery = std::function<void(const QImage&)>;

    static PresetTileRenderer& shared();

    explicit PresetTileRenderer(int maximumRunning = defaultMaximumRunning(),
                                QObject* parent = nullptr);
    ~PresetTileRenderer() override;

    // Queues `source` through `preset` at `amount` (clamped to 0 … 1) for `tile`, a key
    // unique to one tile on screen. `deliver` runs on the main thread with the image,
    // unless the tile asks again or withdraws first, or `receiver` is gone by then.
    void request(const QString& tile, const QImage& source, const QString& path,
                 const DevelopPreset& preset, double amount, QObject* receiver, Delivery deliver);
    // Drops the tile's queued request and any result still to come.
    void withdraw(const QString& tile);

    int queuedCount() const { return int(queue_.size()); }
    // How many requests it was given in all (for tests).
    int requestCount() const { return requestCount_; }
    int runningCount() const { return running_; }
    // The most renders that ever ran at once (for tests and benchmarks).
    int peakRunning() const { return peakRunning_; }

    // The tables kept for tile renders.
    static constexpr int maximumCubes = 64;
    static int defaultMaximumRunning();
    // The tile table of `preset` at `amount` for pixels in `space`, built on first use.
    static std::shared_ptr<const ColorCube> tileCube(const DevelopPreset& atAmount,
                                                     const QUuid& revision, double amount,
                                                     const QColorSpace& space);

private:
    struct Request {
        quint64 generation = 0;
        QImage source;
        QString path;
        std::optional<DevelopPreset> preset;
        double amount = 0;
        QPointer<QObject> receiver;
        Delivery deliver;
    };

    void startWaiting();
    void finished(const QString& tile, quint64 generation, const QImage& image);

    int maximumRunning_;
    int running_ = 0;
    int peakRunning_ = 0;
    int requestCount_ = 0;
    quint64 nextGeneration_ = 1;
    // The newest generation each tile asked for; a result of any other is stale.
    QHash<QString, quint64> newest_;
    QHash<QString, Request> waiting_;
    std::deque<QString> queue_;  // tiles with a waiting request, oldest first
    QHash<quint64, Request> inFlight_;  // by generation
};

}  // namespace sorvela
