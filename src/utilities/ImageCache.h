#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <mutex>

namespace sorvela {

// Decoded images kept in memory under text keys, bounded by the bytes of their pixel
// buffers and optionally by their number. The least recently used image goes first when
// a bound is reached. Any thread may read and write.
class ImageCache {
public:
    struct Limits {
        const char* name;
        int totalCostMB;  // megabytes of 1,048,576 bytes
        int countLimit;   // 0: no bound on the number of images
        // Keep the image stored last even when it alone passes the bound: the cache of
        // rendered looks must hold the render on screen, however large, so that coming
        // back to a photo shows it at once.
        bool keepsNewest = false;
    };

    // The caches of the system: thumbnails, full-resolution previews, rendered presets.
    static constexpr Limits thumbnails{"thumbnails", 512, 0, false};
    static constexpr Limits full{"full", 640, 6, false};
    static constexpr Limits preset{"preset", 120, 6, true};

    ImageCache(QString name, int totalCostLimitMB, int countLimit, bool keepsNewest = false);
    explicit ImageCache(const Limits& limits);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image under `key`, or a null image. A hit counts as a use.
    QImage image(const QString& key);

    // Stores `image` under `key`, replacing any earlier one; a null image removes the key.
    void setImage(const QString& key, const QImage& image);

    // Stores `image` only when the cache has not been emptied since `generation` was read
    // (see generation()); returns whether it stored. Decodes that began before the cache
    // was emptied, for instance because the display colour space changed, would otherwise
    // bring back images drawn for the old state.
    bool setImageIfCurrent(const QString& key, const QImage& image, quint64 generation);

    void remove(const QString& key);
    void removeAll();

    // Counts the calls of removeAll(); read it before starting work whose result is to be
    // stored with setImageIfCurrent().
    quint64 generation() const;

    // The bytes of the pixel buffer an image holds: what it costs the cache.
    static qint64 costOf(const QImage& image);

    QString name() const { return name_; }
    qint64 totalCostLimit() const { return totalCostLimit_; }
    int countLimit() const { return countLimit_; }
    qint64 totalCost() const;
    int count() const;

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost;
    };
    using Entries = std::list<Entry>;  // most recently used first

    void storeLocked(const QString& key, const QImage& image);
    void removeLocked(const QString& key);
    void evictLocked();

    const QString name_;
    const qint64 totalCostLimit_;
    const int countLimit_;
    const bool keepsNewest_;

    mutable std::mutex mutex_;
    Entries entries_;
    QHash<QString, Entries::iterator> index_;
    qint64 totalCost_ = 0;
    quint64 generation_ = 0;
};

}  // namespace sorvela
