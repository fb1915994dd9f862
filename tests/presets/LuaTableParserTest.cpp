/*
 * Tests LuaTableParser::parse on byte text. The main part is two parameterized suites. In one,
 * each text must parse to a tree written in the compact render form. In the other, each text must
 * fail and report a stated byte offset. Separate tests then check several more things: the error
 * message text, that offsets count bytes after non-ASCII text, and the nesting limit for both
 * plain braces and bracket keys. They also check that a copied value keeps its own tree, and the
 * texts numericKeyText gives for numbers used as keys. caseName turns each case label into a test
 * name.
 */
#include "utilities/LuaTableParser.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace sorvela {
namespace {

// A compact, order-stable rendering of a value, so a case states its expected tree in
// one line: strings in double quotes, numbers in shortest form, tables as
// "{positional, ...; name=value, ...}".
QString render(const LuaValue& value) {
    // A table with only named fields renders as "{; ...}", because the positional join is empty.
    // Named fields come out in the order table.fields yields them, and the underscore case expects
    // _x before a1_b even though the source lists them the other way round. The 'g', 17 format
    // prints 0.5 as "0.5" and 16 as "16".
    switch (value.kind()) {
        case LuaValue::Kind::string:
            return u'"' + *value.asString() + u'"';
        case LuaValue::Kind::number:
            return QString::number(*value.asNumber(), 'g', 17);
        case LuaValue::Kind::boolean:
            return *value.asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        case LuaValue::Kind::nil:
            return QStringLiteral("nil");
        case LuaValue::Kind::table: {
            const LuaTable& table = *value.asTable();
            QStringList positional;
            for (const LuaValue& entry : table.array) {
                positional << render(entry);
            }
            QStringList named;
            for (const auto& [name, entry] : table.fields) {
                named << name + u'=' + render(entry);
            }
            QString text = u'{' + positional.join(QStringLiteral(", "));
            if (!named.isEmpty()) {
                text += QStringLiteral("; ") + named.join(QStringLiteral(", "));
            }
            return text + u'}';
        }
    }
    // Reached only if kind() returns a value outside the five listed cases.
    return {};
}

// A test name made of the case's label: letters and digits, other characters as "_".
std::string caseName(const char* label) {
    std::string name(label);
    for (char& character : name) {
        // The cast is needed because isalnum on a negative char, such as a byte of a UTF-8
        // sequence, is undefined behaviour; gtest names may hold only letters, digits and
        // underscores.
        if (!std::isalnum(static_cast<unsigned char>(character))) {
            character = '_';
        }
    }
    return name;
}

struct ReadCase {
    const char* label;
    QByteArray text;
    QString expected;
};
// gtest calls this overload to show a parameter, so reports print the label instead of the raw
// bytes.
void PrintTo(const ReadCase& test, std::ostream* out) {
    *out << test.label;
}

class LuaTableReads : public testing::TestWithParam<ReadCase> {};

TEST_P(LuaTableReads, GivesTheExpectedValue) {
    const ReadCase& test = GetParam();
    LuaTableParser::ParseError error;
    const std::optional<LuaValue> value = LuaTableParser::parse(QByteArrayView(test.text), &error);
    // The offset is streamed only when the assertion fails, so reading the default-constructed
    // error is harmless after a success.
    ASSERT_TRUE(value.has_value()) << test.label << ": failed at " << error.offset;
    EXPECT_EQ(render(*value), test.expected) << test.label;
}

// The [1] key shows numeric keys stored by their numericKeyText form "1.0". In the decimal escape
// cases, 300 wraps to 300 - 256 = 44, a comma, and "\0651" reads three digits, 065 = 'A', leaving
// '1' as plain text.
INSTANTIATE_TEST_SUITE_P(
    Grammar, LuaTableReads,
    testing::Values(
        ReadCase{"assigned preset",
                 "s = { title = 'Warm', type = 'Develop', value = { settings = { Exposure2012 = "
                 "0.5, ToneCurvePV2012 = { 0, 0, 255, 255 } } } }",
                 "{; title=\"Warm\", type=\"Develop\", value={; settings={; Exposure2012=0.5, "
                 "ToneCurvePV2012={0, 0, 255, 255}}}}"},
        ReadCase{"bare preset",
                 "{ title = 'Warm', type = 'Develop', value = { settings = { Exposure2012 = "
                 "0.5, ToneCurvePV2012 = { 0, 0, 255, 255 } } } }",
                 "{; title=\"Warm\", type=\"Develop\", value={; settings={; Exposure2012=0.5, "
                 "ToneCurvePV2012={0, 0, 255, 255}}}}"},
        ReadCase{"keys in brackets", "{ [1] = 5, ['a b'] = 6 }", "{; 1.0=5, a b=6}"},
        ReadCase{"mixed separators and a trailing one", "{ 1, 2; 3, }", "{1, 2, 3}"},
        ReadCase{"later name replaces earlier", "{ a = 1, a = 2 }", "{; a=2}"},
        ReadCase{"names with digits and underscores", "{ a1_b = 2, _x = 3 }", "{; _x=3, a1_b=2}"},
        ReadCase{"assignment spacing", "{ a=1, b\t=\n2 }", "{; a=1, b=2}"},
        ReadCase{"flags and nil", "{ true, false, nil }", "{true, false, nil}"},
        ReadCase{"line comment", "-- a preset\n{ 1 -- one\n }", "{1}"},
        ReadCase{"no block comments", "--[[ looks like a block\n{ 2 }", "{2}"},
        ReadCase{"comment at the end of the text", "{ 3 } -- done", "{3}"},
        ReadCase{"text after the value is ignored", "{ } and then anything", "{}"},
        ReadCase{"long string", "[[a]]", "\"a\""},
        ReadCase{"long string with level", "[==[x]]y]==]", "\"x]]y\""},
        ReadCase{"long string keeps a leading line feed", "[[\nx]]", "\"\nx\""},
        ReadCase{"long string in a table after [", "{ [[a]], [=[b]=] }", "{\"a\", \"b\"}"},
        ReadCase{"tab, carriage return and line feed escapes", "'a\\tb\\rc\\nd'", "\"a\tb\rc\nd\""},
        ReadCase{"decimal escape", "'\\65'", "\"A\""},
        ReadCase{"decimal escape modulo 256", "'\\300'", "\",\""},
        ReadCase{"decimal escape stops at three digits", "'\\0651'", "\"A1\""},
        ReadCase{"one-digit decimal escape", "'\\9x'", "\"\tx\""},
        ReadCase{"other escapes stand for the byte", "'\\q\\a\\\\\\''", "\"qa\\'\""},
        ReadCase{"the other quote is ordinary", "\"it's\"", "\"it's\""},
        ReadCase{"raw line feed in a string", "'a\nb'", "\"a\nb\""},
        ReadCase{"invalid UTF-8 is replaced", "'\\255'", "\"\uFFFD\""},
        ReadCase{"UTF-8 text", "'Caf\xC3\xA9'", "\"Caf\u00E9\""},
        ReadCase{"hexadecimal", "0x10", "16"}, ReadCase{"hexadecimal float", "0x1p4", "16"},
        ReadCase{"signed fraction", "-.5", "-0.5"}, ReadCase{"explicit plus", "+3", "3"},
        ReadCase{"trailing point", "5.", "5"}, ReadCase{"exponent", "1e-3", "0.001"},
        ReadCase{"signed infinity", "-inf", "-inf"},
        ReadCase{"out of range reads as infinity", "1e999", "inf"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return caseName(info.param.label); });

struct FailCase {
    const char* label;
    QByteArray text;
    qint64 offset;
};
void PrintTo(const FailCase& test, std::ostream* out) {
    *out << test.label;
}

class LuaTableFailures : public testing::TestWithParam<FailCase> {};

TEST_P(LuaTableFailures, FailAtTheStatedOffset) {
    const FailCase& test = GetParam();
    // Starting at -1 makes the offset check fail if the parser reports failure without setting an
    // offset.
    LuaTableParser::ParseError error{-1};
    const std::optional<LuaValue> value = LuaTableParser::parse(QByteArrayView(test.text), &error);
    // The message after << is evaluated only when the assertion fails, which is when value holds
    // something, so *value is only dereferenced then.
    ASSERT_FALSE(value.has_value()) << test.label << ": read " << render(*value).toStdString();
    EXPECT_EQ(error.offset, test.offset) << test.label;
}

// An unknown word reports the offset just past it: in "{ x = 12, abc }" the word abc spans 10 to
// 12, giving 13, and "return" ends at 6. A number followed by letters fails at its first digit. An
// unclosed long string fails at its opening bracket. An unclosed quoted string fails at the end of
// the text.
INSTANTIATE_TEST_SUITE_P(
    Grammar, LuaTableFailures,
    testing::Values(FailCase{"return before the table", "return { }", 6},
                    FailCase{"double comma", "{ 1,, 2 }", 4},
                    FailCase{"form feed is not space", "\f{ }", 0}, FailCase{"empty text", "", 0},
                    FailCase{"only space", "  \n", 3},
                    FailCase{"bracket that opens no long string", "[1]", 0},
                    FailCase{"bracket and level without a second bracket", "[=x]]", 0},
                    FailCase{"long string with = in a table", "{ [=x]=] }", 2},
                    FailCase{"unclosed long string", "{ [[abc }", 2},
                    FailCase{"unclosed quoted string", "'abc", 4},
                    FailCase{"backslash as the last byte", "'abc\\", 5},
                    FailCase{"letters after digits", "12abc", 0},
                    FailCase{"letters after digits in a table", "{ 12abc }", 2},
                    FailCase{"sign inside a number", "1-2", 0}, FailCase{"bare point", ".", 0},
                    FailCase{"unknown word", "{ x = 12, abc }", 13},
                    FailCase{"bare infinity is a word", "inf", 3},
                    FailCase{"equality in an entry", "{ x == 1 }", 3},
                    FailCase{"second = after the variable", "s == { }", 3},
                    FailCase{"unclosed table", "{ 1, 2", 6},
                    FailCase{"missing separator", "{ 1 2 }", 4},
                    FailCase{"key that is a flag", "{ [true] = 1 }", 12},
                    FailCase{"bracket key without =", "{ ['a'] 1 }", 8},
                    FailCase{"non-ASCII name", "{ \xC3\xA9 = 1 }", 2},
                    FailCase{"byte-order mark", "\xEF\xBB\xBF{ }", 0}),
    [](const testing::TestParamInfo<FailCase>& info) { return caseName(info.param.label); });

TEST(LuaTableParser, ErrorTextNamesTheOffset) {
    LuaTableParser::ParseError error;
    ASSERT_FALSE(LuaTableParser::parse(QByteArrayView("{ x = 12, abc }"), &error));
    // The message is expected to quote the same offset that the failure suite checks for this
    // text.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unexpected character at offset 13."));
}

TEST(LuaTableParser, OffsetsCountBytesNotCharacters) {
    // "é" is two bytes, so the unknown word after it ends at byte 9, not 8.
    LuaTableParser::ParseError error;
    ASSERT_FALSE(LuaTableParser::parse(QStringLiteral(u"{ 'é', x }"), &error));
    EXPECT_EQ(error.offset, 9);
}

TEST(LuaTableParser, DeepNestingFailsAtTheBraceBeyondTheLimit) {
    const QByteArray deep = QByteArray(100000, '{') + QByteArray(100000, '}');
    LuaTableParser::ParseError error;
    EXPECT_FALSE(LuaTableParser::parse(QByteArrayView(deep), &error));
    // With 100000 braces the failure lands on the brace at index maximumDepth, so braces 0 through
    // maximumDepth - 1 are accepted; the second half confirms that exactly maximumDepth levels
    // parse.
    EXPECT_EQ(error.offset, LuaTableParser::maximumDepth);

    const int depth = LuaTableParser::maximumDepth;
    const QByteArray deepest = QByteArray(depth, '{') + QByteArray(depth, '}');
    EXPECT_TRUE(LuaTableParser::parse(QByteArrayView(deepest)));
}

TEST(LuaTableParser, DeepBracketKeysCountAsNesting) {
    QByteArray text;
    for (int level = 0; level < 1000; ++level) {
        text += "{[";
    }
    LuaTableParser::ParseError error;
    EXPECT_FALSE(LuaTableParser::parse(QByteArrayView(text), &error));
    // The failure lands on the '{' that starts the pair after maximumDepth complete "{[" pairs, at
    // byte 2 * maximumDepth, so each brace plus bracket pair counts as one level.
    EXPECT_EQ(error.offset, 2 * LuaTableParser::maximumDepth);
}

TEST(LuaTableParser, CopiesAreIndependent) {
    std::optional<LuaValue> value = LuaTableParser::parse(QByteArrayView("{ a = { 1 } }"));
    ASSERT_TRUE(value);
    LuaValue copy = *value;
    // Replacing the original with nil after the copy must leave the copy's nested table readable,
    // so the copy cannot depend on the original's tree.
    value = LuaValue::nil();
    EXPECT_EQ(render(copy), QStringLiteral("{; a={1}}"));
}

// Integral values gain ".0" and keep the sign of zero. Large and small values use an exponent with
// at least two digits, such as "1e+20" and "1e-05". Infinities and NaN give "inf", "-inf" and
// "nan".
TEST(LuaTableParser, NumericKeyTexts) {
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {1, "1.0"},        {-3, "-3.0"},        {2.5, "2.5"},
        {0.1, "0.1"},      {0, "0.0"},          {-0.0, "-0.0"},
        {1e20, "1e+20"},   {1e-5, "1e-05"},     {123456.0, "123456.0"},
        {INFINITY, "inf"}, {-INFINITY, "-inf"}, {NAN, "nan"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(LuaTableParser::numericKeyText(test.number), QString::fromLatin1(test.text))
            << test.number;
    }
}

}  // namespace
}  // namespace sorvela
