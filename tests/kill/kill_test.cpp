// The program killed while it loads, with a box open, in each phase of a
// slide and in the settings dialog, and the tool killed while it renders or
// packs. While the show plays, SIGTERM, SIGINT and SIGHUP close the window in
// order, so the show removes its temporary files, and then end the process by
// the same signal; before that (loading, a box or the dialog open) they remove
// the files at once and end the process by the signal. SIGKILL cannot be
// handled: it leaves the files of that run, and no others.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "showtest.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;

enum class Moment { loading, inPhase, holdPhase, outPhase };

const char* momentName(Moment moment) {
    switch (moment) {
        case Moment::loading:
            return "loading";
        case Moment::inPhase:
            return "in phase";
        case Moment::holdPhase:
            return "hold phase";
        case Moment::outPhase:
            return "out phase";
    }
    return "";
}

class Kill : public testing::Test {
  protected:
    static PrivateXvfb* server;

    static void SetUpTestSuite() { server = new PrivateXvfb; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (server->display.empty())
            GTEST_SKIP() << "Xvfb did not start";
        // Large pictures, so that loading lasts long enough to be interrupted;
        // each phase of each slide lasts one second.
        TestShow show;
        for (int i = 0; i < 6; ++i) {
            TestSlide slide = pictureSlide(makeJpeg(3000, 2000), "Zoom In", "Bounce", "Pixel Out");
            slide.record.inSeconds = slide.record.holdSeconds = slide.record.outSeconds = 1.0;
            slide.sound = makeWav(4000);
            show.slides.push_back(slide);
        }
        writeBytes(windows.file("Vellumine.DAT"), show.bytes());
        trace = work.file("trace.json");
    }

    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    void start(const char* mode = "/s", const std::string& display = "",
               const std::string& windowsDirectory = "") {
        run({VELLUMINE_PROGRAM, mode}, display, windowsDirectory);
    }

    // Runs the program or the tool (arguments[0]) with the test's display,
    // the dummy audio driver, the trace and the Windows directory.
    void run(const std::vector<std::string>& arguments, const std::string& display = "",
             const std::string& windowsDirectory = "") {
        std::remove(trace.c_str());
        child = fork();
        if (child == 0) {
            setenv("DISPLAY", display.empty() ? server->display.c_str() : display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // No accessibility bus here: GTK would wait for it.
            setenv("NO_AT_BRIDGE", "1", 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("VELLUMINE_WINDIR", windowsDirectory.empty() ? windows.path().c_str() : windowsDirectory.c_str(),
                   1);
            setenv("VELLUMINE_TRACE", trace.c_str(), 1);
            freopen(work.file("stderr").c_str(), "w", stderr);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(child, 0);
    }

    // Runs an X client on the test's display; whether it succeeded.
    bool onDisplay(const std::string& command) const {
        return std::system(("DISPLAY=" + server->display + " " + command + " >/dev/null 2>&1").c_str()) == 0;
    }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Whether the child waits for a FIFO's other end to be opened.
    bool waitsForFifoWriter() const {
        std::ifstream in("/proc/" + std::to_string(child) + "/wchan");
        std::string where;
        return in >> where && where == "wait_for_partner";
    }

    bool running() const {
        int status = 0;
        return waitpid(child, &status, WNOHANG) == 0;
    }

    static std::string readText(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string traceText() const {
        std::ifstream in(trace);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    bool waitForTrace(const std::string& event, std::chrono::milliseconds limit = 30s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (traceText().find("\"event\":\"" + event + "\"") != std::string::npos)
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Waits until the moment has come; false when the program never got there.
    bool reach(Moment moment) {
        if (moment == Moment::loading)
            return waitForTrace("GetTempFileNameA");
        if (!waitForTrace("SetTimer"))
            return false;
        std::this_thread::sleep_for(moment == Moment::inPhase     ? 500ms
                                    : moment == Moment::holdPhase ? 1500ms
                                                                  : 2500ms);
        return true;
    }

    int waitForExit() {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        child = 0;
        return status;
    }

    // The temporary files this run made: each placeholder and its media file.
    std::set<std::string> filesOfThisRun() const {
        std::set<std::string> names;
        std::string text = traceText();
        std::regex made("\"event\":\"GetTempFileNameA\",\"path\":\"[^\"]*/(JUC[0-9A-F]+\\.TMP)\"");
        for (std::sregex_iterator it(text.begin(), text.end(), made), end; it != end; ++it) {
            names.insert((*it)[1]);
            for (const char* extension : {".jpg", ".wav", ".avi", ".mid"})
                names.insert((*it)[1].str() + extension);
        }
        return names;
    }

    PrivateTempDir work{false};
    PrivateTempDir noShow{false};
    PrivateTempDir windows{false};
    PrivateTempDir tmp;
    std::string trace;
    pid_t child = 0;
};

PrivateXvfb* Kill::server = nullptr;

// A folder inside the test's work folder (which removes it with itself).
struct Folder {
    explicit Folder(std::string at) : folder(std::move(at)) { mkdir(folder.c_str(), 0700); }
    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string folder;
};

}  // namespace

// With no show installed the loader's "Unable to open file for reading." box
// is open (as a desktop box, or drawn on the host's window): every closing
// signal still ends the program by that signal, with nothing left.
TEST_F(Kill, ASignalEndsTheProgramWhileAMessageBoxIsOpen) {
    for (const char* mode : {"--window", "/s", "--root"}) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " with a box open in " + mode);
            start(mode, "", noShow.path());
            ASSERT_TRUE(waitForTrace("MessageBoxA")) << readText(work.file("stderr"));
            // The desktop box is on the screen, or the message has gone to
            // standard error on its way to the host's window.
            if (std::string(mode) == "--root")
                ASSERT_TRUE(waitFor([&] { return readText(work.file("stderr")).find("Error: ") != std::string::npos; }));
            else
                ASSERT_TRUE(onDisplay("timeout 60 xdotool search --sync --onlyvisible --name '^Error$'"));
            ASSERT_TRUE(running()) << "it ended without the signal";
            kill(child, signal);
            const int status = waitForExit();
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
        }
    }
}

TEST_F(Kill, AnOrderlySignalRemovesEveryTemporaryFileAndEndsTheProcessByIt) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (Moment moment : {Moment::loading, Moment::inPhase, Moment::holdPhase, Moment::outPhase}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " during " + momentName(moment));
            start();
            ASSERT_TRUE(reach(moment));
            bool loaded = traceText().find("\"event\":\"SetTimer\"") != std::string::npos;
            kill(child, signal);
            int status = waitForExit();
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
            // During the load the handler removes the files itself and ends at
            // once; while the show plays the window closes in order.
            if (moment == Moment::loading) {
                EXPECT_FALSE(loaded) << "the show had finished loading before the signal";
            } else {
                EXPECT_NE(traceText().find("\"event\":\"DestroyWindow\""), std::string::npos);
            }
        }
    }
}

TEST_F(Kill, SigkillLeavesOnlyTheFilesOfThatRun) {
    for (Moment moment : {Moment::loading, Moment::holdPhase}) {
        SCOPED_TRACE(momentName(moment));
        start();
        ASSERT_TRUE(reach(moment));
        kill(child, SIGKILL);
        int status = waitForExit();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        std::set<std::string> ours = filesOfThisRun();
        std::vector<std::string> left = tmp.entries();
        EXPECT_FALSE(left.empty());
        for (const std::string& name : left) {
            EXPECT_TRUE(ours.count(name)) << name << " is not a file of this run";
            std::remove(tmp.file(name).c_str());
        }
    }
}

// The X server goes away while the show plays (the session ends): the show
// closes in order all the same, and its temporary files go with it.
TEST_F(Kill, TheDisplayGoingAwayClosesTheShowInOrder) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t server = fork();
    if (server == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (got <= 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        GTEST_SKIP() << "Xvfb did not start";
    }
    start("--window", ":" + std::to_string(std::atoi(number)));
    bool playing = reach(Moment::holdPhase);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_TRUE(playing);
    int status = waitForExit();
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    EXPECT_NE(traceText().find("\"event\":\"DestroyWindow\""), std::string::npos);
}

// The states the tests above leave out, each ended by each closing signal: the
// settings dialog with its logo's file, the tool's render while it loads and
// while it plays, the tool's pack while it writes, and the program loading
// from a FIFO (waiting for a writer, and with the box that follows) and
// decoding a picture that takes long. Each ends by the signal with nothing
// left: no temporary file, no private folder, no half-written show.
TEST_F(Kill, EveryOtherStateEndsByTheSignalWithNothingLeft) {
    // A show with a logo, for the dialog.
    const Folder withLogo(work.file("withLogo"));
    TestShow logoShow;
    logoShow.logo = makeJpeg(240, 40);
    logoShow.slides.push_back(pictureSlide(makeJpeg(64, 48), "Zoom In", "Bounce", "Pixel Out"));
    writeBytes(withLogo.file("Vellumine.DAT"), logoShow.bytes());

    // A show file that is a FIFO.
    const Folder withFifo(work.file("withFifo"));
    const std::string fifo = withFifo.file("Vellumine.DAT");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = -1;

    // One picture that declares 12000 x 10000 pixels in a few hundred bytes:
    // the decoder makes up every missing row, which takes seconds.
    const Folder withBigPicture(work.file("withBigPicture"));
    Bytes big = makeJpeg(16, 16);
    for (std::size_t at = 2; at + 9 < big.size();) {
        const std::size_t length = big[at + 2] << 8 | big[at + 3];
        if (big[at + 1] == 0xC0 || big[at + 1] == 0xC2) {
            big[at + 5] = 10000 >> 8, big[at + 6] = 10000 & 0xFF;
            big[at + 7] = 12000 >> 8, big[at + 8] = 12000 & 0xFF;
            break;
        }
        at += 2 + length;
    }
    TestShow bigShow;
    bigShow.slides.push_back(pictureSlide(big, "Zoom In", "Bounce", "Pixel Out"));
    writeBytes(withBigPicture.file("Vellumine.DAT"), bigShow.bytes());

    // A picture as large as a show holds, mostly a hole in the file: packing it
    // is quick to start and long to write.
    const Folder packing(work.file("packing"));
    writeBytes(packing.file("big.jpg"), makeJpeg(8, 8));
    ASSERT_EQ(truncate(packing.file("big.jpg").c_str(), 1l << 30), 0);
    {
        std::ofstream manifest(packing.file("big.json"));
        manifest << R"({"slides": [{"media": "big.jpg"}]})";
    }

    // Render's output folders, which it makes: none of them may stay.
    const Folder frames(work.file("frames"));
    const std::string newFrames = frames.file("made/deeper");
    const std::string show = windows.file("Vellumine.DAT");
    auto loaded = [&] { return traceText().find("\"event\":\"SetTimer\"") != std::string::npos; };
    auto hasLogoFile = [&] {
        for (const std::string& name : tmp.entries()) {
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".TMP.jpg") == 0)
                return true;
        }
        return false;
    };
    auto mediaWritten = [&] {
        for (const std::string& name : tmp.entries()) {
            struct stat info {};
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".TMP.jpg") == 0 &&
                stat(tmp.file(name).c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) == big.size())
                return true;
        }
        return false;
    };

    struct Situation {
        const char* name;
        std::vector<std::string> arguments;
        std::string windowsDirectory;
        std::function<bool()> reached;         // the state has come
        std::function<bool()> stillThere;      // checked when the signal goes: still in that state
        std::function<std::vector<std::string>()> left;  // what must be empty afterwards, besides TMPDIR
    };
    auto nothing = [] { return std::vector<std::string>{}; };
    auto framesLeft = [&] { return frames.entries(); };
    auto always = [] { return true; };
    const std::vector<Situation> situations = {
        {"in the settings dialog", {VELLUMINE_PROGRAM, "/c"}, withLogo.path(),
         [&] { return waitFor(hasLogoFile) && onDisplay("timeout 60 xdotool search --sync --onlyvisible --name '^Vellumine$'"); },
         always, nothing},
        {"while render loads", {VELLUMINE_SHOW_TOOL, "render", show, "--size", "64x48", "--ticks", "1000000",
                                "--every", "100000", "--out", newFrames},
         "", [&] { return waitForTrace("GetTempFileNameA"); }, [&] { return !loaded(); }, framesLeft},
        {"while render plays", {VELLUMINE_SHOW_TOOL, "render", show, "--size", "64x48", "--ticks", "1000000",
                                "--every", "100000", "--out", newFrames},
         "", [&] { return waitForTrace("SetTimer", 120s); }, always, framesLeft},
        {"while pack writes", {VELLUMINE_SHOW_TOOL, "pack", packing.file("big.json"), "-o", packing.file("big.dat")},
         "",
         [&] {
             return waitFor([&] {
                 for (const std::string& name : packing.entries())
                     if (name.rfind("big.dat.", 0) == 0)
                         return true;
                 return false;
             });
         },
         always,
         [&] {
             std::vector<std::string> extra;
             for (const std::string& name : packing.entries())
                 if (name != "big.jpg" && name != "big.json")
                     extra.push_back(name);
             return extra;
         }},
        {"while the show file is a FIFO nobody writes", {VELLUMINE_PROGRAM, "/s"}, withFifo.path(),
         [&] { return waitFor([&] { return waitsForFifoWriter(); }); }, always, nothing},
        {"with the box a FIFO gives", {VELLUMINE_PROGRAM, "--window"}, withFifo.path(),
         [&] {
             if (!waitFor([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
                 return false;
             return waitForTrace("MessageBoxA") &&
                    onDisplay("timeout 60 xdotool search --sync --onlyvisible --name '^Error$'");
         },
         always, nothing},
        {"while a long picture decodes", {VELLUMINE_PROGRAM, "/s"}, withBigPicture.path(),
         [&] { return waitFor(mediaWritten); }, [&] { return !loaded(); }, nothing},
    };

    for (const Situation& situation : situations) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " " + situation.name);
            run(situation.arguments, "", situation.windowsDirectory);
            ASSERT_TRUE(situation.reached()) << readText(work.file("stderr"));
            ASSERT_TRUE(running()) << "it ended without the signal: " << readText(work.file("stderr"));
            const bool inState = situation.stillThere();
            kill(child, signal);
            const int status = waitForExit();
            if (writer >= 0) {
                close(writer);
                writer = -1;
            }
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << readText(work.file("stderr"));
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_TRUE(inState) << "the state had passed before the signal";
            EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
            EXPECT_EQ(situation.left(), std::vector<std::string>{});
            // What a failed case left must not fail the next.
            for (const std::string& name : tmp.entries())
                std::filesystem::remove_all(tmp.file(name));
        }
    }
}
