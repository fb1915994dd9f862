#include <gtest/gtest.h>

#include "platform/ApertureStops.h"

#include <cmath>
#include <limits>

namespace sorvela {
namespace {

TEST(ApertureStops, ApexValuesNameTheStopsCamerasPrint) {
    const struct {
        double apertureValue;
        std::optional<double> fNumber;
    } cases[] = {
        {0, 1.0},
        {3, 2.8},
        {5, 5.6},  // not 5.7
        {7, 11},   // 11.31
        {9, 22},   // not 23
        {13, 90},
        {11.0 / 3, 3.5},  // third stops: 3.56
        {13.0 / 3, 4.5},
        {20.0 / 3, 10},
        {4.5, 4.8},  // half stops
        {7.5, 13},
        {7 - 2.0 / 32, 11},  // two 32nds of a stop off, as Canon writes stops
        {12.97, 90},
        {-0.03, 1.0},
        {3 + 3.0 / 32, std::nullopt},  // between stops
        {-1, std::nullopt},            // beyond the series
        {14, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApertureStops::nominalFNumber(c.apertureValue), c.fNumber) << c.apertureValue;
    }
}

}  // namespace
}  // namespace sorvela
