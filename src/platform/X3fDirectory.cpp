#include "platform/X3fDirectory.h"

#include "platform/imagesource/FileReader.h"

#include <algorithm>
#include <vector>

namespace sorvela {

namespace {

// Real files list a handful of sections and a few hundred properties.
constexpr quint32 maximumSections = 64;
constexpr quint32 maximumProperties = 4096;
constexpr qint64 maximumPropertyListSize = 1024 * 1024;
constexpr qint64 maximumPreviewSize = 64 * 1024 * 1024;
constexpr qint64 imageHeaderSize = 28;
// An image section's data type and format when it holds a JPEG preview.
constexpr quint32 processedImage = 2;
constexpr quint32 jpegFormat = 18;

quint32 u32At(QByteArrayView bytes, qsizetype at) {
    if (at < 0 || at + 4 > bytes.size()) {
        return 0;
    }
    const auto b = [&](qsizetype i) { return quint32(uchar(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

std::optional<int> orientationOfRotation(quint32 degrees) {
    switch (degrees) {
        case 0:
            return 1;
        case 90:
            return 6;
        case 180:
            return 3;
        case 270:
            return 8;
        default:
            return std::nullopt;
    }
}

// The UTF-16 text of `characters` from `begin`, up to its NUL or `end`.
QString textIn(const QByteArray& characters, qsizetype begin, qsizetype end) {
    const auto* units = reinterpret_cast<const uchar*>(characters.constData());
    QString text;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t unit = char16_t(units[2 * i] | units[2 * i + 1] << 8);
        if (unit == 0) {
            break;
        }
        text.append(QChar(unit));
    }
    return text;
}

// The "SECp" property list: a header of 24 bytes, pairs of character offsets (name,
// value), then the UTF-16 characters themselves, each text ended by a NUL. A text is read
// only within its own extent, up to where the next text begins, and each once however
// many entries name it: a list whose texts never end, or whose entries all name the same
// ones, costs no more than its size.
QHash<QString, QString> readProperties(const FileReader& file, qint64 offset, qint64 length) {
    QHash<QString, QString> properties;
    if (length < 24 || length > maximumPropertyListSize) {
        return properties;
    }
    const auto section = file.read(offset, length);
    if (!section || !section->startsWith("SECp")) {
        return properties;
    }
    const quint32 entries = u32At(*section, 8);
    const quint32 characterFormat = u32At(*section, 12);
    const qint64 tableEnd = 24 + qint64(entries) * 8;
    if (characterFormat != 0 || entries > maximumProperties || tableEnd > length) {
        return properties;
    }
    const QByteArray characters = section->mid(tableEnd);
    const qsizetype count = characters.size() / 2;
    const auto offsetAt = [&](quint32 entry, int which) {
        return qsizetype(u32At(*section, 24 + qsizetype(entry) * 8 + which * 4));
    };
    std::vector<qsizetype> starts;
    for (quint32 i = 0; i < entries; ++i) {
        starts.push_back(offsetAt(i, 0));
        starts.push_back(offsetAt(i, 1));
    }
    std::sort(starts.begin(), starts.end());
    QHash<qsizetype, QString> texts;
    const auto textAt = [&](qsizetype at) {
        if (at >= count) {
            return QString();
        }
        if (const auto found = texts.constFind(at); found != texts.constEnd()) {
            return *found;
        }
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        const qsizetype end = next == starts.end() ? count : std::min(*next, count);
        const QString text = textIn(characters, at, end);
        texts.insert(at, text);
        return text;
    };
    for (quint32 i = 0; i < entries; ++i) {
        const QString name = textAt(offsetAt(i, 0));
        if (!name.isEmpty()) {
            properties.insert(name, textAt(offsetAt(i, 1)));
        }
    }
    return properties;
}

}  // namespace

std::optional<X3fDirectory> X3fDirectory::read(const QString& path, bool withPreview) {
    const auto file = FileReader::open(path);
    if (!file || file->size() < 64) {
        return std::nullopt;
    }
    const auto header = file->read(0, 52);
    const auto pointer = file->read(file->size() - 4, 4);
    if (!header || !pointer || !header->startsWith("FOVb")) {
        return std::nullopt;
    }
    X3fDirectory result;
    // Version 4 and later moved the size and rotation further back.
    const bool laterLayout = (u32At(*header, 4) >> 16) >= 4;
    const qsizetype sizeAt = laterLayout ? 40 : 28;
    result.width = int(std::min<quint32>(u32At(*header, sizeAt), 1'000'000));
    result.height = int(std::min<quint32>(u32At(*header, sizeAt + 4), 1'000'000));
    result.orientation = orientationOfRotation(u32At(*header, sizeAt + 8));

    const qint64 directoryAt = u32At(*pointer, 0);
    const auto directory = file->read(directoryAt, 12);
    if (!directory || !directory->startsWith("SECd")) {
        return std::nullopt;
    }
    const quint32 sections = u32At(*directory, 8);
    if (sections > maximumSections) {
        return std::nullopt;
    }
    const auto entries = file->read(directoryAt + 12, qint64(sections) * 12);
    if (!entries) {
        return std::nullopt;
    }
    qint64 previewAt = 0, previewLength = 0, previewPixels = 0;
    for (quint32 i = 0; i < sections; ++i) {
        const qsizetype at = qsizetype(i) * 12;
        const qint64 offset = u32At(*entries, at);
        const qint64 length = u32At(*entries, at + 4);
        const QByteArray type = entries->mid(at + 8, 4);
        if (offset + length > file->size()) {
            continue;
        }
        if (type == "PROP") {
            result.properties = readProperties(*file, offset, length);
        } else if ((type == "IMA2" || type == "IMAG") && length > imageHeaderSize) {
            const auto image = file->read(offset, imageHeaderSize);
            if (!image || !image->startsWith("SECi") || u32At(*image, 8) != processedImage ||
                u32At(*image, 12) != jpegFormat) {
                continue;
            }
            const qint64 pixels = qint64(u32At(*image, 16)) * u32At(*image, 20);
            if (pixels > previewPixels && length - imageHeaderSize <= maximumPreviewSize) {
                previewPixels = pixels;
                previewAt = offset + imageHeaderSize;
                previewLength = length - imageHeaderSize;
            }
        }
    }
    if (withPreview && previewLength > 0) {
        result.previewJpeg = file->read(previewAt, previewLength).value_or(QByteArray());
    }
    return result;
}

}  // namespace sorvela
