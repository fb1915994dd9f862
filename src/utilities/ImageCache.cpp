/*
 * Keeps images in least-recently-used order: a list with the newest entry first, plus a hash from
 * key to list iterator. Each public method takes the mutex, and the *Locked helpers assume it is
 * already held. A store first removes the key's old entry, then pushes the new one to the front,
 * adds its cost and evicts from the back. The generation counter rises with each removeAll() so
 * that setImageIfCurrent() can refuse results of work begun before it.
 */
#include "utilities/ImageCache.h"

#include <utility>

namespace sorvela {

ImageCache::ImageCache(QString name, int totalCostLimitMB, int countLimit, bool keepsNewest)
    : name_(std::move(name)),
      totalCostLimit_(static_cast<qint64>(totalCostLimitMB) << 20),
      countLimit_(countLimit),
      keepsNewest_(keepsNewest) {}

ImageCache::ImageCache(const Limits& limits)
    : ImageCache(QString::fromLatin1(limits.name), limits.totalCostMB, limits.countLimit,
                 limits.keepsNewest) {}

qint64 ImageCache::costOf(const QImage& image) {
    // bytesPerLine includes any row padding, so this is the buffer's real size and not width ×
    // depth.
    return static_cast<qint64>(image.bytesPerLine()) * image.height();
}

QImage ImageCache::image(const QString& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.constFind(key);
    if (found == index_.constEnd()) {
        return {};
    }
    // splice relinks the node without invalidating list iterators, so the iterators stored in
    // index_ stay valid.
    entries_.splice(entries_.begin(), entries_, found.value());
    return entries_.front().image;
}

void ImageCache::setImage(const QString& key, const QImage& image) {
    std::lock_guard lock(mutex_);
    storeLocked(key, image);
}

bool ImageCache::setImageIfCurrent(const QString& key, const QImage& image, quint64 generation) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) {
        return false;
    }
    storeLocked(key, image);
    return true;
}

void ImageCache::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    removeLocked(key);
}

void ImageCache::removeAll() {
    Entries dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
        index_.clear();
        totalCost_ = 0;
        ++generation_;
    }
    // The pixel buffers are freed here, outside the lock, so readers do not wait on it.
}

quint64 ImageCache::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

qint64 ImageCache::totalCost() const {
    std::lock_guard lock(mutex_);
    return totalCost_;
}

int ImageCache::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

void ImageCache::storeLocked(const QString& key, const QImage& image) {
    // Removing first keeps each key once in index_ and keeps totalCost_ exact; for a null image
    // the removal is all that happens.
    removeLocked(key);
    if (image.isNull()) {
        return;
    }
    const qint64 cost = costOf(image);
    entries_.push_front(Entry{key, image, cost});
    index_.insert(key, entries_.begin());
    totalCost_ += cost;
    evictLocked();
}

void ImageCache::removeLocked(const QString& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return;
    }
    totalCost_ -= found.value()->cost;
    entries_.erase(found.value());
    index_.erase(found);
}

void ImageCache::evictLocked() {
    // Unless the cache keeps its newest image, an image larger than the whole bound is
    // evicted as well: the bound is what keeps decoded images from taking the machine's
    // memory.
    const size_t kept = keepsNewest_ ? 1 : 0;
    // For example, the preset cache (120 MB, 6 images, keeps newest) that stores a 150 MB render
    // evicts every other entry but keeps the render, so totalCost_ may stay above the limit.
    while (entries_.size() > kept &&
           (totalCost_ > totalCostLimit_ ||
            (countLimit_ > 0 && static_cast<int>(entries_.size()) > countLimit_))) {
        removeLocked(entries_.back().key);
    }
}

}  // namespace sorvela
