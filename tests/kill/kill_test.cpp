// The program killed while it loads, with a box open and in each phase of a
// slide. While the show plays, SIGTERM, SIGINT and SIGHUP close the window in
// order, so the show removes its temporary files, and then end the process by
// the same signal; before that (loading, a box open) they remove the files at
// once and end the process by the signal. SIGKILL
// cannot be handled: it leaves the files of that run, and no others.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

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
        std::remove(trace.c_str());
        child = fork();
        if (child == 0) {
            setenv("DISPLAY", display.empty() ? server->display.c_str() : display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("VELLUMINE_WINDIR", windowsDirectory.empty() ? windows.path().c_str() : windowsDirectory.c_str(),
                   1);
            setenv("VELLUMINE_TRACE", trace.c_str(), 1);
            freopen(work.file("stderr").c_str(), "w", stderr);
            execl(VELLUMINE_PROGRAM, VELLUMINE_PROGRAM, mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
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
            // The box is up, or being put up, by now; it stays until answered.
            std::this_thread::sleep_for(300ms);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "it ended without the signal";
            kill(child, signal);
            status = waitForExit();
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
