// Pixels handed from a reader to the app: the app maps only memory that can no longer
// shrink under it, which would fault the app at its next look at the image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/reading/SharedPixels.h"

namespace sorvela {
namespace {

QImage pattern() {
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
    }
    return image;
}

TEST(SharedPixels, WrittenPixelsMapAsTheyWere) {
    const QImage image = pattern();
    const std::optional<UniqueFd> memory = SharedPixels::write(image);
    ASSERT_TRUE(memory);
    const QImage mapped = SharedPixels::map(*memory, SharedPixels::Layout::of(image));
    EXPECT_EQ(mapped, image);
}

TEST(SharedPixels, MemoryThatCouldShrinkOrIsShortIsRefused) {
    const QImage image = pattern();
    const SharedPixels::Layout layout = SharedPixels::Layout::of(image);
    const struct {
        const char* name;
        qint64 size;
        int seals;
    } cases[] = {
        {"unsealed", layout.byteCount(), 0},
        {"may still shrink", layout.byteCount(), F_SEAL_GROW | F_SEAL_SEAL},
        {"shorter than the pixels", layout.byteCount() - 4096,
         F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UniqueFd memory(::memfd_create("pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        ASSERT_TRUE(memory.valid());
        ASSERT_EQ(::ftruncate(memory.get(), off_t(c.size)), 0);
        ASSERT_EQ(::pwrite(memory.get(), image.constBits(), size_t(c.size), 0), c.size);
        if (c.seals) {
            ASSERT_EQ(::fcntl(memory.get(), F_ADD_SEALS, c.seals), 0);
        }
        EXPECT_TRUE(SharedPixels::map(memory, layout).isNull());
    }
}

}  // namespace
}  // namespace sorvela
