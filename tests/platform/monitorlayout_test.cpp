// The placement of the saver's windows on several monitors for each value of
// the "Monitors" setting, and the setting's values as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/monitorlayout.h"

namespace {

using Role = MonitorRole;

struct PlacementCase {
    const char* name;
    MonitorsMode mode;
    std::vector<ScreenArea> monitors;  // in the system's order
    std::size_t primary;
    int slides;
    std::vector<MonitorPlacement> expected;
};

class MonitorPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(MonitorPlacementTest, PlacesEveryMonitor) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(placeMonitors(c.mode, c.monitors, c.primary, c.slides), c.expected);
}

const ScreenArea left{0, 0, 640, 480};
const ScreenArea right{640, 0, 1280, 400};  // smaller, the primary in most cases
const ScreenArea third{1280, -100, 2304, 668};

INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorPlacementTest,
    ::testing::Values(
        PlacementCase{"PrimaryOneMonitor", MonitorsMode::primary, {left}, 0, 5, {{left, Role::show, 0}}},
        PlacementCase{"PrimaryListedSecond",
                      MonitorsMode::primary,
                      {left, right},
                      1,
                      5,
                      {{right, Role::show, 0}, {left, Role::black, 0}}},
        PlacementCase{"EachTwoMonitorsFiveSlides",
                      MonitorsMode::each,
                      {left, right},
                      1,
                      5,
                      {{right, Role::show, 0}, {left, Role::show, 2}}},
        PlacementCase{"EachThreeMonitorsSevenSlides",
                      MonitorsMode::each,
                      {left, right, third},
                      0,
                      7,
                      {{left, Role::show, 0}, {right, Role::show, 2}, {third, Role::show, 4}}},
        // Fewer slides than monitors: neighbours may share a slide.
        PlacementCase{"EachThreeMonitorsTwoSlides",
                      MonitorsMode::each,
                      {left, right, third},
                      0,
                      2,
                      {{left, Role::show, 0}, {right, Role::show, 0}, {third, Role::show, 1}}},
        PlacementCase{"EachOneSlide",
                      MonitorsMode::each,
                      {left, right},
                      0,
                      1,
                      {{left, Role::show, 0}, {right, Role::show, 0}}},
        PlacementCase{"MirrorTwoMonitors",
                      MonitorsMode::mirror,
                      {left, right},
                      1,
                      5,
                      {{right, Role::show, 0}, {left, Role::mirror, 0}}},
        PlacementCase{"SpanBoundsEveryMonitor",
                      MonitorsMode::span,
                      {left, right, third},
                      1,
                      5,
                      {{{0, -100, 2304, 668}, Role::show, 0}}},
        PlacementCase{"SpanOneMonitor", MonitorsMode::span, {right}, 0, 5, {{right, Role::show, 0}}},
        // A cloned output shows what another shows: it gets no window, and
        // counts for no slide offset.
        PlacementCase{"EachCloneLeftOut",
                      MonitorsMode::each,
                      {left, right, left, {0, 0, 320, 240}},
                      0,
                      4,
                      {{left, Role::show, 0}, {right, Role::show, 2}}},
        PlacementCase{"EmptyMonitorsLeftOut",
                      MonitorsMode::mirror,
                      {left, {640, 0, 640, 480}, {0, 480, 640, 470}},
                      0,
                      3,
                      {{left, Role::show, 0}}},
        PlacementCase{"PrimaryInsideALargerMonitor",
                      MonitorsMode::primary,
                      {{0, 0, 1024, 768}, {0, 0, 2048, 1536}},
                      0,
                      3,
                      {{{0, 0, 1024, 768}, Role::show, 0}, {{0, 0, 2048, 1536}, Role::black, 0}}},
        PlacementCase{"NoMonitors", MonitorsMode::each, {}, 0, 3, {}},
        PlacementCase{"PrimaryOutOfTheList", MonitorsMode::primary, {left}, 1, 3, {}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(MonitorsModeTest, ReadsEachValueInAnyCaseAndRefusesOthers) {
    const struct {
        const char* text;
        bool known;
        MonitorsMode mode;
    } cases[] = {
        {"primary", true, MonitorsMode::primary}, {"each", true, MonitorsMode::each},
        {"Mirror", true, MonitorsMode::mirror},   {" SPAN ", true, MonitorsMode::span},
        {"", false, MonitorsMode::mirror},        {"spanned", false, MonitorsMode::mirror},
        {"1", false, MonitorsMode::mirror},       {nullptr, false, MonitorsMode::mirror},
    };
    for (const auto& c : cases) {
        MonitorsMode mode = MonitorsMode::mirror;
        EXPECT_EQ(parseMonitorsMode(c.text, mode), c.known) << (c.text ? c.text : "(null)");
        EXPECT_EQ(mode, c.mode) << (c.text ? c.text : "(null)");
    }
    for (MonitorsMode mode : {MonitorsMode::primary, MonitorsMode::each, MonitorsMode::mirror, MonitorsMode::span}) {
        MonitorsMode read = MonitorsMode::primary;
        EXPECT_TRUE(parseMonitorsMode(monitorsModeName(mode), read));
        EXPECT_EQ(read, mode);
    }
}

}  // namespace
