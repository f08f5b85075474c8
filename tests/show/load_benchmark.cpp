// Start to first frame of real shows, beside the slowest single decode of
// their photos in the same run. Run by scripts/bench-load, or by hand:
//   show_load_benchmark SHOW.DAT...
// Each show plays through the screen saver's own procedure in a headless
// 1920 x 1080 window: the time runs from the window's creation (which loads
// the show) to the first tick's frame, the median of three runs, and once
// more with one worker; and loadShow alone, without the first slide's start. The slowest decode is the
// slowest of the show's own pictures, each copied out and decoded alone. The target is 1.2 x the slowest
// decode when a show has no more pictures than the machine has processors, else 1.2 x (slowest x pictures /
// processors, rounded up).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "picture/decoder.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "show/loader.h"
#include "show/showwalk.h"
#include "showtest.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double decodeSeconds(const std::string& photo) {
    SlideRecord slide{};
    std::snprintf(slide.mediaPath, sizeof slide.mediaPath, "%s", photo.c_str());
    const Clock::time_point start = Clock::now();
    const int decoded = decodePicture(slide);
    const double seconds = secondsSince(start);
    std::free(slide.pixels);
    if (slide.picturePalette)
        DeleteObject(slide.picturePalette);
    if (!decoded)
        std::fprintf(stderr, "cannot decode %s\n", photo.c_str());
    return seconds;
}

// Copies the show's pictures out, each into a file of its own.
std::vector<std::string> extractPictures(const std::string& show, const std::string& directory) {
    struct Extractor final : ShowVisitor {
        bool payload(const WalkedPayload& payload) override {
            if (payload.kind != PayloadKind::media || payload.slide->kind != slideKindPicture)
                return true;
            Bytes bytes(static_cast<std::size_t>(payload.available));
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                return false;
            paths.push_back(directory + "/picture-" + std::to_string(paths.size() + 1) + ".jpg");
            writeBytes(paths.back(), bytes);
            return true;
        }
        SlideRecord* newSlide() override { return &record; }
        void slideRead(SlideRecord*, long, bool) override {}
        std::FILE* file = nullptr;
        std::string directory;
        SlideRecord record{};
        std::vector<std::string> paths;
    } extractor;
    extractor.file = std::fopen(show.c_str(), "rb");
    extractor.directory = directory;
    if (!extractor.file)
        return {};
    ShowHeader header{};
    walkShow(extractor.file, showFileLength(extractor.file), header, extractor);
    std::fclose(extractor.file);
    return extractor.paths;
}

// Seconds that loadShow alone takes, without the first slide's start.
double loadSeconds(const std::string& show) {
    ShowHeader header{};
    const Clock::time_point start = Clock::now();
    SlideRecord* head = loadShow(show.c_str(), header);
    const double seconds = secondsSince(start);
    unloadShow(head, header);
    return seconds;
}

// Seconds from the window's creation to its first tick's frame.
double firstFrameSeconds(const std::string& windowsDirectory) {
    HeadlessDisplay display;
    display.screenWidth = display.fullScreenWidth = 1920;
    display.screenHeight = display.fullScreenHeight = 1080;
    display.startTime = 1000;
    startHeadless(display);
    setWindowsDirectory(windowsDirectory);
    const Clock::time_point start = Clock::now();
    HWND window = createScreenSaverWindow(1920, 1080);
    advanceVirtualClock(1050);
    const FrameView frame = windowPixels(window);
    const double seconds = secondsSince(start);
    if (!window || !frame.pixels)
        std::fprintf(stderr, "the show did not play\n");
    DestroyWindow(window);
    pumpMessages();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: show_load_benchmark SHOW.DAT...\n");
        return 2;
    }
    setMessageBoxMode(MessageBoxMode::standardError);
    silenceSoundOutput();
    setCommandLine("vellumine /s");
    PrivateTempDir temporary;
    PrivateTempDir windows(false);
    PrivateTempDir pictures(false);
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%u processors; one 1920 x 1080 window\n", processors);
    std::printf("%-22s %8s %16s %13s %13s %7s %13s %13s\n", "show", "pictures", "slowest decode",
                "first frame", "target", "ratio", "one worker", "load alone");

    const std::string installed = windows.file("Vellumine.DAT");
    for (int i = 1; i < argc; ++i) {
        const std::string show = argv[i];
        const std::vector<std::string> photos = extractPictures(show, pictures.path());
        double slowest = 0;
        for (const std::string& photo : photos) {
            slowest = std::max(slowest, decodeSeconds(photo));
            fs::remove(photo);
        }
        const auto count = static_cast<double>(photos.size());
        const double rounds = std::max(1.0, std::ceil(count / processors));

        fs::remove(installed);
        fs::create_symlink(fs::absolute(show), installed);
        loadLimits = LoadLimits{};
        std::vector<double> runs;
        for (int run = 0; run < 3; ++run)
            runs.push_back(firstFrameSeconds(windows.path()));
        const double parallel = median(runs);
        runs.clear();
        for (int run = 0; run < 3; ++run)
            runs.push_back(loadSeconds(show));
        const double load = median(runs);
        loadLimits.workers = 1;
        const double serial = firstFrameSeconds(windows.path());
        loadLimits = LoadLimits{};
        std::printf("%-22s %8zu %14.3f s %11.3f s %11.3f s %7.2f %11.3f s %11.3f s\n",
                    fs::path(show).filename().c_str(), photos.size(), slowest, parallel,
                    1.2 * slowest * rounds, parallel / (slowest * rounds), serial, load);
    }
    std::printf(
        "ratio: first frame / (slowest decode x ceil(pictures / processors)); the target is <= 1.20\n");
    fs::remove(installed);
    return 0;
}
