#include "platform/ImageProperties.h"

#include "platform/ApertureStops.h"
#include "platform/Exiv2StillImage.h"
#include "platform/ImagePropertyNames.h"
#include "platform/RawImageSize.h"
#include "platform/TiffNamedBytes.h"
#include "platform/X3fDirectory.h"
#include "platform/imagesource/Cr3Container.h"
#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/HeifImageSource.h"
#include "platform/imagesource/JpegSegments.h"
#include "platform/imagesource/LibRawFile.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <libraw/libraw.h>
#include <exiv2/exiv2.hpp>

#include <climits>
#include <cmath>
#include <memory>
#include <mutex>

namespace sorvela::ImageProperties {

namespace {

// The XMP toolkit inside exiv2 keeps global state; exiv2 asks for a lock around it when
// several threads parse XMP at once.
std::recursive_mutex xmpToolkitMutex;

void lockXmpToolkit(void*, bool lock) {
    if (lock) {
        xmpToolkitMutex.lock();
    } else {
        xmpToolkitMutex.unlock();
    }
}

std::mutex crwDateMutex;

const QString exifBlock = QStringLiteral("{Exif}");
const QString tiffBlock = QStringLiteral("{TIFF}");
const QString gpsBlock = QStringLiteral("{GPS}");
const QString iptcBlock = QStringLiteral("{IPTC}");
const QString auxBlock = QStringLiteral("{ExifAux}");

// How much of one entry the map takes: far more than any view shows (the inspector
// shows 300 characters of a value) or any camera writes, and yet a bound, since every
// entry of a directory may name the same block of a megabyte.
constexpr long mostValuesOfAnEntry = 256;
constexpr size_t longestText = 4096;

QString text(const std::string& value) {
    return QString::fromUtf8(value.data(), qsizetype(std::min(value.size(), longestText)));
}

std::optional<double> rationalAt(const Exiv2::Value& value, long index) {
    const Exiv2::Rational rational = value.toRational(index);
    if (rational.second == 0) {
        return std::nullopt;
    }
    return static_cast<double>(rational.first) / static_cast<double>(rational.second);
}

// Degrees, minutes and seconds as decimal degrees.
std::optional<double> degrees(const Exiv2::Value& value) {
    double result = 0;
    double scale = 1;
    for (long i = 0; i < value.count() && i < 3; ++i) {
        const std::optional<double> part = rationalAt(value, i);
        if (!part) {
            return std::nullopt;
        }
        result += *part / scale;
        scale *= 60;
    }
    return result;
}

// Hours, minutes and seconds as "14:03:22" (with the fraction of a second if any).
std::optional<QString> timeOfDay(const Exiv2::Value& value) {
    if (value.count() != 3) {
        return std::nullopt;
    }
    QStringList parts;
    for (long i = 0; i < 3; ++i) {
        const std::optional<double> part = rationalAt(value, i);
        if (!part || !std::isfinite(*part) || *part < 0 || *part >= 100) {
            return std::nullopt;
        }
        const double whole = std::floor(*part);
        QString piece = QStringLiteral("%1").arg(static_cast<int>(whole), 2, 10, QLatin1Char('0'));
        if (*part != whole) {
            piece += QString::number(*part - whole, 'f', 2).mid(1);
        }
        parts << piece;
    }
    return parts.join(u':');
}

// A version written as four ASCII digits ("0231") as the list [2, 3, 1].
QVariant versionList(const Exiv2::Value& value) {
    std::string digits;
    for (long i = 0; i < value.count(); ++i) {
        digits += static_cast<char>(value.toLong(i));
    }
    if (digits.size() != 4) {
        return QVariant();
    }
    QVariantList list;
    list << qint64((digits[0] - '0') * 10 + (digits[1] - '0')) << qint64(digits[2] - '0')
         << qint64(digits[3] - '0');
    return list;
}

QVariant numbers(const Exiv2::Value& value, bool forceList) {
    QVariantList list;
    const Exiv2::TypeId type = value.typeId();
    const long count = std::min(value.count(), mostValuesOfAnEntry);
    for (long i = 0; i < count; ++i) {
        switch (type) {
            case Exiv2::unsignedRational:
            case Exiv2::signedRational:
                if (const std::optional<double> number = rationalAt(value, i)) {
                    list << *number;
                }
                break;
            case Exiv2::tiffFloat:
            case Exiv2::tiffDouble:
                list << static_cast<double>(value.toFloat(i));
                break;
            default:
                list << static_cast<qint64>(value.toLong(i));
        }
    }
    if (list.isEmpty()) {
        return QVariant();
    }
    if (list.size() == 1 && !forceList) {
        return list.first();
    }
    return list;
}

// An Exif value as the views expect it: numbers, lists of numbers, or text.
QVariant exifValue(const QString& name, const Exiv2::Value& value) {
    if (name == u"Latitude" || name == u"Longitude" || name == u"DestLatitude" ||
        name == u"DestLongitude") {
        const std::optional<double> result = degrees(value);
        return result ? QVariant(*result) : QVariant();
    }
    if (name == u"TimeStamp") {
        const std::optional<QString> result = timeOfDay(value);
        return result ? QVariant(*result) : QVariant();
    }
    if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&value)) {
        return text(comment->comment());
    }
    switch (value.typeId()) {
        case Exiv2::asciiString:
            return text(value.toString());
        case Exiv2::undefined:
            if (name == u"ExifVersion" || name == u"FlashPixVersion") {
                return versionList(value);
            }
            if (name == u"ComponentsConfiguration" || name == u"FileSource" ||
                name == u"SceneType") {
                return numbers(value, name == u"ComponentsConfiguration");
            }
            return QVariant();  // maker notes and other opaque bytes
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble:
            return numbers(value, ImagePropertyNames::listTags().contains(name));
        default:
            return QVariant();
    }
}

void insertFirst(QVariantMap& block, const QString& name, const QVariant& value) {
    if (value.isValid() && !block.contains(name)) {
        block.insert(name, value);
    }
}

// The first valid value of an Exif entry in its block; a name the block already has is
// not converted again (a directory may repeat one tag many times).
void insertFirstExif(QVariantMap& block, const QString& name, const Exiv2::Value& value) {
    if (!block.contains(name)) {
        insertFirst(block, name, exifValue(name, value));
    }
}

// The ISO speed from the maker note, as exiv2 finds and prints it, for files whose Exif
// has none (Canon's CRW keeps it only there).
std::optional<qint64> makerNoteIso(const Exiv2::ExifData& exif) {
    const auto found = Exiv2::isoSpeed(exif);
    if (found == exif.end()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 iso = text(found->print(&exif)).trimmed().toLongLong(&ok);
    return ok && iso > 0 ? std::optional(iso) : std::nullopt;
}

// The f-number of the Exif block as the camera names it. An APEX aperture value is
// exact, not the stop the camera shows: 2^(7/2) = 11.31 is its f/11. Used when the file
// has no f-number of its own, or only one worked out from the APEX value (CRW).
void fNumberFromApex(QVariantMap& exifEntries, bool fNumberIsApex) {
    const QString fNumber = QStringLiteral("FNumber");
    const QVariant given = exifEntries.value(fNumber);
    if (fNumberIsApex && given.typeId() == QMetaType::Double && given.toDouble() > 0) {
        if (const auto nominal = ApertureStops::nominalFNumber(2 * std::log2(given.toDouble()))) {
            exifEntries.insert(fNumber, *nominal);
        }
        return;
    }
    const QVariant apex = exifEntries.value(QStringLiteral("ApertureValue"));
    if (!given.isValid() && apex.typeId() == QMetaType::Double) {
        const double apertureValue = apex.toDouble();
        exifEntries.insert(
            fNumber,
            ApertureStops::nominalFNumber(apertureValue).value_or(std::exp2(apertureValue / 2)));
    }
}

void readExif(const Exiv2::ExifData& exif, QVariantMap& blocks, bool fNumberIsApex = false) {
    QVariantMap exifEntries;
    QVariantMap tiffEntries;
    QVariantMap gpsEntries;
    QVariantMap auxEntries;
    // Whether an ISO speed may stand outside the Exif block: asking exiv2 for one takes a
    // search of every entry for each of the places it knows.
    bool isoElsewhere = false;
    for (const Exiv2::Exifdatum& datum : exif) {
        const QString group = text(datum.groupName());
        QString name = text(datum.tagName());
        name = ImagePropertyNames::exifRenames().value(name, name);
        if (group == u"Photo") {
            if (name == u"MakerNote" || name.endsWith(u"Tag")) {
                continue;
            }
            insertFirstExif(exifEntries, name, datum.value());
        } else if (group == u"GPSInfo") {
            if (name.startsWith(u"GPS") && name != u"GPSVersion") {
                name = name.mid(3);  // "GPSLatitude" is "Latitude" in the GPS block
            }
            insertFirstExif(gpsEntries, name, datum.value());
        } else if (group == u"Image" && ImagePropertyNames::tiffTags().contains(name)) {
            insertFirstExif(tiffEntries, name, datum.value());
        } else if (const QString aux = ImagePropertyNames::makerNoteAuxTags().value(group + u'.' + name);
                   !aux.isEmpty()) {
            insertFirstExif(auxEntries, aux, datum.value());
        }
        if (!isoElsewhere) {
            isoElsewhere = (group == u"Image" && name == u"ISOSpeedRatings") ||
                           (group != u"Image" && group != u"Photo" && group != u"GPSInfo" &&
                            Exiv2::ExifTags::isMakerGroup(datum.groupName()));
        }
    }
    const QString iso = QStringLiteral("ISOSpeedRatings");
    if (isoElsewhere && !exifEntries.contains(iso)) {
        if (const std::optional<qint64> fromMakerNote = makerNoteIso(exif)) {
            exifEntries.insert(iso, QVariantList{*fromMakerNote});
        }
    }
    fNumberFromApex(exifEntries, fNumberIsApex);
    if (!exifEntries.isEmpty()) {
        blocks.insert(exifBlock, exifEntries);
    }
    if (!tiffEntries.isEmpty()) {
        blocks.insert(tiffBlock, tiffEntries);
    }
    if (!gpsEntries.isEmpty()) {
        blocks.insert(gpsBlock, gpsEntries);
    }
    if (!auxEntries.isEmpty()) {
        blocks.insert(auxBlock, auxEntries);
    }
}

void readIptc(const Exiv2::IptcData& iptc, QVariantMap& blocks) {
    QVariantMap entries;
    // Each list is built in place and filed once, at the end: taking it out of the block
    // and putting it back for every value copies it each time.
    QHash<QString, QVariantList> lists;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        if (datum.recordName() != "Application2") {
            continue;
        }
        const QString name = ImagePropertyNames::iptcNames().value(text(datum.tagName()));
        if (name.isEmpty()) {
            continue;
        }
        const QString value = text(datum.value().toString());
        if (ImagePropertyNames::iptcRepeatable().contains(name)) {
            lists[name] << value;
        } else {
            insertFirst(entries, name, value);
        }
    }
    for (auto list = lists.cbegin(); list != lists.cend(); ++list) {
        entries.insert(list.key(), list.value());
    }
    if (!entries.isEmpty()) {
        blocks.insert(iptcBlock, entries);
    }
}

// The auxiliary camera namespace of XMP ("aux:Lens" and friends) joins the auxiliary
// block; values already taken from the maker note stay.
void readXmpAux(const Exiv2::XmpData& xmp, QVariantMap& blocks) {
    QVariantMap entries = blocks.value(auxBlock).toMap();
    for (const Exiv2::Xmpdatum& datum : xmp) {
        if (datum.groupName() != "aux") {
            continue;
        }
        QString name = text(datum.tagName());
        if (name == u"Lens") {
            name = QStringLiteral("LensModel");
        }
        insertFirst(entries, name, text(datum.toString()));
    }
    if (!entries.isEmpty()) {
        blocks.insert(auxBlock, entries);
    }
}

// The coded size of a HEIF file's primary image, before any rotation it asks for. Cameras
// that store portrait frames upright still write the landscape size into Exif, so the
// container is the one to believe.
std::optional<std::pair<int, int>> heifCodedSize(const QString& path) {
    const std::optional<QSize> size = HeifImageSource::codedSize(path);
    return size ? std::optional(std::pair(size->width(), size->height())) : std::nullopt;
}

bool isHeif(const Exiv2::Image& image) {
    const std::string type = image.mimeType();
    return type == "image/heic" || type == "image/heif" || type == "image/avif";
}

void readTopLevel(std::optional<std::pair<int, int>> size, QVariantMap& properties) {
    if (size && size->first > 0 && size->second > 0) {
        properties.insert(QStringLiteral("PixelWidth"), qint64(size->first));
        properties.insert(QStringLiteral("PixelHeight"), qint64(size->second));
    }
    const QVariantMap tiff = properties.value(tiffBlock).toMap();
    const QVariant orientation = tiff.value(QStringLiteral("Orientation"));
    if (orientation.typeId() == QMetaType::LongLong) {
        properties.insert(QStringLiteral("Orientation"), orientation);
    }
    const QVariant unit = tiff.value(QStringLiteral("ResolutionUnit"));
    if (!unit.isValid() || unit.toLongLong() == 2) {
        const QVariant x = tiff.value(QStringLiteral("XResolution"));
        const QVariant y = tiff.value(QStringLiteral("YResolution"));
        if (x.typeId() == QMetaType::Double && y.typeId() == QMetaType::Double) {
            properties.insert(QStringLiteral("DPIWidth"), x);
            properties.insert(QStringLiteral("DPIHeight"), y);
        }
    }
}

std::optional<QVariantMap> readWithExiv2(const QString& path, bool isRawFile) {
    try {
        auto image = openExiv2StillImage(path);
        if (!image.get()) {
            return std::nullopt;
        }
        {
            // exiv2 turns the CRW capture time into text with localtime(), whose result
            // lives in one buffer shared by the whole process. (The type is asked by
            // number: asking a TIFF image for its MIME type before reading fixes its
            // primary image too early.)
            std::unique_lock<std::mutex> crwLock;
            if (image->imageType() == Exiv2::ImageType::crw) {
                crwLock = std::unique_lock(crwDateMutex);
            }
            image->readMetadata();
        }
        throwIfMappedReadFailed(*image);
        QVariantMap properties;
        // exiv2 works a CRW's f-number out of the APEX aperture of its shot record.
        readExif(image->exifData(), properties, image->imageType() == Exiv2::ImageType::crw);
        readIptc(image->iptcData(), properties);
        readXmpAux(image->xmpData(), properties);
        std::optional<std::pair<int, int>> size =
            isHeif(*image) ? heifCodedSize(path) : std::nullopt;
        if (!size && isRawFile) {
            if (const std::optional<QSize> rawSize = RawImageSize::of(*image)) {
                size = std::pair(rawSize->width(), rawSize->height());
            }
        } else if (!size) {
            size = std::pair(image->pixelWidth(), image->pixelHeight());
        }
        readTopLevel(size, properties);
        return properties;
    } catch (const std::exception&) {
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// Decodes one CR3 metadata block and files the tags of its first directory under
// `group`: each block is a TIFF structure whose first directory is the one it names.
void addDirectory(const QByteArray& tiff, const char* group, Exiv2::ExifData& into) {
    if (tiff.isEmpty()) {
        return;
    }
    QByteArray bounded = tiff;
    TiffNamedBytes::zeroCountFields(bounded);
    try {
        Exiv2::ExifData decoded;
        Exiv2::ExifParser::decode(decoded,
                                  reinterpret_cast<const Exiv2::byte*>(bounded.constData()),
                                  static_cast<uint32_t>(bounded.size()));
        for (const Exiv2::Exifdatum& datum : decoded) {
            if (datum.groupName() == "Image") {
                into.add(Exiv2::ExifKey(datum.tag(), group), &datum.value());
            }
        }
    } catch (...) {
        // A damaged block adds nothing; the others may still be fine.
    }
}

// For JPEG files exiv2 is kept from for their segments (see openExiv2StillImage): what
// our own walk of them reads, the Exif segment and the frame's size.
std::optional<QVariantMap> readWithJpegSegments(const QString& path) {
    const std::unique_ptr<FileReader> reader = FileReader::open(path);
    if (!reader || exiv2ReadsJpegMetadata(*reader)) {
        return std::nullopt;
    }
    const std::optional<JpegDecoding::Header> header = JpegSegments::readHeader(*reader);
    if (!header) {
        return std::nullopt;
    }
    Exiv2::ExifData exif;
    if (!header->exifTiff.isEmpty()) {
        QByteArray tiff = header->exifTiff;
        TiffNamedBytes::zeroCountFields(tiff);
        try {
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.constData()),
                                      uint32_t(tiff.size()));
        } catch (...) {
            exif.clear();  // a damaged Exif segment adds nothing
        }
    }
    QVariantMap properties;
    readExif(exif, properties);
    readTopLevel(std::pair(header->width, header->height), properties);
    return properties;
}

// For CR3 files whose box layout exiv2 refuses: the metadata blocks read directly.
std::optional<QVariantMap> readWithCr3Boxes(const QString& path) {
    const std::optional<Cr3Container> boxes =
        Cr3Container::read(path, Cr3Container::Parts::metadata);
    if (!boxes) {
        return std::nullopt;
    }
    Exiv2::ExifData exif;
    addDirectory(boxes->exifTiff, "Image", exif);
    addDirectory(boxes->exifDirectory, "Photo", exif);
    addDirectory(boxes->gpsDirectory, "GPSInfo", exif);
    if (exif.empty()) {
        return std::nullopt;
    }
    QVariantMap properties;
    readExif(exif, properties);
    const QVariantMap exifEntries = properties.value(exifBlock).toMap();
    const QVariant width = exifEntries.value(QStringLiteral("PixelXDimension"));
    const QVariant height = exifEntries.value(QStringLiteral("PixelYDimension"));
    std::optional<std::pair<int, int>> size;
    if (width.typeId() == QMetaType::LongLong && height.typeId() == QMetaType::LongLong &&
        width.toLongLong() < INT_MAX && height.toLongLong() < INT_MAX) {
        size = std::pair(int(width.toLongLong()), int(height.toLongLong()));
    }
    readTopLevel(size, properties);
    return properties;
}

// Sigma X3F files, which neither exiv2 nor LibRaw reads: the camera's own property
// list, mapped onto the Exif names.
std::optional<QVariantMap> readWithX3fDirectory(const QString& path) {
    const std::optional<X3fDirectory> x3f = X3fDirectory::read(path, false);
    if (!x3f) {
        return std::nullopt;
    }
    const auto number = [&](const char* name) -> std::optional<double> {
        bool ok = false;
        const double value = x3f->properties.value(QLatin1String(name)).toDouble(&ok);
        return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
    };
    QVariantMap tiff;
    for (const auto& [property, key] :
         {std::pair("CAMMANUF", "Make"), std::pair("CAMMODEL", "Model")}) {
        const QString value = x3f->properties.value(QLatin1String(property));
        if (!value.isEmpty()) {
            tiff.insert(QLatin1String(key), value);
        }
    }
    QVariantMap exif;
    if (const auto iso = number("ISO"); iso && *iso > 0 && *iso < 1e9) {
        exif.insert(QStringLiteral("ISOSpeedRatings"), QVariantList{qint64(std::lround(*iso))});
    }
    if (const auto aperture = number("APERTURE"); aperture && *aperture > 0) {
        exif.insert(QStringLiteral("FNumber"), *aperture);
    }
    // SHUTTER is in seconds; older cameras give only EXPTIME, in microseconds.
    if (const auto shutter = number("SHUTTER"); shutter && *shutter > 0) {
        exif.insert(QStringLiteral("ExposureTime"), *shutter);
    } else if (const auto integration = number("EXPTIME"); integration && *integration > 0) {
        exif.insert(QStringLiteral("ExposureTime"), *integration * 1e-6);
    }
    if (const auto focalLength = number("FLENGTH"); focalLength && *focalLength > 0) {
        exif.insert(QStringLiteral("FocalLength"), *focalLength);
    }
    if (const auto bias = number("EXPCOMP")) {
        exif.insert(QStringLiteral("ExposureBiasValue"), *bias);
    }
    // The camera's clock time, counted in seconds as if it were UTC.
    if (const auto time = number("TIME"); time && *time > 0 && *time < 1e11) {
        exif.insert(QStringLiteral("DateTimeOriginal"),
                    QDateTime::fromSecsSinceEpoch(qint64(*time), Qt::UTC)
                        .toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
    }
    QVariantMap properties;
    if (!exif.isEmpty()) {
        properties.insert(exifBlock, exif);
    }
    if (!tiff.isEmpty()) {
        properties.insert(tiffBlock, tiff);
    }
    if (x3f->width > 0 && x3f->height > 0) {
        properties.insert(QStringLiteral("PixelWidth"), qint64(x3f->width));
        properties.insert(QStringLiteral("PixelHeight"), qint64(x3f->height));
    }
    if (x3f->orientation) {
        properties.insert(QStringLiteral("Orientation"), qint64(*x3f->orientation));
    }
    return properties;
}

// LibRaw's orientation code (flip) as the EXIF code.
std::optional<qint64> exifOrientation(int flip) {
    switch (flip) {
        case 0: return 1;
        case 3: return 3;
        case 5: return 8;
        case 6: return 6;
        default: return std::nullopt;
    }
}

std::optional<QVariantMap> readWithLibRaw(const QString& path) {
    auto raw = std::make_unique<LibRawFile>();
    if (!raw->open(path)) {
        return std::nullopt;
    }
    const libraw_data_t& data = raw->imgdata;
    QVariantMap tiff;
    if (data.idata.make[0]) {
        tiff.insert(QStringLiteral("Make"), QString::fromUtf8(data.idata.make));
    }
    if (data.idata.model[0]) {
        tiff.insert(QStringLiteral("Model"), QString::fromUtf8(data.idata.model));
    }
    QVariantMap exif;
    if (data.other.iso_speed > 0 && data.other.iso_speed < 1e9) {
        exif.insert(QStringLiteral("ISOSpeedRatings"),
                    QVariantList{qint64(std::lround(data.other.iso_speed))});
    }
    if (data.other.shutter > 0) {
        exif.insert(QStringLiteral("ExposureTime"), double(data.other.shutter));
    }
    if (data.other.aperture > 0) {
        exif.insert(QStringLiteral("FNumber"), double(data.other.aperture));
    }
    if (data.other.focal_len > 0) {
        exif.insert(QStringLiteral("FocalLength"), double(data.other.focal_len));
    }
    if (data.other.timestamp > 0) {
        exif.insert(QStringLiteral("DateTimeOriginal"),
                    QDateTime::fromSecsSinceEpoch(data.other.timestamp)
                        .toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
    }
    if (data.lens.Lens[0]) {
        exif.insert(QStringLiteral("LensModel"), QString::fromUtf8(data.lens.Lens));
    }
    QVariantMap properties;
    if (!exif.isEmpty()) {
        properties.insert(exifBlock, exif);
    }
    if (!tiff.isEmpty()) {
        properties.insert(tiffBlock, tiff);
    }
    if (RawImageSize::isPlausible(QSize(data.sizes.width, data.sizes.height))) {
        properties.insert(QStringLiteral("PixelWidth"), qint64(data.sizes.width));
        properties.insert(QStringLiteral("PixelHeight"), qint64(data.sizes.height));
    }
    if (const std::optional<qint64> orientation = exifOrientation(data.sizes.flip)) {
        properties.insert(QStringLiteral("Orientation"), *orientation);
    }
    return properties;
}

}  // namespace

void initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
        // CR3 and HEIF keep their metadata in ISO media boxes, read only when asked for.
        Exiv2::enableBMFF(true);
    });
}

std::optional<QVariantMap> read(const QString& path, bool isRawFile) {
    // Every reader below parses a CR3 itself; some of them never return from boxes that
    // do not nest.
    if (Cr3Container::layoutOf(path) == Cr3Container::Layout::damaged) {
        return std::nullopt;
    }
    initialize();
    std::optional<QVariantMap> properties = readWithExiv2(path, isRawFile);
    if (!properties) {
        properties = readWithJpegSegments(path);
    }
    if (isRawFile && !properties) {
        properties = readWithCr3Boxes(path);
    }
    if (isRawFile && !properties) {
        properties = readWithX3fDirectory(path);
    }
    if (isRawFile && (!properties || !properties->contains(exifBlock))) {
        if (std::optional<QVariantMap> fromRaw = readWithLibRaw(path)) {
            return fromRaw;
        }
    }
    if (isRawFile && properties && !properties->contains(QStringLiteral("PixelWidth"))) {
        // The size the metadata gives is a placeholder: the maker's own record has it.
        if (std::optional<QVariantMap> fromRaw = readWithLibRaw(path)) {
            for (const char* key : {"PixelWidth", "PixelHeight"}) {
                if (fromRaw->contains(QLatin1String(key))) {
                    properties->insert(QLatin1String(key), fromRaw->value(QLatin1String(key)));
                }
            }
        }
    }
    return properties;
}

}  // namespace sorvela::ImageProperties
