#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace sorvela {

// One titled group of a photo's properties for the metadata inspector.
struct MetadataSection {
    struct Row {
        QString label;  // the property name as words
        QString value;  // the property value as text
        bool operator==(const Row&) const = default;
    };

    QString title;
    QList<Row> rows;

    // The inspector lists sections by title.
    const QString& id() const { return title; }
    bool operator==(const MetadataSection&) const = default;
};

inline size_t qHash(const MetadataSection::Row& row, size_t seed = 0) {
    return qHashMulti(seed, row.label, row.value);
}

inline size_t qHash(const MetadataSection& section, size_t seed = 0) {
    return qHashMulti(seed, section.title, section.rows);
}

}  // namespace sorvela
