// The black windows for the monitors beside the show's.
#include "platform/windows/monitors.h"

#include <algorithm>

namespace {

bool isEmpty(const ScreenArea& area) {
    return area.right <= area.left || area.bottom <= area.top;
}

bool contains(const ScreenArea& outer, const ScreenArea& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

std::vector<ScreenArea> monitorCovers(const std::vector<ScreenArea>& monitors, const ScreenArea& show) {
    std::vector<ScreenArea> covers;
    for (const ScreenArea& monitor : monitors) {
        if (isEmpty(monitor) || contains(show, monitor))
            continue;
        if (std::find(covers.begin(), covers.end(), monitor) == covers.end())
            covers.push_back(monitor);
    }
    return covers;
}
