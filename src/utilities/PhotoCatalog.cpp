/*
 * Works out, once per scan, the data that sorting and searching read. The constructor first ranks
 * the file names through nameRanks. It then makes one pass over the photos: it numbers shots by
 * sidecar URL, records each photo's rank and upper-cased extension, and maps each URL to its
 * position. In the same pass it appends each folded name and a NUL to one long search string,
 * whose start offsets go in searchNameStarts_. The two search methods read only that string and
 * its offsets.
 */
#include "utilities/PhotoCatalog.h"

#include <algorithm>
#include <vector>

#include "models/FileURL.h"
#include "utilities/FileNameOrder.h"
#include "utilities/SearchFolding.h"

namespace sorvela {

namespace {

// Ranks each distinct name by file-manager order, so later comparisons are of integers.
QList<int> nameRanks(const QList<PhotoItem>& items) {
    // Each distinct name is keyed once, so a collation key is built only once for a name that
    // several photos share.
    QHash<QString, int> distinct;
    QStringList names;
    QList<int> nameOfItem;
    nameOfItem.reserve(items.size());
    for (const PhotoItem& item : items) {
        const QString name = FileURL::fileName(item.url).toString();
        auto found = distinct.constFind(name);
        if (found == distinct.cend()) {
            found = distinct.insert(name, int(names.size()));
            names.append(name);
        }
        nameOfItem.append(*found);
    }

    const FileNameOrder order;
    std::vector<FileNameOrder::Key> keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        keys.push_back(order.key(name));
    }
    std::vector<int> byOrder(names.size());
    for (int i = 0; i < int(byOrder.size()); ++i) {
        byOrder[i] = i;
    }
    // Indices are sorted, not keys. Distinct names that compare equal still get different,
    // adjacent ranks, in an order std::sort leaves unspecified.
    std::sort(byOrder.begin(), byOrder.end(),
              [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    // Inverts the sorted order: rankOfName[n] is name n's position in file-manager order.
    std::vector<int> rankOfName(names.size());
    for (int rank = 0; rank < int(byOrder.size()); ++rank) {
        rankOfName[byOrder[rank]] = rank;
    }

    QList<int> ranks;
    ranks.reserve(items.size());
    for (int name : nameOfItem) {
        ranks.append(rankOfName[name]);
    }
    return ranks;
}

}  // namespace

PhotoCatalog::PhotoCatalog(const QList<PhotoItem>& items) : items_(items) {
    const QList<int> ranks = nameRanks(items);
    QHash<QString, int> shots;
    entries_.reserve(items.size());
    indexByURL_.reserve(items.size());
    // One more start than there are photos: the last start marks the end of the string, so name i
    // always lies between starts i and i + 1.
    searchNameStarts_.reserve(items.size() + 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& url = items[i].url;
        Entry entry;
        entry.pairKey = FileURL::sidecarURL(url);
        auto shot = shots.constFind(entry.pairKey);
        if (shot == shots.cend()) {
            // Shots are numbered in the order their pair key is first seen; a second file with the
            // same sidecar URL reuses the number.
            shot = shots.insert(entry.pairKey, shotCount_++);
        }
        entry.shot = *shot;
        entry.nameRank = ranks[i];
        entry.extension = FileURL::pathExtension(url).toString().toUpper();
        searchNameStarts_.push_back(searchNames_.size());
        searchNames_ += SearchFolding::fold(FileURL::fileName(url));
        searchNames_ += QChar(u'\0');
        entries_.append(std::move(entry));
        indexByURL_.insert(url, i);  // a repeated URL keeps its last place; scans give none
    }
    searchNameStarts_.push_back(searchNames_.size());
}

std::optional<qsizetype> PhotoCatalog::indexOf(const QString& url) const {
    const auto found = indexByURL_.constFind(url);
    if (found == indexByURL_.cend()) {
        return std::nullopt;
    }
    return *found;
}

std::vector<char> PhotoCatalog::namesContaining(QStringView foldedQuery) const {
    std::vector<char> matches(entries_.size(), 0);
    if (foldedQuery.contains(QChar(u'\0'))) {
        return matches;  // no file name holds a NUL
    }
    const QStringView names(searchNames_);
    qsizetype from = 0;
    while (true) {
        const qsizetype found = names.indexOf(foldedQuery, from);
        if (found < 0) {
            break;
        }
        // The name the match lies in; the search goes on with the next name.
        const auto next =
            std::upper_bound(searchNameStarts_.cbegin(), searchNameStarts_.cend(), found);
        // upper_bound finds the first start past the match, and the name before it holds the
        // match. With starts {0, 9, 20, …} a match at 12 marks name 1, and the search resumes at
        // 20, so each name is found at most once.
        matches[(next - searchNameStarts_.cbegin()) - 1] = 1;
        from = *next;
    }
    return matches;
}

bool PhotoCatalog::nameContains(qsizetype index, QStringView foldedQuery) const {
    const qsizetype start = searchNameStarts_[index];
    // The minus one leaves out the NUL after the name, so the view holds the folded name alone.
    const qsizetype length = searchNameStarts_[index + 1] - start - 1;
    return QStringView(searchNames_).mid(start, length).contains(foldedQuery);
}

}  // namespace sorvela
