// pack with its conversions side by side (-j N, each in a worker process): the
// show and everything said of it are those of one file after the other, an
// error or a signal while workers convert leaves no file and no worker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "showtest.h"
#include "toolrun.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The JPEG with an EXIF block that gives its orientation, as a camera writes it.
Bytes withOrientation(Bytes jpeg, int orientation) {
    const Bytes exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                        'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // big-endian, IFD0 at 8
                        0x00, 0x01,                                    // one entry
                        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,
                        0x00, static_cast<std::uint8_t>(orientation), 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00};  // no next IFD
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// A photo of noise-like detail, so that its conversion takes a while.
Bytes detailedJpeg(int width, int height, unsigned seed) {
    return encodeJpeg(width, height, 92, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const unsigned value = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u) ^ seed;
            row[3 * x] = static_cast<std::uint8_t>(value >> 3);
            row[3 * x + 1] = static_cast<std::uint8_t>(x + y);
            row[3 * x + 2] = static_cast<std::uint8_t>(value >> 11);
        }
    });
}

// The processes whose command line holds text: the tool and its workers,
// which are forks of it.
std::vector<pid_t> processesWith(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ends while its command line is read is gone:
        // the read then fails with "No such process".
        std::string line;
        try {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            line.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;
        }
        if (line.find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// Whether every process whose command line holds text is gone within a few
// seconds (a worker that outlives the tool would convert on for nothing).
bool allGone(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!processesWith(text).empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class PackInParallel : public testing::Test {
  protected:
    PrivateTempDir work{false};
};

// A folder of pictures to turn, to lay out and to blur behind, one that goes
// in as it is, and bad files between them: files that are no picture, cut
// off, or too large. The first picture is the largest, so that with several
// workers later ones are done first; the show, the notes and the messages
// naming the bad files come out the same, in the same order, for any -j.
TEST_F(PackInParallel, TheShowAndItsMessagesAreThoseOfOneFileAfterTheOther) {
    const std::string folder = work.file("photos");
    fs::create_directory(folder);
    writeBytes(folder + "/01-large.jpg", withOrientation(detailedJpeg(2400, 1800, 1), 6));
    writeBytes(folder + "/02-small.jpg", withOrientation(detailedJpeg(64, 48, 2), 8));
    Bytes cut = detailedJpeg(320, 240, 3);
    cut.resize(cut.size() / 2);
    writeBytes(folder + "/03-cut.jpg", cut);
    writeBytes(folder + "/04-as-it-is.jpg", makeJpeg(240, 180));
    writeBytes(folder + "/05-notes.jpg", {'n', 'o', 't', 'e', 's', '\n'});
    writeBytes(folder + "/06-grey.jpg", withOrientation(makeGreyJpeg(200, 300, 6), 3));
    writeBytes(folder + "/07-huge.jpg", declaringSize(makeJpeg(16, 16), 30000, 30000));
    for (int i = 8; i <= 14; ++i)
        writeBytes(folder + "/" + std::to_string(i) + "-turned.jpg", withOrientation(detailedJpeg(360, 270, i), 6));
    Bytes alsoCut = withOrientation(detailedJpeg(300, 200, 15), 6);
    alsoCut.resize(alsoCut.size() * 2 / 3);
    writeBytes(folder + "/15-also-cut.jpg", alsoCut);

    const std::string show = work.file("show.dat");
    std::string layout = " --screen 320x180 --fill blur";
    auto pack = [&](const std::string& jobs) {
        fs::remove(show);
        const ToolRun run = runTool("pack " + folder + " -o " + show + layout + jobs);
        EXPECT_EQ(run.status, 0) << run.output;
        return std::make_pair(run.output, fs::exists(show) ? readBytes(show) : Bytes{});
    };
    const auto [serialText, serialShow] = pack(" -j 1");
    ASSERT_FALSE(serialShow.empty());
    // The serial run says what it should, so that the same words elsewhere mean the same.
    for (const std::string& said :
         {std::string("01-large.jpg: JPEG picture converted to a baseline JPEG"), "left out " + folder + "/03-cut.jpg: cannot be read",
          "left out " + folder + "/05-notes.jpg: not a picture", "left out " + folder + "/07-huge.jpg: it is a picture",
          "left out " + folder + "/15-also-cut.jpg: cannot be read", show + ": 11 slides; 4 files left out"})
        EXPECT_NE(serialText.find(said), std::string::npos) << said << "\n" << serialText;
    EXPECT_EQ(serialText.find("04-as-it-is.jpg"), std::string::npos) << "it goes in as it is:\n" << serialText;
    EXPECT_LT(serialText.find("03-cut.jpg"), serialText.find("15-also-cut.jpg"));

    for (const char* jobs : {" -j 2", " -j 5", " -j 16", ""}) {
        SCOPED_TRACE(jobs);
        const auto [text, bytes] = pack(jobs);
        EXPECT_EQ(text, serialText);
        EXPECT_TRUE(bytes == serialShow) << "the show differs from that of -j 1";
    }

    // Portraits paired and every photo captioned, the corners alternating
    // over the slides made: a cut-off photo between them changes which
    // corner the next caption takes, as it does one file after the other.
    layout = " --screen 320x180 --pair-portraits --caption 'Slide of {title}'";
    const auto [pairedText, pairedShow] = pack(" -j 1");
    ASSERT_FALSE(pairedShow.empty());
    EXPECT_NE(pairedText, serialText);
    EXPECT_NE(pairedText.find("side by side"), std::string::npos) << pairedText;
    EXPECT_NE(pairedText.find("caption"), std::string::npos) << pairedText;
    for (const char* jobs : {" -j 3", ""}) {
        SCOPED_TRACE(jobs);
        const auto [text, bytes] = pack(jobs);
        EXPECT_EQ(text, pairedText);
        EXPECT_TRUE(bytes == pairedShow) << "the paired, captioned show differs from that of -j 1";
    }
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"photos", "show.dat"}));
}

// A manifest that is wrong at a slide whose picture was converted already,
// while the next slides' conversions still run: the error is that of -j 1,
// nothing is written, and the workers go with the tool.
TEST_F(PackInParallel, AnErrorWhileWorkersConvertLeavesNoFileAndNoWorker) {
    json slides = json::array();
    for (int i = 0; i < 10; ++i) {
        const std::string name = "photo-" + std::to_string(i) + ".jpg";
        writeBytes(work.file(name), withOrientation(detailedJpeg(i == 4 ? 400 : 1600, 1200, i), 6));
        slides.push_back({{"media", name}, {"in", i == 4 ? "Sideways Swirl" : "Cross Fade"}});
    }
    std::ofstream(work.file("show.json")) << json{{"slides", slides}}.dump();
    const std::vector<std::string> inputs = work.entries();

    std::string serialText;
    for (const char* jobs : {" -j 1", " -j 4"}) {
        SCOPED_TRACE(jobs);
        const ToolRun run = runTool("pack " + work.file("show.json") + " -o " + work.file("show.dat") + jobs);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("slides[4].in"), std::string::npos) << run.output;
        if (serialText.empty())
            serialText = run.output;
        EXPECT_EQ(run.output, serialText);
        EXPECT_EQ(work.entries(), inputs);
        EXPECT_TRUE(allGone(work.file("show.json")));
    }
}

// A terminating signal while the workers convert: the tool ends by that
// signal, leaves no file, and no worker outlives it.
TEST_F(PackInParallel, ASignalWhileWorkersConvertLeavesNoFileAndNoWorker) {
    const std::string folder = work.file("photos");
    fs::create_directory(folder);
    for (int i = 0; i < 12; ++i)
        writeBytes(folder + "/photo-" + std::to_string(i) + ".jpg", withOrientation(detailedJpeg(2000, 1500, i), 6));
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        const std::string output = work.file("show.dat");
        const pid_t tool = fork();
        if (tool == 0) {
            execl(VELLUMINE_SHOW_TOOL, VELLUMINE_SHOW_TOOL, "pack", folder.c_str(), "-o", output.c_str(), "-j", "4",
                  "--fill", "blur", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The tool and its four workers, which start converting at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (processesWith(folder).size() < 5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(processesWith(folder).size(), 5u) << "the workers never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(tool, number);
        int status = 0;
        waitpid(tool, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, number);
        EXPECT_TRUE(allGone(folder)) << processesWith(folder).size() << " processes are left";
        EXPECT_EQ(work.entries(), (std::vector<std::string>{"photos"}));
    }
}

}  // namespace
