/*
 * Computes each item's decode costs bottom up, from its own declared values and the costs already
 * computed for the items it uses. A stack of Visit frames replaces recursion. onPath marks the
 * items on that stack, so a use that leads back into it marks the visiting item circular, and a
 * circular item gets the qint64 maximum in all three tables. Entries in costs.decoded also serve
 * as the visited set across roots.
 */
#include "platform/imagesource/HeifDecodeCosts.h"

#include "platform/imagesource/HeifItemLayout.h"

#include <algorithm>
#include <limits>

namespace sorvela::HeifDecodeCosts {
namespace {

// Clamps at the qint64 maximum instead of overflowing, so an unbounded cost plus a further cost
// stays unbounded.
qint64 saturatingSum(qint64 a, qint64 b) {
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

}  // namespace

Costs of(const QList<quint32>& items, const QHash<quint32, qint64>& own,
         const QHash<quint32, qint64>& ownHeld, const QSet<quint32>& coded, const Uses& uses) {
    constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
    struct Visit {
        quint32 id;
        std::vector<quint32> uses;  // its tiles, then its auxiliary images
        size_t tiles = 0;
        size_t next = 0;
        bool circular = false;
    };
    Costs costs;
    QSet<quint32> onPath;
    std::vector<Visit> path;
    const auto enter = [&](quint32 id) {
        std::vector<quint32> used = uses.tiles.value(id);
        const size_t tiles = used.size();
        const std::vector<quint32> auxiliaries = uses.auxiliaries.value(id);
        used.insert(used.end(), auxiliaries.begin(), auxiliaries.end());
        onPath.insert(id);
        path.push_back({id, std::move(used), tiles});
    };
    for (const quint32 root : items) {
        // A root already costed, as a use of an earlier root, is not walked again.
        if (!costs.decoded.contains(root)) {
            enter(root);
        }
        while (!path.empty()) {
            Visit& visit = path.back();
            if (visit.next < visit.uses.size()) {
                const quint32 used = visit.uses[visit.next++];
                // A use that is still on the path leads back to an ancestor. Only the frame being
                // finished is marked circular here.
                if (onPath.contains(used)) {
                    visit.circular = true;
                } else if (!costs.decoded.contains(used)) {
                    enter(used);  // `visit` is not used past this
                }
                continue;
            }
            qint64 tilesCost = 0;
            qint64 largestTileHeld = 0;
            for (size_t i = 0; i < visit.tiles; ++i) {
                tilesCost = saturatingSum(tilesCost, costs.decoded.value(visit.uses[i]));
                largestTileHeld = std::max(largestTileHeld, costs.held.value(visit.uses[i]));
            }
            // Every tile is decoded, so tile costs add up, and the item costs the larger of its
            // own value and that sum. For example, own 100 with tiles of 30 and 40 gives 100.
            qint64 cost = std::max(own.value(visit.id), tilesCost);
            // The tiles in decoding are held beside the canvas they are pasted into.
            const qint64 tilesAtOnce =
                std::min<qint64>(qint64(visit.tiles), HeifItemLayout::tilesDecodedAtOnce);
            // Own held plus the largest tile's held times the tiles decoded at once; the min keeps
            // that product from overflowing. For example, own 1000 with a largest tile of 50 and
            // three tiles (if tilesDecodedAtOnce is at least 3) gives 1150.
            qint64 held = saturatingSum(
                ownHeld.value(visit.id),
                std::min(largestTileHeld, unbounded / HeifItemLayout::tilesDecodedAtOnce) *
                    tilesAtOnce);
            // Auxiliary images are not summed: each can only raise cost and held to its own value.
            for (size_t i = visit.tiles; i < visit.uses.size(); ++i) {
                cost = std::max(cost, costs.decoded.value(visit.uses[i]));
                held = std::max(held, costs.held.value(visit.uses[i]));
            }
            // Only coded items count their own pixels as a picture. Derived items take the largest
            // picture among their uses.
            qint64 largestPicture = coded.contains(visit.id) ? own.value(visit.id) : 0;
            for (const quint32 used : visit.uses) {
                largestPicture = std::max(largestPicture, costs.largestPicture.value(used));
            }
            costs.decoded.insert(visit.id, visit.circular ? unbounded : cost);
            costs.held.insert(visit.id, visit.circular ? unbounded : held);
            costs.largestPicture.insert(visit.id, visit.circular ? unbounded : largestPicture);
            onPath.remove(visit.id);
            path.pop_back();
        }
    }
    return costs;
}

}  // namespace sorvela::HeifDecodeCosts
