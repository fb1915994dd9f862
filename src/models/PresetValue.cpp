/*
 * Converts the JSON values of the built-in collection into PresetValue variants and reads typed
 * values back out of a settings hash. fromJson tries each case in a fixed order and builds the
 * variant in place. The four lookups share one pattern: find the key, then accept it only when it
 * holds the wanted alternative, else give nothing.
 */
#include "models/PresetValue.h"

#include <QJsonArray>

#include <cmath>

namespace sorvela::PresetValues {

namespace {

// Names a JSON type for the error text; Undefined, as Qt returns for a missing object key, reads
// as "nothing".
QString typeName(const QJsonValue& json) {
    switch (json.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a flag");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a text");
        case QJsonValue::Array:
            return QStringLiteral("an array");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("nothing");
}

// Gives a list only when every element is a number; [] gives an empty list, and a single
// non-number element rejects the whole array.
std::optional<std::vector<double>> numberList(const QJsonValue& json) {
    if (!json.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = json.toArray();
    std::vector<double> numbers;
    numbers.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue& element : array) {
        if (!element.isDouble()) {
            return std::nullopt;
        }
        numbers.push_back(element.toDouble());
    }
    return numbers;
}

}  // namespace

std::optional<PresetValue> fromJson(const QJsonValue& json, QString* error) {
    // Built in place: moving a finished variant into the optional trips a false
    // "may be used uninitialized" warning in g++ 12.
    std::optional<PresetValue> value;
    if (json.isDouble()) {
        value.emplace(std::in_place_type<double>, json.toDouble());
    } else if (json.isBool()) {
        value.emplace(std::in_place_type<bool>, json.toBool());
    } else if (auto numbers = numberList(json)) {
        value.emplace(std::in_place_type<std::vector<double>>, std::move(*numbers));
    } else if (json.isString()) {
        value.emplace(std::in_place_type<QString>, json.toString());
    }
    if (value) {
        return value;
    }
    // Every attempt failed; the text attempt's complaint is the one reported.
    if (error) {
        *error = QStringLiteral("Expected a text but found %1 instead.").arg(typeName(json));
    }
    return std::nullopt;
}

std::optional<double> number(const PresetSettings& settings, const QString& key) {
    const auto found = settings.constFind(key);
    if (found == settings.cend()) {
        return std::nullopt;
    }
    const double* value = std::get_if<double>(&found.value());
    // A value that is not finite is treated like a missing key, so the fallback overload returns
    // its fallback instead.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return *value;
}

double number(const PresetSettings& settings, const QString& key, double fallback) {
    return number(settings, key).value_or(fallback);
}

std::optional<QString> text(const PresetSettings& settings, const QString& key) {
    const auto found = settings.constFind(key);
    if (found == settings.cend()) {
        return std::nullopt;
    }
    if (const QString* value = std::get_if<QString>(&found.value())) {
        return *value;
    }
    return std::nullopt;
}

std::optional<bool> flag(const PresetSettings& settings, const QString& key) {
    const auto found = settings.constFind(key);
    if (found == settings.cend()) {
        return std::nullopt;
    }
    if (const bool* value = std::get_if<bool>(&found.value())) {
        return *value;
    }
    return std::nullopt;
}

// The pointer refers into the storage of settings, so it stays valid only while that hash is
// neither modified nor destroyed.
const std::vector<double>* list(const PresetSettings& settings, const QString& key) {
    const auto found = settings.constFind(key);
    if (found == settings.cend()) {
        return nullptr;
    }
    return std::get_if<std::vector<double>>(&found.value());
}

}  // namespace sorvela::PresetValues
