#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

#include "models/PhotoItem.h"

namespace sorvela {

// What sorting and filtering need to know about each photo of a scan beyond its record,
// worked out once for the whole scan (off the main thread for a big card) so that no
// comparison ever builds a collation key or folds a name.
//
// Entries are in the order of the photos the catalog was made from.
class PhotoCatalog {
public:
    struct Entry {
        // The shot: photos with the same pair key share it. Numbered from 0.
        int shot = 0;
        // The file name's place in file-manager order; identical names share one.
        int nameRank = 0;
        // The sidecar URL that ties the files of one shot together.
        QString pairKey;
        // The path extension, upper-cased; empty when there is none.
        QString extension;
    };

    explicit PhotoCatalog(const QList<PhotoItem>& items);

    const QList<PhotoItem>& items() const { return items_; }
    qsizetype count() const { return entries_.size(); }
    const Entry& entry(qsizetype index) const { return entries_[index]; }
    int shotCount() const { return shotCount_; }
    // The position of the photo with this URL; none when it is not in the catalog.
    std::optional<qsizetype> indexOf(const QString& url) const;

    // For each photo, whether its file name contains `foldedQuery` (a text folded by
    // SearchFolding) the way a file manager's search matches. One pass over all names.
    std::vector<char> namesContaining(QStringView foldedQuery) const;
    bool nameContains(qsizetype index, QStringView foldedQuery) const;

private:
    QList<PhotoItem> items_;
    QList<Entry> entries_;
    QHash<QString, qsizetype> indexByURL_;
    // Every folded file name in photo order, each followed by a NUL, which no file name
    // holds, so a match never runs from one name into the next.
    QString searchNames_;
    std::vector<qsizetype> searchNameStarts_;
    int shotCount_ = 0;
};

}  // namespace sorvela
