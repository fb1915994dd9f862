#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace sorvela {

// The value of one develop setting as a preset file holds it. The alternatives keep this
// order (text, number, flag, list) so that `index()` names the case; lists carry tone-curve
// points and other numeric series flattened as x1, y1, x2, y2, ...
using PresetValue = std::variant<QString, double, bool, std::vector<double>>;

// Settings of one preset by the key the preset file spells.
using PresetSettings = QHash<QString, PresetValue>;

namespace PresetValues {

// Decodes one JSON value of the built-in collection. A number is tried first, then a flag,
// a list of numbers and a text, so 1 is a number, "1" a text and true a flag. null, an
// object or an array holding anything but numbers give nothing, with the reason in `error`.
std::optional<PresetValue> fromJson(const QJsonValue& json, QString* error = nullptr);

// The number held under `key`, or nothing when the key is missing, holds another case, or
// holds a number that is not finite: "nan" or "inf" in a preset file must never reach a
// look, so such a setting counts as absent.
std::optional<double> number(const PresetSettings& settings, const QString& key);
double number(const PresetSettings& settings, const QString& key, double fallback);

// The text, flag or list held under `key`, or nothing when the key holds another case.
std::optional<QString> text(const PresetSettings& settings, const QString& key);
std::optional<bool> flag(const PresetSettings& settings, const QString& key);
const std::vector<double>* list(const PresetSettings& settings, const QString& key);

}  // namespace PresetValues
}  // namespace sorvela
