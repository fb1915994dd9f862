#include <QMainWindow>

#include <gtest/gtest.h>

#include "app/SorvelaApp.h"
#include "support/RecordingAnalyticsClient.h"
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

}  // namespace
}  // namespace sorvela
