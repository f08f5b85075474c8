// The "Monitors" setting's values and the placement of the windows on the
// monitors.
#include "platform/monitorlayout.h"

#include <algorithm>

namespace {

bool isEmpty(const ScreenArea& area) {
    return area.right <= area.left || area.bottom <= area.top;
}

// Shared edges count as inside, so of two monitors with equal rectangles only the first is kept.
bool contains(const ScreenArea& outer, const ScreenArea& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The monitors that get a window, the primary first.
std::vector<ScreenArea> distinctMonitors(const std::vector<ScreenArea>& monitors, std::size_t primary) {
    std::vector<ScreenArea> kept;
    auto keep = [&kept](const ScreenArea& monitor) {
        if (isEmpty(monitor))
            return;
        // Only monitors already kept are compared: a larger one that encloses an earlier, smaller
        // one is still added.
        for (const ScreenArea& earlier : kept)
            if (contains(earlier, monitor))
                return;
        kept.push_back(monitor);
    };
    // The primary goes in before the others, so none of them can displace it and it stays at index
    // 0.
    keep(monitors[primary]);
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (i != primary)
            keep(monitors[i]);
    return kept;
}

}  // namespace

const char* monitorsModeName(MonitorsMode mode) {
    // The enum's value is the index, so the names must stay in the enum's order.
    return monitorsModeNames[static_cast<std::size_t>(mode)];
}

std::vector<MonitorPlacement> placeMonitors(MonitorsMode mode, const std::vector<ScreenArea>& monitors,
                                            std::size_t primary, int slideCount) {
    // Must precede distinctMonitors, which indexes the primary unchecked; it also ensures that
    // kept has a front.
    if (primary >= monitors.size() || isEmpty(monitors[primary]))
        return {};
    const std::vector<ScreenArea> kept = distinctMonitors(monitors, primary);
    std::vector<MonitorPlacement> placements;
    if (mode == MonitorsMode::span) {
        ScreenArea bounds = kept.front();
        // Monitors at 0,0–1920,1080 and -1280,0–0,1024 give -1280,0–1920,1080, including the strip
        // below the shorter one.
        for (const ScreenArea& monitor : kept)
            bounds = {std::min(bounds.left, monitor.left), std::min(bounds.top, monitor.top),
                      std::max(bounds.right, monitor.right), std::max(bounds.bottom, monitor.bottom)};
        placements.push_back({bounds, MonitorRole::show, 0});
        return placements;
    }
    // Counts the kept monitors, so a skipped duplicate takes no share of the slides.
    const long long count = static_cast<long long>(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        MonitorPlacement placement{kept[k], MonitorRole::show, 0};
        if (k > 0) {
            switch (mode) {
                case MonitorsMode::primary:
                    placement.role = MonitorRole::black;
                    break;
                case MonitorsMode::mirror:
                    placement.role = MonitorRole::mirror;
                    break;
                default:
                    // Only each gets here, as span has returned: with 3 monitors and 10 slides, k
                    // = 1 starts at 10/3 = 3 and k = 2 at 20/3 = 6.
                    placement.firstSlide = firstSlideOf(static_cast<int>(k), static_cast<int>(count), slideCount);
                    break;
            }
        }
        placements.push_back(placement);
    }
    return placements;
}
