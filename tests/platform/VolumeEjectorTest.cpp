/*
 * Checks VolumeEjector::unmountAndEject on a temporary mount: it returns an error text while a
 * file is open there, nothing once the unmount succeeds, and nothing again for a mount that is
 * already gone.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "platform/VolumeEjector.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

TEST(VolumeEjector, UnmountsACardAndFailsWhileAFileIsOpenOnIt) {
    test::TemporaryMount card;
    SORVELA_REQUIRE_MOUNT(card);
    test::writeFile(card.filePath("DCIM/IMG_0001.JPG"), "jpeg");
    QFile open(card.filePath("DCIM/IMG_0001.JPG"));
    // Keeping this file open is what keeps the mount busy for the first attempt.
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));

    const std::optional<QString> busy = VolumeEjector::unmountAndEject(card.path());
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->contains("busy")) << busy->toStdString();
    EXPECT_TRUE(card.isMounted());

    open.close();
    // Once the file is closed the unmount succeeds, and the returned empty optional means no
    // error.
    EXPECT_EQ(VolumeEjector::unmountAndEject(card.path()), std::nullopt);
    EXPECT_FALSE(card.isMounted());
    EXPECT_EQ(VolumeEjector::unmountAndEject(card.path()), std::nullopt)
        << "a volume that is gone already counts as ejected";
}

}  // namespace
}  // namespace sorvela
