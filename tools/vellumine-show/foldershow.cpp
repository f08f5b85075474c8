// The player's shows made from folders: the folder's show kept in the
// user's cache (foldercache.cpp), the work shown on the screen saver's window
// while it runs, input on that window ending it.
#include "foldershow.h"

#include <cstdio>
#include <cstdlib>

#include "platform/linux/display/display.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"
#include "platform/winapi.h"
#include "wordsonblack.h"

namespace fs = std::filesystem;

void folderShowConverted(const std::string& file) {
    traceEvent("folderShowConverted", "\"file\":" + jsonString(file));
}

void folderShowMade(std::size_t slides) {
    traceEvent("folderShowMade", "\"slides\":" + std::to_string(slides));
}

void beforeWritingFolderShow() {
    // The converters' libraries put handlers of their own on the closing
    // signals when they start.
    platform::catchSignals();
}

fs::path folderShowCache() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return fs::path(cache) / "vellumine";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return fs::path(home) / ".cache" / "vellumine";
    return {};
}

namespace {

// "Preparing 412 photos... 35 %", light grey on black in the middle of the
// window, the font enlarged to be read across a room. Drawn when the words
// change, and then at most every 200 ms: each drawing is presented, and a
// folder of many small files would otherwise spend its time on the screen.
class ProgressScreen {
  public:
    explicit ProgressScreen(HWND window) : window_(window) {}
    void show(std::size_t done, std::size_t total) {
        const int percent = total ? static_cast<int>(done * 100 / total) : 0;
        const DWORD now = GetTickCount();
        if (drawn_ && (percent == percent_ || now - drawnAt_ < redrawMs) && done != total)
            return;
        char text[96];
        std::snprintf(text, sizeof text, "Preparing %zu photo%s... %d %%", total, total == 1 ? "" : "s",
                      percent);
        draw(text);
        drawn_ = true;
        percent_ = percent;
        drawnAt_ = now;
    }

  private:
    static constexpr DWORD redrawMs = 200;

    void draw(const char* text) {
        // The whole window the first time, then the line of words alone.
        drawWordsOnBlack(window_, text, !drawn_);
        platform::afterDispatch();
    }

    HWND window_;
    bool drawn_ = false;
    int percent_ = -1;
    DWORD drawnAt_ = 0;
};

// Input closes the window as it closes the show: the framework's own rules
// (a key, a button, a move of the mouse) mark it closing.
bool windowStaysOpen(HWND window) {
    const platform::ActiveDisplay display = platform::currentDisplay();
    if (display.driver && display.driver->pollInput)
        display.driver->pollInput(display.context, window);
    const platform::Window* open = platform::liveWindow(window);
    return open && !open->closing && !platform::messageWaiting(window, WM_CLOSE) && !platform::quitPosted();
}

bool playFolder(HWND window, const std::string& folder, std::string& show, std::string& problem) {
    const fs::path cache = folderShowCache();
    if (cache.empty()) {
        problem = "has no cache to be made into a show in: neither XDG_CACHE_HOME nor HOME is set";
        return false;
    }
    ProgressScreen screen(window);
    FolderShowCalls calls;
    calls.progress = [&screen](std::size_t done, std::size_t total) { screen.show(done, total); };
    calls.goOn = [window] { return windowStaysOpen(window); };
    fs::path made;
    std::string error;
    switch (makeFolderShow(folder, cache, calls, made, error)) {
        case FolderShowResult::made:
            show = made.string();
            return true;
        case FolderShowResult::stopped:
            return false;
        case FolderShowResult::failed:
            break;
    }
    std::fprintf(stderr, "vellumine: %s\n", error.c_str());
    problem = "could not be made into a show";
    return false;
}

const bool offered = (platform::offerFolderShows(playFolder), true);

}  // namespace
