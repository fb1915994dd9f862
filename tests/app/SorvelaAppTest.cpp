#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/SorvelaApp.h"
#include "services/XMPService.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/PresetStore.h"

namespace sorvela {
namespace {

TEST(SorvelaApp, StartsWithItsModelsTheBuiltInPresetsAndTheLaunchEvent) {
    auto client = std::make_shared<test::RecordingAnalyticsClient>();
    AnalyticsClient::setShared(client);

    SorvelaApp app;
    EXPECT_FALSE(app.presetStore().builtInCategories().isEmpty());
    EXPECT_FALSE(app.presetStore().selectedID());
    EXPECT_FALSE(app.editStore().hasPendingSave());
    EXPECT_EQ(client->events(), QStringList{"app_started"});

    QMainWindow* window = app.openMainWindow();
    EXPECT_EQ(window->windowTitle(), "Sorvela");
    EXPECT_EQ(window->size(), QSize(SorvelaApp::initialWindowWidth, SorvelaApp::initialWindowHeight));
    AnalyticsClient::setShared(nullptr);
}

// A rating given just before quitting is in the RAW's sidecar once the app is gone.
TEST(SorvelaApp, QuittingWaitsForARatingOnItsWayToTheSidecar) {
    QTemporaryDir folder;
    test::writeFile(folder.filePath("IMG_0001.CR2"), QByteArray(64, 'r'));
    {
        SorvelaApp app;
        app.library().setSourceURL(folder.path());
        ASSERT_TRUE(test::waitUntil([&] { return app.library().visibleItems().size() == 1; }));
        app.library().setRating(*Rating::fromRawValue(4), app.library().visibleItems().front().url);
        app.library().setSourceURL(std::nullopt);
    }
    const std::optional<Rating> written =
        XMPService::rating(test::readFile(folder.filePath("IMG_0001.xmp")));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->rawValue(), 4);
}

}  // namespace
}  // namespace sorvela
