#pragma once

#include <QByteArrayView>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace sorvela {

struct LuaTable;

// One value of a Lua table literal. Tables are held by value: copying a value copies
// the whole tree, so a value never shares state with another.
class LuaValue {
public:
    enum class Kind { string, number, boolean, table, nil };

    LuaValue();  // nil
    static LuaValue string(QString text);
    static LuaValue number(double value);
    static LuaValue boolean(bool flag);
    static LuaValue table(LuaTable table);
    static LuaValue nil() { return {}; }

    LuaValue(const LuaValue& other);
    LuaValue(LuaValue&& other) noexcept;
    LuaValue& operator=(const LuaValue& other);
    LuaValue& operator=(LuaValue&& other) noexcept;
    ~LuaValue();

    Kind kind() const;
    // Each accessor gives the payload when the value is of that kind, else nothing.
    const QString* asString() const;
    std::optional<double> asNumber() const;
    std::optional<bool> asBoolean() const;
    const LuaTable* asTable() const;

    bool operator==(const LuaValue& other) const;

private:
    struct Nil {
        bool operator==(const Nil&) const = default;
    };
    using Storage = std::variant<QString, double, bool, std::unique_ptr<LuaTable>, Nil>;
    explicit LuaValue(Storage storage);
    Storage storage_;
};

struct LuaTable {
    // Positional entries in the order they appear.
    std::vector<LuaValue> array;
    // Named entries; a later entry with the same name replaces an earlier one.
    std::map<QString, LuaValue> fields;

    // The named entry `name`, or nullptr.
    const LuaValue* field(const QString& name) const;
    bool operator==(const LuaTable& other) const = default;
};

// A reader of the literal subset of Lua that Lightroom writes into its preset files: one
// table constructor, optionally assigned to a variable. It never runs Lua. Positions are
// 0-based byte offsets into the UTF-8 text.
class LuaTableParser {
public:
    struct ParseError {
        qint64 offset = 0;
        // "Unexpected character at offset N."
        QString localizedDescription() const;
    };

    // Tables nested deeper than this fail at the "{" that goes one level too deep. Presets
    // nest three or four levels; the limit keeps a hostile file from exhausting the stack,
    // since the presets folder is read at every launch.
    static constexpr int maximumDepth = 200;

    // Reads the value in `utf8`, skipping a leading "name =" if present. Text after the
    // value is ignored. On failure returns nothing and fills `error` when given.
    static std::optional<LuaValue> parse(QByteArrayView utf8, ParseError* error = nullptr);
    static std::optional<LuaValue> parse(const QString& text, ParseError* error = nullptr);

    // The text form of a numeric key in brackets: the shortest decimal that reads back as
    // the same number, whole numbers written with ".0" (1 gives "1.0", 2.5 gives "2.5").
    static QString numericKeyText(double value);

private:
    struct Failure {
        qint64 offset;
    };

    explicit LuaTableParser(QByteArrayView bytes) : bytes_(bytes) {}

    bool atEnd() const { return index_ >= bytes_.size(); }
    char byteAt(qsizetype offset) const { return bytes_[offset]; }
    [[noreturn]] void fail(qsizetype offset) const;

    void skipSpace();
    std::optional<QString> identifier();
    LuaValue value();
    void expect(char expected);
    LuaTable table();
    QString longString();
    QString quotedString();
    double number();
    // The name and the offset just after its "=" when an assignment "name =" (and not
    // "name ==") starts at the read position. Never moves the read position.
    std::optional<std::pair<QString, qsizetype>> lookaheadAssignment();

    QByteArrayView bytes_;
    qsizetype index_ = 0;
    int depth_ = 0;
};

}  // namespace sorvela
