#include <gtest/gtest.h>

#include "platform/Texts.h"

namespace sorvela {
namespace {

TEST(Texts, ByteCountInFileStyle) {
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
    EXPECT_EQ(Texts::format("Not enough space: %@ needed, %@ available.", {"2 GB", "1 GB"}),
              "Not enough space: 2 GB needed, 1 GB available.");
    EXPECT_EQ(Texts::format("%lld marked · %@", {"3", "12 MB"}), "3 marked · 12 MB");
    EXPECT_EQ(Texts::format("100%", {}), "100%");
}

}  // namespace
}  // namespace sorvela
