/*
 * Pins down how CLocaleNumber::parse reads bytes: the whole span must be a number in C-locale
 * form, or the result is empty. Signs, exponents, bare leading or trailing points, hexadecimal and
 * infinities parse; spaces, commas, trailing text and NUL bytes anywhere do not.
 */
#include "utilities/CLocaleNumber.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvela {
namespace {

TEST(CLocaleNumber, ReadsTheWholeTextOrNothing) {
    const double none = std::numeric_limits<double>::quiet_NaN();  // marks "no number"
    const double infinity = std::numeric_limits<double>::infinity();
    // NUL cases are built with explicit lengths, which a plain C string would cut short.
    const struct {
        QByteArray text;
        double expected;
    } cases[] = {
        {"+0.50", 0.5},
        {"-1", -1},
        {"25", 25},
        {"1e2", 100},
        {".5", 0.5},
        {"5.", 5},
        {"0x1F", 31},
        {"-inf", -infinity},
        {"1e999", infinity},
        {"", none},
        {" 1", none},
        {"1 ", none},
        {"\t1", none},
        {"1,5", none},
        {"12abc", none},
        {"abc", none},
        {QByteArray("1\0", 2), none},
        {QByteArray("\0"
                    "1",
                    2),
         none},
    };
    for (const auto& test : cases) {
        const std::optional<double> value = CLocaleNumber::parse(QByteArrayView(test.text));
        if (std::isnan(test.expected)) {
            EXPECT_FALSE(value.has_value()) << test.text.toStdString();
        } else {
            ASSERT_TRUE(value.has_value()) << test.text.toStdString();
            EXPECT_EQ(*value, test.expected) << test.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace sorvela
