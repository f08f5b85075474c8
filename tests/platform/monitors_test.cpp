// The Windows framework's placement of its black covers on a computer with
// several monitors, for layouts as the system reports them: the show's
// window keeps the primary monitor (the screen's size at 0,0), and each other
// monitor gets one cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/monitors.h"

namespace {

struct LayoutCase {
    const char* name;
    std::vector<ScreenArea> monitors;  // in the system's order
    ScreenArea show;                   // 0, 0, SM_CXSCREEN, SM_CYSCREEN
    std::vector<ScreenArea> covers;
};

class MonitorLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MonitorLayoutTest, CoversEveryOtherMonitorOnce) {
    EXPECT_EQ(monitorCovers(GetParam().monitors, GetParam().show), GetParam().covers);
}

const ScreenArea primary{0, 0, 1920, 1080};

INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorLayoutTest,
    ::testing::Values(
        LayoutCase{"OneMonitor", {primary}, primary, {}}, LayoutCase{"NoneListed", {}, primary, {}},
        LayoutCase{"SecondOnTheRight", {primary, {1920, 0, 3200, 1024}}, primary, {{1920, 0, 3200, 1024}}},
        LayoutCase{
            "SecondOnTheLeftListedFirst", {{-1280, -200, 0, 824}, primary}, primary, {{-1280, -200, 0, 824}}},
        LayoutCase{"SecondAbove", {primary, {0, -1080, 1920, 0}}, primary, {{0, -1080, 1920, 0}}},
        LayoutCase{
            "SecondBelowAndSmaller", {primary, {320, 1080, 1600, 1800}}, primary, {{320, 1080, 1600, 1800}}},
        LayoutCase{"ThreeInARow",
                   {{-1920, 0, 0, 1080}, primary, {1920, 0, 3840, 1080}},
                   primary,
                   {{-1920, 0, 0, 1080}, {1920, 0, 3840, 1080}}},
        LayoutCase{"MirroredOnThePrimary", {primary, primary}, primary, {}},
        LayoutCase{"SmallerMirrorInsideThePrimary", {primary, {0, 0, 1024, 768}}, primary, {}},
        LayoutCase{
            "OverlappingThePrimary", {primary, {1000, 500, 2920, 1580}}, primary, {{1000, 500, 2920, 1580}}},
        LayoutCase{"SameSecondListedTwice",
                   {primary, {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}},
                   primary,
                   {{1920, 0, 3840, 1080}}},
        LayoutCase{
            "EmptyMonitorsLeftOut", {primary, {1920, 0, 1920, 1080}, {0, 1080, 800, 1000}}, primary, {}},
        LayoutCase{
            "ScreenSmallerThanThePrimary", {{0, 0, 1280, 1024}}, {0, 0, 1024, 768}, {{0, 0, 1280, 1024}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
