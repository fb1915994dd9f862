#include "utilities/LRTemplatePresetReader.h"

#include "utilities/LuaTableParser.h"

#include <QFile>

namespace sorvela::LRTemplatePresetReader {

namespace {

// A table setting becomes the numbers of its positional entries, in order: tone curves are
// written as flat lists. Named entries and positional texts carry nothing the look reads.
std::vector<double> numbersOf(const LuaTable& table) {
    std::vector<double> numbers;
    numbers.reserve(table.array.size());
    for (const LuaValue& entry : table.array) {
        if (const std::optional<double> number = entry.asNumber()) {
            numbers.push_back(*number);
        }
    }
    return numbers;
}

// Stores a named entry of the settings table; a nil entry is left out.
void insertSetting(PresetSettings& settings, const QString& key, const LuaValue& value) {
    switch (value.kind()) {
        case LuaValue::Kind::string:
            settings.insert(key, PresetValue(*value.asString()));
            break;
        case LuaValue::Kind::number:
            settings.insert(key, PresetValue(*value.asNumber()));
            break;
        case LuaValue::Kind::boolean:
            settings.insert(key, PresetValue(*value.asBoolean()));
            break;
        case LuaValue::Kind::table:
            settings.insert(key, PresetValue(numbersOf(*value.asTable())));
            break;
        case LuaValue::Kind::nil:
            break;
    }
}

const LuaTable* tableField(const LuaTable& table, const char* name) {
    const LuaValue* value = table.field(QString::fromLatin1(name));
    return value ? value->asTable() : nullptr;
}

}  // namespace

PresetFileReadResult read(const QString& path, const QString& fileName) {
    return readPresetFile(path, fileName, &readBytes);
}

PresetFileReadResult readBytes(QByteArrayView bytes, const QString& fileName) {
    if (!bytes.isValidUtf8()) {
        return PresetLoadError::unreadable(fileName);
    }
    // Editors on some systems put a byte-order mark before UTF-8 text; it is no part of
    // the table.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    const std::optional<LuaValue> parsed = LuaTableParser::parse(bytes);
    const LuaTable* root = parsed ? parsed->asTable() : nullptr;
    if (!root) {
        return PresetLoadError::unreadable(fileName);
    }
    if (const LuaValue* type = root->field(QStringLiteral("type"))) {
        const QString* text = type->asString();
        if (text && *text != u"Develop") {
            return PresetLoadError::notADevelopPreset(fileName);
        }
    }
    const LuaTable* value = tableField(*root, "value");
    const LuaTable* settingsTable = value ? tableField(*value, "settings") : nullptr;
    if (!settingsTable) {
        return PresetLoadError::notADevelopPreset(fileName);
    }

    PresetFileContents contents;
    contents.settings.reserve(qsizetype(settingsTable->fields.size()));
    for (const auto& [key, entry] : settingsTable->fields) {
        insertSetting(contents.settings, key, entry);
    }
    if (const LuaValue* title = root->field(QStringLiteral("title"))) {
        if (const QString* text = title->asString()) {
            contents.title = *text;
        }
    }
    return contents;
}

}  // namespace sorvela::LRTemplatePresetReader
