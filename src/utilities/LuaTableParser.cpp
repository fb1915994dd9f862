/*
 * Holds parsed Lua values in a variant that owns a nested table through a unique_ptr, so copying a
 * value copies its whole tree and equality compares tables by content. The parser walks UTF-8
 * bytes by recursive descent with index_ as its cursor, reading one value after an optional
 * leading "name =". Every error throws a Failure carrying a byte offset from whatever depth it
 * arises; only parse catches it, storing the offset in the optional ParseError and returning
 * nothing. depth_ counts open tables so nesting stops at maximumDepth.
 */
#include "utilities/LuaTableParser.h"

#include "platform/Texts.h"
#include "utilities/CLocaleNumber.h"

#include <charconv>
#include <cmath>

namespace sorvela {

// MARK: LuaValue

LuaValue::LuaValue() : storage_(Nil{}) {}
LuaValue::LuaValue(Storage storage) : storage_(std::move(storage)) {}

LuaValue LuaValue::string(QString text) {
    return LuaValue(Storage(std::move(text)));
}
LuaValue LuaValue::number(double value) {
    return LuaValue(Storage(value));
}
LuaValue LuaValue::boolean(bool flag) {
    return LuaValue(Storage(flag));
}
LuaValue LuaValue::table(LuaTable table) {
    return LuaValue(Storage(std::make_unique<LuaTable>(std::move(table))));
}

// Starts as nil so the copy assignment has a valid value to replace; that assignment makes the
// deep copy.
LuaValue::LuaValue(const LuaValue& other) : storage_(Nil{}) {
    *this = other;
}
LuaValue::LuaValue(LuaValue&& other) noexcept = default;
LuaValue& LuaValue::operator=(LuaValue&& other) noexcept = default;
LuaValue::~LuaValue() = default;

LuaValue& LuaValue::operator=(const LuaValue& other) {
    if (this == &other) {
        return *this;
    }
    // A unique_ptr cannot be copied, so a table is cloned into a new allocation; every other
    // alternative is assigned through visit, and the if constexpr keeps the unique_ptr case out of
    // the lambda, where copying it would not compile.
    if (const LuaTable* table = other.asTable()) {
        storage_ = std::make_unique<LuaTable>(*table);
    } else {
        std::visit(
            [this](const auto& payload) {
                using Payload = std::decay_t<decltype(payload)>;
                if constexpr (!std::is_same_v<Payload, std::unique_ptr<LuaTable>>) {
                    storage_ = payload;
                }
            },
            other.storage_);
    }
    return *this;
}

// Relies on Storage listing string, number, boolean and table as its first four alternatives, in
// that order, with nil after them.
LuaValue::Kind LuaValue::kind() const {
    switch (storage_.index()) {
        case 0:
            return Kind::string;
        case 1:
            return Kind::number;
        case 2:
            return Kind::boolean;
        case 3:
            return Kind::table;
        default:
            return Kind::nil;
    }
}

const QString* LuaValue::asString() const {
    return std::get_if<QString>(&storage_);
}

std::optional<double> LuaValue::asNumber() const {
    if (const double* number = std::get_if<double>(&storage_)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<bool> LuaValue::asBoolean() const {
    if (const bool* flag = std::get_if<bool>(&storage_)) {
        return *flag;
    }
    return std::nullopt;
}

const LuaTable* LuaValue::asTable() const {
    if (const auto* table = std::get_if<std::unique_ptr<LuaTable>>(&storage_)) {
        return table->get();
    }
    return nullptr;
}

bool LuaValue::operator==(const LuaValue& other) const {
    if (kind() != other.kind()) {
        return false;
    }
    // Equal kinds mean other holds a table too; comparing the variants directly would compare the
    // unique_ptrs by address instead of the tables.
    if (const LuaTable* table = asTable()) {
        return *table == *other.asTable();
    }
    return storage_ == other.storage_;
}

const LuaValue* LuaTable::field(const QString& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

// MARK: Parser

namespace {

bool isLetter(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}
bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}
bool isSpace(char byte) {
    return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ';
}
// Letters are included so that exponents and other letter-bearing forms are gathered as one run
// and judged whole by CLocaleNumber::parse.
bool isNumberByte(char byte) {
    return isDigit(byte) || isLetter(byte) || byte == '+' || byte == '-' || byte == '.';
}

QString textOf(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

}  // namespace

QString LuaTableParser::ParseError::localizedDescription() const {
    return Texts::format(Texts::localized("Unexpected character at offset %lld."),
                         {QString::number(offset)});
}

std::optional<LuaValue> LuaTableParser::parse(const QString& text, ParseError* error) {
    const QByteArray utf8 = text.toUtf8();
    return parse(QByteArrayView(utf8), error);
}

// A leading identifier followed by '=' is skipped, so "s = { ... }" yields the table; without the
// '=' the cursor goes back, so a bare "true" still reads as a value.
std::optional<LuaValue> LuaTableParser::parse(QByteArrayView utf8, ParseError* error) {
    LuaTableParser parser(utf8);
    try {
        parser.skipSpace();
        const qsizetype start = parser.index_;
        if (parser.identifier()) {
            parser.skipSpace();
            if (!parser.atEnd() && parser.byteAt(parser.index_) == '=') {
                ++parser.index_;
            } else {
                parser.index_ = start;
            }
        }
        return parser.value();
    } catch (const Failure& failure) {
        if (error) {
            error->offset = failure.offset;
        }
        return std::nullopt;
    }
}

// The throw unwinds every parsing method up to parse, so a call here ends the method that made it.
void LuaTableParser::fail(qsizetype offset) const {
    throw Failure{offset};
}

void LuaTableParser::skipSpace() {
    while (!atEnd()) {
        const char byte = byteAt(index_);
        if (isSpace(byte)) {
            ++index_;
        } else if (byte == '-' && index_ + 1 < bytes_.size() && byteAt(index_ + 1) == '-') {
            // A line comment; "--[[" is one too, as this reader knows no block comments.
            index_ += 2;
            while (!atEnd() && byteAt(index_) != '\n') {
                ++index_;
            }
        } else {
            return;
        }
    }
}

// Only ASCII letters, digits and underscores are taken, so the slice converts as Latin-1 without
// loss.
std::optional<QString> LuaTableParser::identifier() {
    if (atEnd() || !(isLetter(byteAt(index_)) || byteAt(index_) == '_')) {
        return std::nullopt;
    }
    const qsizetype start = index_;
    while (!atEnd() &&
           (isLetter(byteAt(index_)) || isDigit(byteAt(index_)) || byteAt(index_) == '_')) {
        ++index_;
    }
    return QString::fromLatin1(bytes_.sliced(start, index_ - start));
}

LuaValue LuaTableParser::value() {
    skipSpace();
    if (atEnd()) {
        fail(index_);
    }
    const char byte = byteAt(index_);
    if (byte == '"' || byte == '\'') {
        return LuaValue::string(quotedString());
    }
    // Bracketed keys are handled by table before it calls value, so here a '[' can only begin a
    // long string; one not followed by '[' or '=' fails.
    if (byte == '[') {
        return LuaValue::string(longString());
    }
    if (byte == '{') {
        return LuaValue::table(table());
    }
    if (isDigit(byte) || byte == '+' || byte == '-' || byte == '.') {
        return LuaValue::number(number());
    }
    // Any other word, such as "foo", fails at the offset just past it; a byte that starts no word
    // fails where it stands.
    const qsizetype start = index_;
    const std::optional<QString> word = identifier();
    if (!word) {
        fail(start);
    }
    if (*word == u"true") {
        return LuaValue::boolean(true);
    }
    if (*word == u"false") {
        return LuaValue::boolean(false);
    }
    if (*word == u"nil") {
        return LuaValue::nil();
    }
    fail(index_);
}

void LuaTableParser::expect(char expected) {
    skipSpace();
    if (atEnd() || byteAt(index_) != expected) {
        fail(index_);
    }
    ++index_;
}

LuaTable LuaTableParser::table() {
    skipSpace();
    const qsizetype brace = index_;
    expect('{');
    // The check comes after the brace is consumed but reports the brace's offset; depth_ is
    // lowered only on a clean close, as a failure abandons the whole parse.
    if (depth_ >= maximumDepth) {
        fail(brace);
    }
    ++depth_;
    LuaTable result;
    while (true) {
        skipSpace();
        if (!atEnd() && byteAt(index_) == '}') {
            ++index_;
            --depth_;
            return result;
        }
        // A '[' not followed by '=' or '[' opens a key, as in ["a"] = 1; "[[text]]" or
        // "[=[text]=]" is a long string taken as a positional entry.
        const bool bracketKey = !atEnd() && byteAt(index_) == '[' &&
                                !(index_ + 1 < bytes_.size() &&
                                  (byteAt(index_ + 1) == '=' || byteAt(index_ + 1) == '['));
        if (bracketKey) {
            ++index_;
            const LuaValue key = value();
            expect(']');
            expect('=');
            LuaValue entry = value();
            QString name;
            // A number key becomes text through numericKeyText, so [1] and ["1.0"] name the same
            // field and the later one replaces the earlier; a boolean or table key fails.
            if (const QString* text = key.asString()) {
                name = *text;
            } else if (const std::optional<double> number = key.asNumber()) {
                name = numericKeyText(*number);
            } else {
                fail(index_);
            }
            result.fields.insert_or_assign(std::move(name), std::move(entry));
        } else if (auto assignment = lookaheadAssignment()) {
            index_ = assignment->second;
            result.fields.insert_or_assign(std::move(assignment->first), value());
        } else {
            result.array.push_back(value());
        }
        skipSpace();
        if (atEnd()) {
            fail(index_);
        }
        // Entries are separated by ',' or ';'; a separator just before '}' is accepted, since the
        // loop then meets the brace.
        const char separator = byteAt(index_);
        if (separator == ',' || separator == ';') {
            ++index_;
        } else if (separator != '}') {
            fail(index_);
        }
    }
}

// The opening's '=' count sets the level, and only a closing bracket pair with the same count ends
// the content: "[==[a]]b]==]" reads as "a]]b". Content is taken as is, with no escapes.
QString LuaTableParser::longString() {
    const qsizetype start = index_;
    qsizetype cursor = index_ + 1;
    qsizetype level = 0;
    while (cursor < bytes_.size() && byteAt(cursor) == '=') {
        ++level;
        ++cursor;
    }
    if (cursor >= bytes_.size() || byteAt(cursor) != '[') {
        fail(start);
    }
    const qsizetype contentStart = cursor + 1;
    // level + 2 '=' characters with both ends turned into ']': level 1 gives "]=]".
    QByteArray closing(level + 2, '=');
    closing.front() = ']';
    closing.back() = ']';
    const qsizetype contentEnd = bytes_.indexOf(QByteArrayView(closing), contentStart);
    if (contentEnd < 0) {
        fail(start);
    }
    index_ = contentEnd + closing.size();
    return textOf(bytes_.sliced(contentStart, contentEnd - contentStart));
}

// Only \t, \r, \n and decimal escapes are translated; any other escaped byte is kept itself, so
// \\, \" and \' give the bare character. Bytes are gathered and decoded as UTF-8 once the closing
// delimiter is found.
QString LuaTableParser::quotedString() {
    const char delimiter = byteAt(index_);
    ++index_;
    QByteArray collected;
    while (!atEnd()) {
        const char byte = byteAt(index_);
        if (byte == delimiter) {
            ++index_;
            return textOf(collected);
        }
        // A backslash as the final byte is kept literally, and the loop then ends without a
        // delimiter.
        if (byte != '\\' || index_ + 1 >= bytes_.size()) {
            collected.append(byte);
            ++index_;
            continue;
        }
        const char escaped = byteAt(index_ + 1);
        index_ += 2;
        if (escaped == 't') {
            collected.append('\t');
        } else if (escaped == 'r') {
            collected.append('\r');
        } else if (escaped == 'n') {
            collected.append('\n');
        } else if (isDigit(escaped)) {
            // Up to three decimal digits, reduced modulo 256: "\65" gives 'A' and "\300" gives
            // byte 44.
            int code = escaped - '0';
            for (int digits = 1; digits < 3 && !atEnd() && isDigit(byteAt(index_)); ++digits) {
                code = code * 10 + (byteAt(index_) - '0');
                ++index_;
            }
            collected.append(char(code % 256));
        } else {
            collected.append(escaped);
        }
    }
    // An unterminated string reports the end of the input as its offset.
    fail(bytes_.size());
}

double LuaTableParser::number() {
    const qsizetype start = index_;
    // The run ends at the first byte outside isNumberByte, such as ',' or '}', leaving the
    // separator for table to read.
    while (!atEnd() && isNumberByte(byteAt(index_))) {
        ++index_;
    }
    // Out-of-range numbers read as strtod gives them (infinity or zero); the look treats
    // non-finite values itself.
    const std::optional<double> result = CLocaleNumber::parse(bytes_.sliced(start, index_ - start));
    if (!result) {
        fail(start);
    }
    return *result;
}

// The cursor is always restored; on success the pair holds the name and the offset just past the
// '=', where the caller resumes.
std::optional<std::pair<QString, qsizetype>> LuaTableParser::lookaheadAssignment() {
    const qsizetype start = index_;
    std::optional<std::pair<QString, qsizetype>> result;
    if (std::optional<QString> name = identifier()) {
        skipSpace();
        const bool assigns = !atEnd() && byteAt(index_) == '=' &&
                             !(index_ + 1 < bytes_.size() && byteAt(index_ + 1) == '=');
        if (assigns) {
            result.emplace(std::move(*name), index_ + 1);
        }
    }
    index_ = start;
    return result;
}

// Fixed notation below 2^53 and down to 1e-4, else scientific: 3 gives "3.0", 0.5 gives "0.5", and
// 1e20 gives "1e+20".
QString LuaTableParser::numericKeyText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    // Decimal notation up to the largest whole number a double holds exactly; an exponent
    // beyond that and below 1e-4, as the usual text form of a double does.
    constexpr double exactWholeLimit = 9007199254740992.0;  // 2^53
    const double magnitude = std::fabs(value);
    char buffer[64];
    const bool decimal = magnitude < exactWholeLimit && (magnitude >= 1e-4 || magnitude == 0);
    const auto format = decimal ? std::chars_format::fixed : std::chars_format::scientific;
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    // Fixed output of a whole number has no point, so ".0" is added; this is what makes [3] and
    // ["3.0"] one key.
    if (decimal && !text.contains(u'.')) {
        text += QStringLiteral(".0");
    }
    return text;
}

}  // namespace sorvela
