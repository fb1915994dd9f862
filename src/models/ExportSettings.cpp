/*
 * Maps export formats to and from their stored raw texts and reads and writes ExportSettings as
 * one compact JSON object. fromJSON checks every required key's type before copying any field, so
 * a stored object either decodes whole or yields nothing. longEdge is the one optional key and
 * goes through wholeNumber.
 */
#include "models/ExportSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace sorvela {

namespace ExportFormats {

// The list is built on the first call and kept for the rest of the program.
const QList<ExportSettings::Format>& all() {
    static const QList<ExportSettings::Format> formats{
        ExportSettings::Format::jpeg, ExportSettings::Format::heif, ExportSettings::Format::png};
    return formats;
}

QString rawValue(ExportSettings::Format format) {
    switch (format) {
        case ExportSettings::Format::jpeg:
            return QStringLiteral("jpeg");
        case ExportSettings::Format::heif:
            return QStringLiteral("heif");
        case ExportSettings::Format::png:
            return QStringLiteral("png");
    }
    // Reached only for a value outside the enum's cases; the empty text it gives matches no format
    // in fromRawValue.
    return {};
}

// Compares exact texts, case included, so "JPEG" is refused.
std::optional<ExportSettings::Format> fromRawValue(const QString& raw) {
    for (const auto format : all()) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

}  // namespace ExportFormats

QByteArray ExportSettings::toJSON() const {
    QJsonObject object{
        {QStringLiteral("format"), ExportFormats::rawValue(format)},
        {QStringLiteral("quality"), quality},
        {QStringLiteral("uses16Bit"), uses16Bit},
        {QStringLiteral("keepsLocation"), keepsLocation},
        {QStringLiteral("appliesLook"), appliesLook},
    };
    // Without a long edge the key is left out, which fromJSON reads back as full size.
    if (longEdge) {
        object.insert(QStringLiteral("longEdge"), *longEdge);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

// JSON numbers arrive as doubles; an integer field accepts only whole values that a
// 64-bit integer holds exactly.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // 9.0e15 stays below 2^53, past which doubles skip integers, so every accepted value converts
    // exactly; 1200.0 passes, while 1200.5 and infinity do not.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

}  // namespace

std::optional<ExportSettings> ExportSettings::fromJSON(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Malformed JSON fails, and so does a document whose top level is not an object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue format = object.value(QStringLiteral("format"));
    const QJsonValue quality = object.value(QStringLiteral("quality"));
    const QJsonValue uses16Bit = object.value(QStringLiteral("uses16Bit"));
    const QJsonValue keepsLocation = object.value(QStringLiteral("keepsLocation"));
    const QJsonValue appliesLook = object.value(QStringLiteral("appliesLook"));
    const QJsonValue longEdge = object.value(QStringLiteral("longEdge"));
    // quality is checked only for being a number, not for its range.
    if (!format.isString() || !quality.isDouble() || !uses16Bit.isBool() ||
        !keepsLocation.isBool() || !appliesLook.isBool()) {
        return std::nullopt;
    }
    const auto parsedFormat = ExportFormats::fromRawValue(format.toString());
    if (!parsedFormat) {
        return std::nullopt;
    }
    ExportSettings settings;
    settings.format = *parsedFormat;
    settings.quality = quality.toDouble();
    settings.uses16Bit = uses16Bit.toBool();
    settings.keepsLocation = keepsLocation.toBool();
    settings.appliesLook = appliesLook.toBool();
    // An absent key and an explicit null both mean full size; any other value that is not a whole
    // number fails the whole decode.
    if (!longEdge.isUndefined() && !longEdge.isNull()) {
        settings.longEdge = wholeNumber(longEdge);
        if (!settings.longEdge) {
            return std::nullopt;
        }
    }
    return settings;
}

}  // namespace sorvela
