#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <QStringView>

namespace sorvela {

// The order a file manager shows names in: case- and width-insensitive, runs of digits
// compared by value ("IMG_2" before "IMG_10"), by the rules of the user's locale.
// Names equal under those rules are ordered by their code points, so the order is
// total and safe for any sort.
//
// Not thread-safe: make one per thread or per sort (it holds a collator).
class FileNameOrder {
public:
    // A precomputed position of one name in the order; cheap to compare.
    class Key {
    public:
        bool operator<(const Key& other) const { return compare(other) < 0; }
        int compare(const Key& other) const;

    private:
        friend class FileNameOrder;
        Key(QCollatorSortKey collation, QString name)
            : collation_(std::move(collation)), name_(std::move(name)) {}
        QCollatorSortKey collation_;
        QString name_;
    };

    FileNameOrder();

    Key key(const QString& name) const;
    // Negative, zero or positive as `a` comes before, with or after `b`; zero only for
    // identical texts.
    int compare(QStringView a, QStringView b) const;

private:
    QCollator collator_;
};

// Orders texts by their Unicode code points (not UTF-16 units).
int compareCodePoints(QStringView a, QStringView b);

}  // namespace sorvela
