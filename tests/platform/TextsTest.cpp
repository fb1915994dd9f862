/*
 * Checks the text helpers in Texts: byte counts in decimal units with rounding that depends on
 * size, filling of printf-like placeholders, and abbreviated dates that follow the locale. Each
 * test walks a table of inputs with exact expected strings, compared as std::string so failures
 * print readably.
 */
#include <gtest/gtest.h>

#include "platform/Texts.h"

namespace sorvela {
namespace {

TEST(Texts, ByteCountInFileStyle) {
    // Units are powers of 1000. 1499 bytes rounds to 1 KB and 1500 to 2 KB, and 999,500 rounds up
    // into the next unit as 1 MB. MB shows one decimal (1,250,000 gives 1.3 MB), GB shows two
    // (1,234,567,890 gives 1.23 GB), and whole values drop their decimals.
    const struct {
        qint64 bytes;
        const char* expected;
    } cases[] = {
        {0, "Zero KB"},          {1, "1 byte"},           {999, "999 bytes"},
        {1000, "1 KB"},          {1499, "1 KB"},          {1500, "2 KB"},
        {999'499, "999 KB"},     {999'500, "1 MB"},       {1'250'000, "1.3 MB"},
        {2'000'000, "2 MB"},     {1'234'567'890, "1.23 GB"}, {5'000'000'000'000, "5 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts::byteCount(c.bytes).toStdString(), c.expected) << c.bytes;
    }
}

TEST(Texts, FormatFillsPlaceholdersInOrder) {
    // Both %@ and %lld take the next argument in order. A lone % with no arguments is left as
    // written.
    EXPECT_EQ(Texts::format("Not enough space: %@ needed, %@ available.", {"2 GB", "1 GB"}),
              "Not enough space: 2 GB needed, 1 GB available.");
    EXPECT_EQ(Texts::format("%lld marked · %@", {"3", "12 MB"}), "3 marked · 12 MB");
    EXPECT_EQ(Texts::format("100%", {}), "100%");
}

TEST(Texts, AbbreviatedDateTimeFollowsTheLocale) {
    // A late-evening time shows whether each locale uses a 12- or a 24-hour clock.
    const QDateTime moment(QDate(2026, 12, 14), QTime(22, 20, 31));
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        // Weekdays and zones stand first, last or in parentheses, set off by a comma or not.
        {"en_US", "Dec 14, 2026 at 10:20:31 PM"},
        {"en_GB", "14 Dec 2026 at 22:20:31"},
        {"de_DE", "14. Dez. 2026 22:20:31"},
        {"es_ES", "14 de dic de 2026 22:20:31"},
        {"ja_JP", "2026年12月14日 22時20分31秒"},
        {"zh_CN", "2026年12月14日 22:20:31"},
        {"hu_HU", "2026. dec. 14. 22:20:31"},
        {"ar_EG", "١٤ ديسمبر ٢٠٢٦ ١٠:٢٠:٣١ م"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts::abbreviatedDateTime(moment, QLocale(c.locale)).toStdString(), c.expected)
            << c.locale;
    }
    // Without a locale given, the user's own is used.
    const QLocale previous;
    QLocale::setDefault(QLocale("de_DE"));
    EXPECT_EQ(Texts::abbreviatedDateTime(moment).toStdString(), "14. Dez. 2026 22:20:31");
    QLocale::setDefault(previous);
}

}  // namespace
}  // namespace sorvela
