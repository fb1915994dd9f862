#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <vector>

namespace sorvela::HeifDecodeCosts {

// What each image item is made of, as "iref" says: the tiles of a derived image ("dimg"),
// in order, and the auxiliary images (alpha, depth) decoded with an image ("auxl").
struct Uses {
    QHash<quint32, std::vector<quint32>> tiles;
    QHash<quint32, std::vector<quint32>> auxiliaries;
};

struct Costs {
    QHash<quint32, qint64> decoded;         // HeifItemLayout::decodedPixels
    QHash<quint32, qint64> held;            // HeifItemLayout::heldPixels
    QHash<quint32, qint64> largestPicture;  // HeifItemLayout::largestCodedPicture
};

// The decode costs of every one of `items` from what each declares itself (`own` and
// `ownHeld`; `coded`, the items that are coded pictures) and what it is made of, walked
// depth first without recursion, as files may nest items deeply. Items whose uses run in
// a circle cost without bound.
Costs of(const QList<quint32>& items, const QHash<quint32, qint64>& own,
         const QHash<quint32, qint64>& ownHeld, const QSet<quint32>& coded, const Uses& uses);

}  // namespace sorvela::HeifDecodeCosts
