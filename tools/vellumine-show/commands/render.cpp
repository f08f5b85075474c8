// vellumine-show render: plays a show on the headless display with the virtual
// clock, through the screen saver's own window procedure, and writes the
// window's frames as PNG pictures and optionally as a video, with the show's
// sound where the container carries sound. SIGTERM, SIGINT and SIGHUP stop
// it: during the load at once, removing the show's media, the private
// Windows directory and the output folders it made; afterwards at the next
// tick, in order.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "commands.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/host/toolfiles.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/kernel/resources.h"
#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/mm/recording.h"
#include "platform/linux/user/messagebox.h"
#include "resources/resource.h"

namespace {

namespace fs = std::filesystem;

// The clock when the window is created, and the timer's period: tick i runs
// at createTime + tickMs * i.
constexpr DWORD createTime = 1000;
constexpr DWORD tickMs = 50;
// 1000 / 50 = 20, a whole number. A period that does not divide 1000 would be rounded down here,
// and the video would drift from the clock. The help text below also states both numbers.
constexpr int videoFramesPerSecond = 1000 / tickMs;
// The rate the player's mixer plays at. Video frame k shows tick k + 1, so
// the sound track starts at the first tick's clock time: a sound a tick
// starts begins with the frame of that tick.
constexpr int soundRate = 44100;
// 1000 + 50 = 1050, the clock at tick 1.
constexpr DWORD soundTrackStart = createTime + tickMs;

// The starting values double as "not given": a width of 0 and ticks of -1 cannot come out of the
// parsers, whereas 0 ticks is a valid request.
struct RenderOptions {
    std::string showPath;
    int width = 0;
    int height = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    long ticks = -1;
    long every = 1;
    std::string outDir;
    std::string traceFile;
    std::string videoPath;
};

// Exactly three conversions must succeed: "640x480" gives three, "640x" two, and "640x480p" four
// through the last %c. The results are stored only on success.
bool parseSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w <= 0 ||
        h <= 0) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// An out-of-range number needs no test of its own, since strtol then returns the largest or
// smallest long and the limits refuse it. Empty text does need one: strtol stops at its
// terminator, which looks like a clean end.
bool parseCount(const std::string& text, long& value, long minimum) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < minimum || parsed > 99999999)
        return false;
    value = parsed;
    return true;
}

// Prints the reason itself and returns nothing on failure. Anything that does not begin with "--"
// is taken as the show's path, even with a single dash.
std::optional<RenderOptions> parseOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        auto fail = [&](const char* what) {
            std::fprintf(stderr, "vellumine-show render: %s\n", what);
            return std::nullopt;
        };
        if (argument.rfind("--", 0) != 0) {
            if (!options.showPath.empty())
                return fail("more than one show file given");
            options.showPath = argument;
            continue;
        }
        // One test serves all options because each takes a value. An unknown option at the end is
        // therefore reported as missing its value.
        if (!hasValue)
            return fail(("missing value after " + argument).c_str());
        // Steps past the value, so the loop does not read it as an argument of its own; a value
        // may thus begin with "--". When an option is repeated the last one counts.
        const std::string& value = arguments[++i];
        if (argument == "--size") {
            if (!parseSize(value, options.width, options.height))
                return fail("--size takes WxH");
        } else if (argument == "--fullscreen") {
            if (!parseSize(value, options.fullWidth, options.fullHeight))
                return fail("--fullscreen takes WxH");
        } else if (argument == "--ticks") {
            if (!parseCount(value, options.ticks, 0))
                return fail("--ticks takes a count of ticks");
        } else if (argument == "--every") {
            if (!parseCount(value, options.every, 1))
                return fail("--every takes a positive count");
        } else if (argument == "--out") {
            options.outDir = value;
        } else if (argument == "--trace") {
            options.traceFile = value;
        } else if (argument == "--video") {
            options.videoPath = value;
        } else {
            return fail(("unknown option " + argument).c_str());
        }
    }
    if (options.showPath.empty()) {
        std::fprintf(stderr, "vellumine-show render: no show file given\n");
        return std::nullopt;
    }
    // A width of 0 stands for the height too, as parseSize sets both or neither.
    if (options.width == 0 || options.ticks < 0 || (options.outDir.empty() && options.videoPath.empty())) {
        std::fprintf(stderr, "vellumine-show render: --size, --ticks and --out (or --video) are needed\n");
        return std::nullopt;
    }
    if (options.fullWidth == 0) {
        options.fullWidth = options.width;
        options.fullHeight = options.height;
    }
    return options;
}

// Where the private Windows directory goes: where the show's media go
// (GetTempPathA: $TMPDIR, else /tmp), or /tmp when the show's path in it would
// be longer than the 255 characters the screen saver takes.
fs::path privateDirectoryBase(const std::string& showFileName) {
    char directory[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof directory, directory);
    // Measured with nine digits, the longest number make() can draw, so the estimate holds for
    // every candidate. The fixed part is 27 characters; with a file name of 20, a temporary path
    // of up to 208 characters is accepted.
    const std::size_t inside = std::strlen("vellumine-render-999999999/") + showFileName.size();
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so in
    // both cases the buffer must not be used.
    if (length == 0 || length >= sizeof directory || length + inside > 255)
        return "/tmp";
    return std::string(directory, length);
}

// A directory of its own in the temporary directory that serves as the
// Windows directory, holding the show under the screen saver's file name; it
// goes away with this object.
class PrivateWindowsDirectory {
  public:
    // Must succeed before the window is created, as the screen saver looks for its show in the
    // Windows directory set here. On failure the reason is printed, and the destructor removes
    // whatever was already made.
    bool make(const std::string& showPath) {
        std::error_code error;
        // The link needs an absolute target: a relative one would be resolved from the link's own
        // directory, not from where the command was run.
        const fs::path show = fs::absolute(showPath, error);
        if (error || !fs::is_regular_file(show, error)) {
            std::fprintf(stderr, "vellumine-show render: cannot read %s\n", showPath.c_str());
            return false;
        }
        const char* name = resourceString(IDS_DESCRIPTION);
        const std::string fileName = std::string(name ? name : "") + ".DAT";
        const fs::path base = privateDirectoryBase(fileName);
        std::random_device seed;
        std::mt19937 random(seed());
        // A set directory_ marks success and ends the loop. If the name is taken, create_directory
        // returns false and the next attempt draws another number.
        for (int attempt = 0; attempt < 100 && directory_.empty(); ++attempt) {
            const fs::path candidate = base / ("vellumine-render-" + std::to_string(random() % 1000000000));
            // Holds the closing signals until the new directory is on the list of temporary paths.
            // A signal between the two steps would otherwise leave the directory behind.
            const platform::ClosingSignalsHeld held;
            if (fs::create_directory(candidate, error) && !error) {
                directory_ = candidate;
                platform::rememberTemporaryPath(directory_.c_str(), true);
            }
        }
        if (directory_.empty()) {
            std::fprintf(stderr, "vellumine-show render: cannot make a temporary directory\n");
            return false;
        }
        link_ = directory_ / fileName;
        // Listed before the link exists, so there is no moment when the link is on disk but
        // unknown to the clean-up.
        platform::rememberTemporaryPath(link_.c_str(), false);
        fs::create_symlink(show, link_, error);
        if (error) {
            std::fprintf(stderr, "vellumine-show render: cannot link the show: %s\n",
                         error.message().c_str());
            return false;
        }
        setWindowsDirectory(directory_.string());
        return true;
    }
    // Does nothing when no directory was made. remove_all deletes the link and does not follow it,
    // so the show itself stays. The paths are forgotten only after the removal, so a signal in the
    // middle still finds them listed.
    ~PrivateWindowsDirectory() {
        if (directory_.empty())
            return;
        std::error_code error;
        fs::remove_all(directory_, error);
        platform::forgetTemporaryPath(link_.c_str());
        platform::forgetTemporaryPath(directory_.c_str());
    }

  private:
    fs::path directory_;
    fs::path link_;
};

// Redrawn only when the shown count of hundredths changes.
void showProgress(long tick, long ticks) {
    constexpr int barWidth = 40;
    // With 400 ticks, tick 4 moves the count from 0 to 1 and is drawn, while tick 5 still gives 1
    // and is skipped. The last tick is drawn in any case, because it also ends the line. Ticks
    // must not be 0.
    if (tick != ticks && 100 * tick / ticks == 100 * (tick - 1) / ticks)
        return;
    const int filled = static_cast<int>(barWidth * tick / ticks);
    std::fprintf(stderr, "\r[%-*s] %ld/%ld", barWidth,
                 std::string(static_cast<std::size_t>(filled), '#').c_str(), tick, ticks);
    if (tick == ticks)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Sets up the platform, creates the window, plays the ticks and then closes everything in turn.
// Once the loop runs, failures set the status and break instead of returning, so that the window,
// the frame writer and the video are still closed below.
int render(const RenderOptions& options) {
    // Declared first and so destroyed last, which keeps the show's link in place for as long as
    // anything here may use it.
    PrivateWindowsDirectory windowsDirectory;
    if (!windowsDirectory.make(options.showPath))
        return 1;
    GuardedFolders outFolders;
    std::string problem;
    if (!options.outDir.empty() && !outFolders.make(options.outDir, problem)) {
        std::fprintf(stderr, "vellumine-show render: cannot make %s (%s)\n", options.outDir.c_str(),
                     problem.c_str());
        return 1;
    }

    // These settings come before the window because creating it loads the show, which may already
    // raise message boxes or start sounds.
    setMessageBoxMode(MessageBoxMode::standardError);
    silenceSoundOutput();
    if (!options.traceFile.empty())
        setTraceFile(options.traceFile);
    setCommandLine("vellumine /s");
    HeadlessDisplay display;
    display.screenWidth = options.fullWidth;
    display.screenHeight = options.fullHeight;
    display.fullScreenWidth = options.fullWidth;
    display.fullScreenHeight = options.fullHeight;
    display.startTime = createTime;
    startHeadless(display);
    // Recording is needed only for a video's sound track, and starts early enough to include
    // sounds begun while the window is created.
    if (!options.videoPath.empty())
        recordSounds();

    HWND window = createScreenSaverWindow(options.width, options.height);
    if (!window) {
        std::fprintf(stderr, "vellumine-show render: the screen saver closed its window while starting\n");
        return 1;
    }
    FrameVideoWriter* video = nullptr;
    if (!options.videoPath.empty()) {
        video = openFrameVideo(options.videoPath, options.width, options.height, videoFramesPerSecond, soundRate);
        if (!video)
            std::fprintf(stderr, "vellumine-show render: cannot write %s\n", options.videoPath.c_str());
    }

    PngFrameWriter* frames = options.outDir.empty() ? nullptr : openPngFrames(0);
    const bool progress = standardErrorIsTerminal();
    int status = 0;
    std::int64_t videoFrames = 0;
    // From here on a signal is left for the loop's pendingSignal test to act on, so the writers
    // can be closed properly. runRender switches this off again.
    platform::setOrderlyClose(true);
    for (long tick = 1; tick <= options.ticks && IsWindow(window) && !platform::pendingSignal(); ++tick) {
        // The clock moves before the messages are pumped, so that a timer due at this tick fires
        // within it. Tick 3 sets the clock to 1000 + 50 * 3 = 1150.
        advanceVirtualClock(createTime + tickMs * static_cast<DWORD>(tick));
        pumpMessages();
        // The show may close its window while handling the messages. There are then no pixels to
        // read, and this tick gives no frame.
        if (!IsWindow(window))
            break;
        const FrameView frame = windowPixels(window);
        // With --every 5 the pictures are of ticks 5, 10, 15 and so on, and keep their tick
        // numbers as names. The video below ignores this setting and takes every tick, as its
        // frame rate follows from the tick length.
        if (!options.outDir.empty() && tick % options.every == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06ld.png", tick);
            const std::string path = (fs::path(options.outDir) / name).string();
            if (!queuePng(frames, path, frame)) {
                status = 1;
                break;
            }
        }
        if (video && !writeFrameVideo(video, frame)) {
            std::fprintf(stderr, "vellumine-show render: cannot write %s\n", options.videoPath.c_str());
            status = 1;
            break;
        }
        // Counts only frames the writer accepted, because the length of the sound track is worked
        // out from it.
        if (video)
            ++videoFrames;
        if (progress)
            showProgress(tick, options.ticks);
    }
    if (IsWindow(window))
        DestroyWindow(window);
    // Handles what destroying the window has left in the queue before the writers are closed.
    pumpMessages();
    std::string failedFrame;
    // Pictures are queued in the loop, so a failed write may come to light only here, with the
    // name of the picture concerned.
    if (frames && !closePngFrames(frames, failedFrame)) {
        std::fprintf(stderr, "vellumine-show render: cannot write %s\n", failedFrame.c_str());
        status = 1;
    }
    if (video && status == 0) {
        std::vector<std::int16_t> sound;
        // The track is as long as the frames written, even when the show ended early: 3 frames
        // give 3 * 44100 / 20 = 6615 samples' time. Multiplying first keeps the division exact. A
        // sound that cannot be mixed is reported but does not fail the run.
        if (!mixRecordedSounds(soundTrackStart, soundRate, videoFrames * soundRate / videoFramesPerSecond, sound))
            std::fprintf(stderr, "vellumine-show render: a sound of the show could not be rendered\n");
        if (!writeFrameVideoSound(video, sound)) {
            std::fprintf(stderr, "vellumine-show render: cannot write the sound of %s\n", options.videoPath.c_str());
            status = 1;
        }
    }
    if (video && !closeFrameVideo(video)) {
        std::fprintf(stderr, "vellumine-show render: cannot finish %s\n", options.videoPath.c_str());
        status = 1;
    }
    if (!options.traceFile.empty())
        setTraceFile("");
    // The folders are kept only when the run neither failed nor was stopped by a signal.
    if (status == 0 && !platform::pendingSignal())
        outFolders.keep();
    return status;
}

// Returns 2 for wrong arguments, otherwise render's status, unless a signal came in.
int runRender(const std::vector<std::string>& arguments) {
    const std::optional<RenderOptions> parsed = parseOptions(arguments);
    if (!parsed)
        return 2;
    // Before the sound service starts: SDL keeps a handler that is there.
    platform::catchSignals();
    const int status = render(*parsed);
    platform::setOrderlyClose(false);
    // Tested after render has returned, so its local objects have already removed the private
    // directory before the process is ended by the signal. The line feed moves off an unfinished
    // progress bar.
    if (platform::pendingSignal()) {
        if (standardErrorIsTerminal())
            std::fputc('\n', stderr);
        platform::endBySignal(platform::pendingSignal());
    }
    return status;
}

const char* const help =
    "Plays the show on an invisible display with a simulated clock, through the\n"
    "screen saver's own code, and writes its frames as DIR/frame-NNNNNN.png or as\n"
    "a video (20 frames a second, with the show's sound where the container holds\n"
    "sound). One tick is 50 ms. Message boxes are printed to standard error\n"
    "instead of waiting for a click. SIGTERM, SIGINT or SIGHUP stops it and\n"
    "removes what it made while loading.\n"
    "\n"
    "  --size WxH              the window's size\n"
    "  --fullscreen WxH        the full-screen size it is measured against\n"
    "                          (default: the window's own)\n"
    "  --ticks N               how many ticks to play\n"
    "  --every K               write a frame after every K-th tick (default 1)\n"
    "  --out DIR               the folder of the frames (made when missing)\n"
    "  --video OUT.mp4|OUT.gif the frames as a video, instead of or beside --out\n"
    "  --trace FILE            record the platform calls into FILE\n";

// Makes runRender reachable under its command name, with the short usage line and the longer help
// above.
const CommandRegistration registration{"render",
                                       "SHOW.DAT --size WxH [--fullscreen WxH] --ticks N [--every K] --out "
                                       "DIR [--trace FILE] [--video OUT.mp4|OUT.gif]",
                                       help, runRender};

}  // namespace
