#include <gtest/gtest.h>

#include <chrono>

#include "decoding/DecodesWithoutThreads.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

// Decodes the HEIF file at arguments[0] in full and as a grid thumbnail (its stored
// thumbnail item), first with threads to spare, then with none to start.
[[maybe_unused]] const bool decodeWithoutThreads =
    test::registerChildWork("decode-heif-without-threads", [](const QStringList& arguments) {
        const QString path = arguments.value(0);
        const std::optional<int> sizes[] = {std::nullopt, 256};
        return test::decodeWithAndWithoutThreads(int(std::size(sizes)), [&](int i) {
            return ImageDecoder::decodeOriginal(path, sizes[i]);
        });
    });

// A machine short of threads (a low process limit) still gets a phone's photo, whose
// grid of tiles and stored thumbnail libheif and its HEVC decoder would otherwise hand
// to threads of their own: decoded on the calling thread, to the same pixels.
TEST(HeifWithoutThreads, DecodesOnTheCallingThreadWhenNoThreadCanStart) {
    QString path;
    SORVELA_REQUIRE_TESTDATA("heif/apple_iphonexr_orient6_gps.heic", path);
    const pid_t child = test::startChild("decode-heif-without-threads", {path});
    ASSERT_GT(child, 0);
    const auto end = test::waitForChild(child, std::chrono::milliseconds(test::scaled(60'000)));
    ASSERT_TRUE(end.has_value()) << "the decode never ended";
    if (end->exitCode == test::noThreadLimitHere) {
        GTEST_SKIP() << "this process cannot be held to a process limit here";
    }
    EXPECT_EQ(end->exitCode, test::sameImages)
        << "1: no image, 3: other pixels, -1: the decode ended the process";
}

}  // namespace
}  // namespace sorvela
