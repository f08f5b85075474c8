// Where a full-screen saver's windows go on a computer with several monitors,
// by the "Monitors" setting: which monitor plays, from which slide, over
// which rectangle, and which only mirror the show or stay black. Plain
// rectangles and numbers only, shared by both targets' frameworks and tested
// on any system.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

// A rectangle in virtual-screen pixels; right and bottom lie outside it, as in
// a Windows RECT.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const ScreenArea&) const = default;
};

// The "Monitors" setting, under monitorsKey in the settings file's section.
enum class MonitorsMode {
    primary,  // the show on the primary monitor, the others black (the default)
    each,     // every monitor plays on its own, each from its own slide
    mirror,   // every monitor shows the primary's show, scaled to it
    span,     // one show over the rectangle that bounds every monitor
};
inline constexpr const char* monitorsKey = "Monitors";
inline constexpr const char* monitorsModeNames[] = {"primary", "each", "mirror", "span"};

// The value's name, any case, without blanks around it; false (mode
// unchanged) for anything else. (Inline: the settings dialog reads it too.)
inline bool parseMonitorsMode(const char* text, MonitorsMode& mode) {
    if (!text)
        return false;
    std::string word(text);
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!word.empty() && blank(word.back()))
        word.pop_back();
    std::size_t start = 0;
    while (start < word.size() && blank(word[start]))
        ++start;
    word.erase(0, start);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < std::size(monitorsModeNames); ++i)
        if (word == monitorsModeNames[i]) {
            mode = static_cast<MonitorsMode>(i);
            return true;
        }
    return false;
}
const char* monitorsModeName(MonitorsMode mode);

enum class MonitorRole {
    show,    // a window that plays the show
    mirror,  // a window that shows the first placement's frame, scaled to fit
    black,   // a black window
};

struct MonitorPlacement {
    ScreenArea area;  // where the window lies, and so its size
    MonitorRole role = MonitorRole::black;
    int firstSlide = 0;  // show: the index of the slide it starts with

    bool operator==(const MonitorPlacement&) const = default;
};

// The slide that monitor index of count starts at in each, of slideCount:
// index·slideCount/count rounded down, so that neighbours differ.
inline int firstSlideOf(int index, int count, int slideCount) {
    if (count <= 0 || index <= 0 || slideCount <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(index) * slideCount / count);
}

// What the framework gives each window of "each" when it creates it, as
// WM_CREATE's CREATESTRUCT lpCreateParams: the window plays the show on its
// own as monitor index of count, 0 the primary. A window created without it
// plays the one show.
struct MonitorShow {
    int index = 0;
    int count = 1;
};

// The windows for the monitors as the system lists them, primary the index
// of the primary among them, for a show of slideCount slides. The first
// placement is the primary's show (for span, the bounding rectangle's), and
// the rest follow in the system's order. A monitor that is empty, or lies
// wholly inside one placed before it (a mirrored output), gets none. In each,
// monitor k of m (the primary 0) starts at slide k·slideCount/m, rounded
// down. An empty list, or a primary out of it, places nothing.
std::vector<MonitorPlacement> placeMonitors(MonitorsMode mode, const std::vector<ScreenArea>& monitors,
                                            std::size_t primary, int slideCount);

// The "Monitors" setting as the settings file (string resource 1001) holds it
// in the saver's section: primary when the file, the key or a known value is
// missing; a value it does not know is named on standard error.
// (monitorsetting.cpp, beside the profile functions of each target.)
MonitorsMode readMonitorsSetting();
