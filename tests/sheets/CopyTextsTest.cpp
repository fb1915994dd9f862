/*
 * Checks the formatting of copy durations and of the speed and time-left line shown during a copy.
 */
#include <gtest/gtest.h>

#include "views/sheets/CopyTexts.h"

namespace sorvela {
namespace {

using namespace std::chrono_literals;

TEST(CopyTexts, DurationsShowMinutesAndSeconds) {
    const std::pair<std::chrono::nanoseconds, QString> cases[] = {
        {0s, "0 sec"},          {400ms, "0 sec"},          {20s, "20 sec"},     {60s, "1 min"},
        {80s, "1 min, 20 sec"}, {3700s, "61 min, 40 sec"}, {19600ms, "20 sec"},
    };
    // Seconds round to the nearest whole: 19.6 s gives 20 sec. Minutes never fold into hours: 3700
    // s gives 61 min, 40 sec.
    for (const auto& [duration, text] : cases) {
        EXPECT_EQ(CopyTexts::duration(duration), text) << duration.count();
    }
}

TEST(CopyTexts, TimeLeftIsAPlainAverageOnceTwoSecondsHavePassed) {
    CopyService::Progress progress;
    progress.totalBytes = 300'000'000;
    progress.completedBytes = 100'000'000;
    // 100 MB in 10 s is 10 MB/s, and the remaining 200 MB at that rate takes 20 s.
    EXPECT_EQ(CopyTexts::timeRemaining(progress, 10.0), "10 MB/s · 20 sec left");
    // Too early to say, or nothing done yet.
    EXPECT_FALSE(CopyTexts::timeRemaining(progress, 2.0));
    EXPECT_FALSE(CopyTexts::timeRemaining(progress, 1.5));
    progress.completedBytes = 0;
    EXPECT_FALSE(CopyTexts::timeRemaining(progress, 10.0));
}

}  // namespace
}  // namespace sorvela
