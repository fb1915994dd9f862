/*
 * Tests LRTemplatePresetReader, mostly through readBytes on inline text under one fixed file name,
 * and once through read on a path that does not exist. The successful cases cover the optional
 * leading assignment, which kinds of setting value survive conversion, when a title is kept, and a
 * leading byte-order mark. The failing cases sort errors into two kinds. Text that cannot be
 * parsed is unreadable. A parsed table without the expected develop shape is notADevelopPreset.
 */
#include "PresetReaderSupport.h"
#include "support/TestSupport.h"
#include "utilities/LRTemplatePresetReader.h"

#include <QTemporaryDir>

namespace sorvela {
namespace {

using test::contentsOf;
using test::errorOf;
using test::list;

// Every error case expects this exact name back from fileName(), so the reader must carry the name
// it was given into its errors.
const QString name = QStringLiteral("Warm.lrtemplate");

PresetFileReadResult readText(const QByteArray& text) {
    return LRTemplatePresetReader::readBytes(text, name);
}

TEST(LRTemplatePresetReader, ReadsTitleAndSettingsWithOrWithoutAssignment) {
    const QByteArray table =
        "{ title = 'Warm', type = 'Develop', value = { settings = { Exposure2012 = 0.5, "
        "ToneCurvePV2012 = { 0, 0, 255, 255 } } } }";
    // The same table is read with "s = " in front and without it, and both must give identical
    // titles and settings.
    for (const QByteArray& text : {"s = " + table, table}) {
        const PresetFileContents contents = contentsOf(readText(text));
        EXPECT_EQ(contents.title, QStringLiteral("Warm"));
        PresetSettings expected;
        expected.insert(QStringLiteral("Exposure2012"), PresetValue(0.5));
        expected.insert(QStringLiteral("ToneCurvePV2012"), list({0, 0, 255, 255}));
        EXPECT_EQ(contents.settings, expected) << text.toStdString();
    }
}

TEST(LRTemplatePresetReader, ConvertsEachKindOfSetting) {
    // Per the expected map, texts, numbers (as double) and flags are kept. Nil values and
    // positional entries of settings are dropped. A nested table keeps only its positional numbers
    // in order, so Curve {1, 'x', 2, name = 3, {4}} gives {1, 2}. A table with no positional
    // numbers, such as Look or Texts, becomes an empty list.
    const PresetFileContents contents = contentsOf(
        readText("s = { value = { settings = { Text = 'Adobe Standard', Number = -3, Flag = true, "
                 "Gone = nil, Curve = { 1, 'x', 2, name = 3, { 4 } }, Look = { Name = 'Vivid' }, "
                 "Texts = { 'a', 'b' }, 99, 'positional' } } }"));
    PresetSettings expected;
    expected.insert(QStringLiteral("Text"), PresetValue(QStringLiteral("Adobe Standard")));
    expected.insert(QStringLiteral("Number"), PresetValue(-3.0));
    expected.insert(QStringLiteral("Flag"), PresetValue(true));
    expected.insert(QStringLiteral("Curve"), list({1, 2}));
    expected.insert(QStringLiteral("Look"), list({}));
    expected.insert(QStringLiteral("Texts"), list({}));
    EXPECT_EQ(contents.settings, expected);
    // The table has no title key, so the title stays absent rather than empty.
    EXPECT_FALSE(contents.title.has_value());
}

TEST(LRTemplatePresetReader, TitleMustBeText) {
    EXPECT_FALSE(contentsOf(readText("{ title = 5, value = { settings = {} } }")).title);
    // A numeric title is treated as absent, but an empty quoted title is kept as an empty string,
    // so has_value() tells the two apart.
    EXPECT_EQ(contentsOf(readText("{ title = '', value = { settings = {} } }")).title, QString());
}

TEST(LRTemplatePresetReader, DropsAByteOrderMark) {
    const PresetFileContents contents =
        contentsOf(readText("\xEF\xBB\xBFs = { title = 'Warm', value = { settings = {} } }"));
    EXPECT_EQ(contents.title, QStringLiteral("Warm"));
}

TEST(LRTemplatePresetReader, RefusesWhatIsNoDevelopPreset) {
    using Kind = PresetLoadError::Kind;
    // Parse failures, including nesting 100000 braces deep, give unreadable. Shape failures give
    // notADevelopPreset. The type check is case sensitive ('develop' fails), yet the cases with no
    // type key at all fail only because value or settings is missing or has the wrong kind.
    const struct {
        const char* label;
        QByteArray text;
        Kind expected;
    } cases[] = {
        {"return before the table", "return { value = { settings = {} } }", Kind::unreadable},
        {"not a table", "s = 5", Kind::unreadable},
        {"not UTF-8", "s = { title = '\xFF', value = { settings = {} } }", Kind::unreadable},
        {"unclosed table", "s = { value = { settings = {} }", Kind::unreadable},
        {"deep nesting", QByteArray(100000, '{'), Kind::unreadable},
        {"type in lower case", "{ type = 'develop', value = { settings = {} } }",
         Kind::notADevelopPreset},
        {"another preset type", "{ type = 'LocalizedAdjustmentPreset', value = { settings = {} } }",
         Kind::notADevelopPreset},
        {"no value", "{ type = 'Develop' }", Kind::notADevelopPreset},
        {"value is text", "{ value = 'settings' }", Kind::notADevelopPreset},
        {"settings is text", "{ value = { settings = 'none' } }", Kind::notADevelopPreset},
        {"no settings", "{ value = { } }", Kind::notADevelopPreset},
    };
    for (const auto& test : cases) {
        const std::optional<PresetLoadError> error = errorOf(readText(test.text));
        // ASSERT stops the whole test at the first case that unexpectedly loads, and the label
        // names it.
        ASSERT_TRUE(error.has_value()) << test.label;
        EXPECT_EQ(error->kind(), test.expected) << test.label;
        EXPECT_EQ(error->fileName(), name) << test.label;
    }
}

TEST(LRTemplatePresetReader, AcceptsATypeThatIsNotText) {
    // Only a text type is compared; a number, flag or table in the type field passes, and the one
    // setting A = 1 must still be read.
    for (const QByteArray& type : {QByteArray("5"), QByteArray("true"), QByteArray("{}")}) {
        const QByteArray text = "{ type = " + type + ", value = { settings = { A = 1 } } }";
        EXPECT_EQ(contentsOf(readText(text)).settings.size(), 1) << text.toStdString();
    }
}

TEST(LRTemplatePresetReader, MissingFileIsUnreadable) {
    QTemporaryDir folder;
    // The temporary folder is new and empty, so this path names no file and reading it must fail
    // as unreadable.
    const std::optional<PresetLoadError> error =
        errorOf(LRTemplatePresetReader::read(folder.filePath(name), name));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PresetLoadError::Kind::unreadable);
}

}  // namespace
}  // namespace sorvela
