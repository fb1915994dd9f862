/*
 * Checks how decoded images are turned into pixels for the display. An Adobe RGB JPEG is compared
 * against a reference transform built with lcms2. A banded conversion is shown to give the same
 * pixels when no helper thread starts. A linear grey profile is checked, along with how
 * DisplayColorSpace reports changes and how images are converted into a non-sRGB display space.
 * Transparency becomes black, and a cancelled task gets its input back. The fixture puts the
 * display space back to sRGB after each test, so a test that changes it does not affect the next.
 */
#include <gtest/gtest.h>

#include "decoding/GeneratedImages.h"
#include "platform/BandThreads.h"
#include "platform/CurrentTask.h"
#include "platform/imagesource/ColorTransform.h"
#include "support/TestSupport.h"
#include "utilities/DisplayColorSpace.h"
#include "utilities/ImageDecoder.h"
#include "utilities/ImageWriter.h"

#include <QTemporaryDir>

#include <lcms2.h>

#include <memory>

namespace sorvela {
namespace {

// A deleter that lets std::unique_ptr close lcms2 profiles, which are handled through `void*`.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// lcms2's two-call pattern: the first call, with no buffer, only reports the length; the second
// fills a buffer of that length.
QByteArray bytesOf(cmsHPROFILE profile) {
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(profile, nullptr, &length);
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    return bytes;
}

// Adobe RGB (1998): its primaries, D65 white and a 2.2 gamma, built with lcms2.
QByteArray adobeRgbProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 563/256 is 2.19921875, the gamma Adobe RGB uses, usually rounded to 2.2.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(gamma);
    return bytesOf(profile.get());
}

// A grey space with linear tone: grey 128 in it is much lighter in sRGB.
QByteArray linearGreyProfile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    return bytesOf(profile.get());
}

// Red and green rise by 4 per pixel, from 0 to 252; blue falls by 2, from 255 to 129. This spreads
// colours across the gamut.
QImage gradient() {
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            image.setPixel(x, y, qRgb(x * 4, y * 4, 255 - x * 2));
        }
    }
    return image;
}

class DisplayColor : public ::testing::Test {
protected:
    // Tests that switch the display to P3 would otherwise leave every later test converting into
    // P3.
    void TearDown() override { DisplayColorSpace::update(QColorSpace(QColorSpace::SRgb)); }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(DisplayColor, AdobeRgbPhotoMatchesAnLcmsReference) {
    const QByteArray adobe = adobeRgbProfile();
    const QString path = write("adobe.jpg", test::jpegFile(gradient(), {.iccProfile = adobe}));
    const auto decoded = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->colorSpace().isValid());
    const QImage shown = ImageDecoder::prepareForDisplay(*decoded);
    ASSERT_EQ(shown.format(), QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), decoded->size());

    const Profile source(cmsOpenProfileFromMem(adobe.constData(), cmsUInt32Number(adobe.size())));
    const Profile srgb(cmsCreate_sRGBProfile());
    // TYPE_BGRA_8 matches the byte order of a Format_RGB32 QRgb on a little-endian machine, so
    // scan lines can be handed to lcms2 directly.
    cmsHTRANSFORM reference = cmsCreateTransform(source.get(), TYPE_BGRA_8, srgb.get(), TYPE_BGRA_8,
                                                 INTENT_PERCEPTUAL, 0);
    ASSERT_TRUE(reference);
    int largestError = 0;
    int largestChange = 0;
    for (int y = 0; y < decoded->height(); ++y) {
        QRgb expected[64];
        // The reference transforms the decoded pixels, not `gradient()`, so JPEG compression loss
        // is not counted as conversion error.
        cmsDoTransform(reference, decoded->constScanLine(y), expected, 64);
        const auto* original = reinterpret_cast<const QRgb*>(decoded->constScanLine(y));
        const auto* actual = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < 64; ++x) {
            largestError = std::max({largestError, std::abs(qRed(actual[x]) - qRed(expected[x])),
                                     std::abs(qGreen(actual[x]) - qGreen(expected[x])),
                                     std::abs(qBlue(actual[x]) - qBlue(expected[x]))});
            // This is measured against the unconverted decode, to show that the conversion changed
            // the pixels.
            largestChange = std::max({largestChange, std::abs(qRed(actual[x]) - qRed(original[x])),
                                      std::abs(qGreen(actual[x]) - qGreen(original[x])),
                                      std::abs(qBlue(actual[x]) - qBlue(original[x]))});
        }
    }
    cmsDeleteTransform(reference);
    EXPECT_LE(largestError, 1);
    // The wider gamut really was converted, not passed through.
    EXPECT_GT(largestChange, 10);
}

// A large photo is converted in bands on helper threads; when the system gives no
// thread, the calling thread converts every band itself, to the same pixels.
TEST_F(DisplayColor, ConvertsOnTheCallingThreadWhenNoHelperStarts) {
    const QByteArray adobe = adobeRgbProfile();
    // At 2400 × 1600 the photo is large enough to be split into bands across helper threads.
    QImage photo = gradient().scaled(2400, 1600);
    ASSERT_EQ(photo.format(), QImage::Format_RGB32);
    auto convert = [&] {
        QImage out(photo.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        EXPECT_TRUE(ColorTransform::convert(adobe, ColorTransform::PixelLayout::bgrx,
                                            photo.constBits(), photo.bytesPerLine(), {},
                                            out.bits(), out.bytesPerLine(), photo.width(),
                                            photo.height()));
        return out;
    };
    const QImage withHelpers = convert();
    // This makes every helper thread fail to start, so all bands fall to the calling thread. The
    // flag is reset before the comparison, so a failing expectation cannot leave it set for later
    // tests.
    BandThreads::setHelperThreadsFailForTesting(true);
    const QImage alone = convert();
    BandThreads::setHelperThreadsFailForTesting(false);
    EXPECT_EQ(alone, withHelpers);
    // The bottom-right pixel lies in the last band, so a change there shows the calling thread
    // converted every band, not just the first.
    EXPECT_NE(alone.pixel(2399, 1599), photo.pixel(2399, 1599));
}

TEST_F(DisplayColor, GreyProfileIsHonoured) {
    QImage grey(32, 32, QImage::Format_Grayscale8);
    grey.fill(128);
    const QString path =
        write("grey.jpg", test::jpegFile(grey, {.iccProfile = linearGreyProfile()}));
    const auto decoded = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(decoded);
    const QImage shown = ImageDecoder::prepareForDisplay(*decoded);
    const QRgb pixel = shown.pixel(16, 16);
    // Linear 128/255 is sRGB 188.
    EXPECT_NEAR(qRed(pixel), 188, 3);
    // Equal channels show the grey profile produced a neutral grey, not a tinted one.
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));
}

TEST_F(DisplayColor, UpdateReportsOnlyChanges) {
    const QColorSpace p3(QColorSpace::DisplayP3);
    EXPECT_EQ(DisplayColorSpace::current(), QColorSpace(QColorSpace::SRgb));
    EXPECT_TRUE(DisplayColorSpace::update(p3));
    // The same space rebuilt from its own ICC bytes compares equal, so it counts as no change.
    EXPECT_FALSE(DisplayColorSpace::update(QColorSpace::fromIccProfile(p3.iccProfile())));
    EXPECT_EQ(DisplayColorSpace::current(), p3);
    EXPECT_TRUE(DisplayColorSpace::update(QColorSpace(QColorSpace::SRgb)));
    // An invalid colour space also reports no change.
    EXPECT_FALSE(DisplayColorSpace::update(QColorSpace()));
}

TEST_F(DisplayColor, ImagesAreConvertedIntoTheDisplaySpace) {
    const QImage red = test::filled(8, 8, QColor(255, 0, 0));
    // On an sRGB display an sRGB image in the display layout is already done.
    EXPECT_EQ(ImageDecoder::prepareForDisplay(red).cacheKey(), red.cacheKey());

    // This is an ASSERT because the expectations below assume the display really is P3.
    ASSERT_TRUE(DisplayColorSpace::update(QColorSpace(QColorSpace::DisplayP3)));
    const QImage shown = ImageDecoder::prepareForDisplay(red);
    EXPECT_EQ(shown.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    const QRgb pixel = shown.pixel(4, 4);
    // sRGB red sits inside P3: less than full red, with some green.
    EXPECT_NEAR(qRed(pixel), 234, 3);
    EXPECT_NEAR(qGreen(pixel), 51, 4);
    // Converting to another colour space leaves an opaque pixel opaque.
    EXPECT_EQ(qAlpha(pixel), 255);
}

TEST_F(DisplayColor, TransparencyBecomesBlackAndCancelledTasksGetTheInput) {
    QImage translucent(4, 4, QImage::Format_ARGB32);
    // The colour is fully transparent white. Coming out black shows the colour under zero alpha is
    // dropped, not shown as white.
    translucent.fill(QColor(255, 255, 255, 0));
    const QImage shown = ImageDecoder::prepareForDisplay(translucent);
    EXPECT_EQ(shown.format(), QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));

    std::stop_source stop;
    // The stop is requested before the scope makes it the current task, so prepareForDisplay sees
    // a cancelled task from the start and returns the ARGB input untouched.
    stop.request_stop();
    CurrentTask::Scope scope(stop.get_token());
    EXPECT_EQ(ImageDecoder::prepareForDisplay(translucent).cacheKey(), translucent.cacheKey());
}

TEST(ImageWriterError, DescriptionNamesTheTypeAndTheFile) {
    const struct {
        const char* type;
        const char* expected;
    } cases[] = {
        {"public.jpeg", "Couldn't create a JPEG for IMG_0001.CR3."},
        {"public.heic", "Couldn't create a HEIC for IMG_0001.CR3."},
        {"public.png", "Couldn't create a PNG for IMG_0001.CR3."},
        {"com.example.unknown", "Couldn't create a file for IMG_0001.CR3."},
    };
    // The unknown type falls back to the wording "a file".
    for (const auto& c : cases) {
        EXPECT_EQ(ImageWriter::WriteError::failed("IMG_0001.CR3", c.type).description(),
                  c.expected);
    }
}

}  // namespace
}  // namespace sorvela
