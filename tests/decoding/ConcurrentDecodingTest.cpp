/*
 * Checks that decoding from many threads at once gives, pixel for pixel, what decoding from one
 * thread gives. Four files are written first: a JPEG tagged with a Display P3 profile, an untagged
 * one, one with orientation 8, and a DNG. Each is decoded and prepared for display at three
 * requested sizes, on the main thread, to record the expected images. Eight threads then repeat
 * the same twelve decodes in the same order, each into its own result list. Those lists are
 * compared with the expected images after every thread has joined.
 */
#include <gtest/gtest.h>

#include "decoding/GeneratedDng.h"
#include "decoding/GeneratedImages.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

#include <QColorSpace>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace sorvela {
namespace {

// Decoders share only the colour-transform cache and the display colour space; many
// decodes at once must give exactly what one decode at a time gives.
TEST(ConcurrentDecoding, ManyThreadsGetTheSameImagesAsOne) {
    QTemporaryDir folder;
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // Each channel gets a different pattern, so an image that is turned, mirrored or has swapped
    // channels cannot match by chance; y stays below 200, so green never wraps.
    QImage photo(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb(x % 256, y, (x + y) % 256));
        }
    }
    const QStringList paths{folder.filePath("p3.jpg"), folder.filePath("plain.jpg"),
                            folder.filePath("turned.jpg"), folder.filePath("photo.dng")};
    test::writeFile(paths[0], test::jpegFile(photo, {.iccProfile = p3}));
    test::writeFile(paths[1], test::jpegOf(photo));
    test::writeFile(paths[2], test::jpegFile(photo, {.orientation = 8}));
    ASSERT_TRUE((test::DngFile{{400, 300}, {test::filled(400, 300, Qt::red)}}.write(paths[3])));

    // The three requests are no size at all, 256 and 100, so each file is decoded along more than
    // one path.
    const std::vector<std::optional<int>> sizes{std::nullopt, 256, 100};
    // The expected images are built serially, before any thread starts, so they are the
    // one-at-a-time reference.
    std::vector<QImage> expected;
    for (const QString& path : paths) {
        for (const auto& size : sizes) {
            const auto image = ImageDecoder::decodeOriginal(path, size);
            ASSERT_TRUE(image) << path.toStdString();
            expected.push_back(ImageDecoder::prepareForDisplay(*image));
        }
    }

    constexpr int threadCount = 8;
    std::vector<std::vector<QImage>> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // `t` is captured by value, so each thread writes only to its own `results[t]`; the other
        // captures are by reference and are only read.
        threads.emplace_back([&, t] {
            for (const QString& path : paths) {
                for (const auto& size : sizes) {
                    const auto image = ImageDecoder::decodeOriginal(path, size);
                    // A failed decode still pushes an empty image, which keeps each result at the
                    // same index as its expected image, so the failure shows up as one mismatch.
                    results[t].push_back(image ? ImageDecoder::prepareForDisplay(*image)
                                               : QImage());
                }
            }
        });
    }
    // Every thread is joined before any result is read, because the lists are written without
    // locks.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        // This is an ASSERT because the indexing below would go out of range if a thread recorded
        // a different number of images.
        ASSERT_EQ(results[t].size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(results[t][i], expected[i]) << "thread " << t << ", image " << i;
        }
    }
}

}  // namespace
}  // namespace sorvela
