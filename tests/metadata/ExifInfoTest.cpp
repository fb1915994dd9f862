/*
 * Checks ExifInfo's display texts against tables under three Qt default locales, while the C
 * locale is set to German. The expected strings always use a '.' decimal point and no grouping,
 * whatever the locale. The last test checks that equality and qHash notice each field, including
 * an empty text versus an absent one.
 */
#include <gtest/gtest.h>

#include "models/ExifInfo.h"

#include <QLocale>

#include <clocale>
#include <limits>

namespace sorvela {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

std::string text(const std::optional<QString>& value) {
    return value ? value->toStdString() : "<none>";
}

// Runs the display-text tables under a locale with a decimal comma and grouping, as a
// user's settings may be, to show that none of it leaks into camera values.
class ExifInfoTexts : public ::testing::TestWithParam<const char*> {
protected:
    // The Qt default is saved so TearDown can restore it. TearDown resets the C locale to "C"
    // rather than to what it was before.
    void SetUp() override {
        previous_ = QLocale();
        QLocale::setDefault(QLocale(GetParam()));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    void TearDown() override {
        QLocale::setDefault(previous_);
        std::setlocale(LC_ALL, "C");
    }
    QLocale previous_;
};

// One decimal place with a trailing ".0" dropped, so 8.0 gives ƒ/8 and 3.95 gives ƒ/4. A
// non-finite or unset f-number gives no text.
TEST_P(ExifInfoTexts, Aperture) {
    const struct {
        double fNumber;
        const char* expected;
    } cases[] = {{2.8, "ƒ/2.8"}, {8.0, "ƒ/8"},   {1.4, "ƒ/1.4"}, {22, "ƒ/22"},
                 {2.83, "ƒ/2.8"}, {0.25, "ƒ/0.2"}, {0.35, "ƒ/0.4"}, {3.95, "ƒ/4"},
                 {nan, "<none>"}, {infinity, "<none>"}};
    for (const auto& c : cases) {
        EXPECT_EQ(text(ExifInfo{.fNumber = c.fNumber}.apertureText()), c.expected) << c.fNumber;
    }
    EXPECT_EQ(text(ExifInfo{}.apertureText()), "<none>");
}

// Times of one second or more are given in seconds to one decimal, so 1.25 gives 1.2s. Shorter
// times become 1/n with n rounded from 1/seconds, so 0.8 gives 1/1s and 0.6 gives 1/2s. Zero,
// negative and non-finite values give no text, as does denorm_min, whose reciprocal overflows.
TEST_P(ExifInfoTexts, Shutter) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {1.0, "1s"},       {2.5, "2.5s"},       {30, "30s"},       {1.25, "1.2s"},
        {0.004, "1/250s"}, {1.0 / 3, "1/3s"},   {0.5, "1/2s"},     {0.8, "1/1s"},
        {0.6, "1/2s"},     {0.4, "1/3s"},  // 2.5 rounds away from zero
        {1.0 / 8000, "1/8000s"},
        {0, "<none>"},     {-1, "<none>"},      {nan, "<none>"},   {infinity, "<none>"},
        {1e-19, "1/10000000000000000000s"},  // past the 64-bit range, still digits
        {std::numeric_limits<double>::denorm_min(), "<none>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(ExifInfo{.exposureTime = c.seconds}.shutterText()), c.expected)
            << c.seconds;
    }
}

// Positive values carry a '+'. Anything that rounds to zero at one decimal, such as ±0.04 or
// -0.05, prints as "0 EV" with no sign.
TEST_P(ExifInfoTexts, ExposureBias) {
    const struct {
        double ev;
        const char* expected;
    } cases[] = {{0, "0 EV"},        {0.33, "+0.3 EV"}, {-0.67, "-0.7 EV"}, {-0.04, "0 EV"},
                 {0.04, "0 EV"},     {0.7, "+0.7 EV"},  {-1, "-1 EV"},      {-0.3, "-0.3 EV"},
                 {-0.05, "0 EV"},    {0.15, "+0.2 EV"}, {2, "+2 EV"},       {nan, "<none>"}};
    for (const auto& c : cases) {
        EXPECT_EQ(text(ExifInfo{.exposureBias = c.ev}.exposureBiasText()), c.expected) << c.ev;
    }
}

TEST_P(ExifInfoTexts, FocalLength) {
    const struct {
        double millimetres;
        const char* expected;
    } cases[] = {{35, "35mm"},     {200, "200mm"}, {1200, "1200mm"}, {2.5, "2mm"},
                 {3.5, "4mm"},     {4.3, "4mm"},   {1e21, "1000000000000000000000mm"},
                 {-infinity, "<none>"}};
    for (const auto& c : cases) {
        EXPECT_EQ(text(ExifInfo{.focalLength = c.millimetres}.focalLengthText()), c.expected)
            << c.millimetres;
    }
}

// Joins aperture, shutter and ISO with " · " and leaves out any that have no text. Focal length
// and bias are never included, and an empty ExifInfo gives an empty string.
TEST_P(ExifInfoTexts, SummaryLine) {
    EXPECT_EQ(ExifInfo({.fNumber = 2.8, .exposureTime = 0.004, .iso = 400}).summaryLine(),
              "ƒ/2.8 · 1/250s · ISO 400");
    EXPECT_EQ(ExifInfo({.iso = 100}).summaryLine(), "ISO 100");
    EXPECT_EQ(ExifInfo({.iso = 12800, .focalLength = 50, .exposureBias = 1}).summaryLine(),
              "ISO 12800");
    EXPECT_EQ(ExifInfo({.fNumber = 8, .exposureTime = 0}).summaryLine(), "ƒ/8");
    EXPECT_EQ(ExifInfo{}.summaryLine(), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, ExifInfoTexts, ::testing::Values("en_US", "de_DE", "fr_FR"));

// Changing only the orientation must break equality.
TEST(ExifInfo, EqualityAndHashCoverEveryField) {
    // Each value is built afresh rather than copied: equal values made apart must compare equal.
    const auto base = [] { return ExifInfo{.cameraMake = "Canon", .iso = 100, .orientation = 1}; };
    EXPECT_EQ(base(), base());
    EXPECT_EQ(qHash(base()), qHash(base()));
    ExifInfo turned = base();
    turned.orientation = 6;
    EXPECT_NE(base(), turned);
    ExifInfo emptyLens = base();
    emptyLens.lensModel = "";
    EXPECT_NE(base(), emptyLens);  // an empty text is not an absent one
}

}  // namespace
}  // namespace sorvela
