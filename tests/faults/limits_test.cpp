// Shows that meet the machine's limits: pictures that need more memory than
// the process may have, and media that do not fit on the disk. What does not
// fit is reported; everything else loads and can be played.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "picture/decoder.h"
#include "platform/linux/host/host.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"
#include "show/loader.h"
#include "sanitizers.h"
#include "showtest.h"


namespace {

// A JPEG of random pixels at full quality, so that its size is about what
// its pixels are: the disk fills up in predictable steps.
Bytes noiseJpeg(int width, int height, unsigned seed) {
    std::minstd_rand random(seed);
    return encodeJpeg(width, height, 100, [&](int, std::uint8_t* row) {
        for (int x = 0; x < width * 3; ++x)
            row[x] = static_cast<std::uint8_t>(random());
    });
}

struct Loaded {
    int slides = 0;
    int decoded = 0;
    std::vector<bool> hasPicture;
    std::vector<MessageBoxRecord> boxes;
};

Loaded loadAndUnload(const std::string& path) {
    clearRecordedMessageBoxes();
    ShowHeader header{};
    SlideRecord* first = loadShow(path.c_str(), header);
    Loaded loaded;
    // Each picture's rows as its slide would have them, one slide at a time.
    for (SlideRecord* slide = first; slide; slide = slide->next) {
        ++loaded.slides;
        holdPictureRows(*slide);
        bool picture = slide->pixelsSize > 0 && slide->pixels != nullptr;
        releasePictureRows(*slide);
        loaded.decoded += picture;
        loaded.hasPicture.push_back(picture);
    }
    loaded.boxes = recordedMessageBoxes();
    unloadShow(first, header);
    return loaded;
}

}  // namespace

// The temporary directory is a small file system of its own: the third
// picture fits only in part and the fourth not at all. The failed copies are
// reported, the pictures written whole decode, the one cut short shows as far
// as it was written, the one with nothing written has no picture, and
// nothing is left behind.
TEST(Limits, AFullDiskKeepsTheSlidesWhoseMediaWereWritten) {
    PrivateTempDir work{false};
    PrivateTempDir disk;
    if (mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=120k") != 0)
        GTEST_SKIP() << "no permission to mount a small file system";
    TestShow show;
    for (unsigned i = 0; i < 4; ++i)
        show.slides.push_back(pictureSlide(noiseJpeg(150, 150, i + 1), "Zoom In", "None", "Zoom Out"));
    ASSERT_LT(show.slides[0].media.size() * 2, 120u * 1024);
    ASSERT_GT(show.slides[0].media.size() * 3, 120u * 1024);
    std::string path = work.file("show.dat");
    writeBytes(path, show.bytes());

    Loaded loaded = loadAndUnload(path);
    std::vector<std::string> left = disk.entries();
    umount(disk.path().c_str());

    EXPECT_EQ(loaded.slides, 4);
    EXPECT_EQ(loaded.hasPicture, (std::vector<bool>{true, true, true, false}));
    int diskFull = 0;
    for (const auto& box : loaded.boxes) {
        diskFull += box.text == "Unable to write to file. Disk Full?";
        EXPECT_TRUE(box.text == "Unable to write to file. Disk Full?" || box.caption == "JPEG error")
            << box.text;
    }
    EXPECT_EQ(diskFull, 2);
    EXPECT_EQ(left, std::vector<std::string>{});
}

// The process may not have the memory that one huge picture needs: that
// picture is reported and left without pixels, and the pictures around it
// decode as usual.
TEST(Limits, APictureTooLargeForTheMemoryIsReportedAndTheOthersDecode) {
    if (VELLUMINE_SANITIZED_HEAP)
        GTEST_SKIP() << "an address-space limit does not work under the address or thread sanitizer";
    PrivateTempDir work{false};
    PrivateTempDir tmp;
    TestShow show;
    show.slides.push_back(pictureSlide(makeJpeg(320, 240), "None", "None", "None"));
    show.slides.push_back(pictureSlide(makeJpeg(16000, 12000), "None", "None", "None"));
    show.slides.push_back(pictureSlide(makeJpeg(200, 100), "None", "None", "None"));
    std::string path = work.file("show.dat");
    writeBytes(path, show.bytes());

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 512ul << 20;
        setrlimit(RLIMIT_AS, &limit);
        Loaded loaded = loadAndUnload(path);
        int outOfMemory = 0;
        for (const auto& box : loaded.boxes)
            outOfMemory += box.caption == "JPEG error" || box.text.rfind("Unable to allocate ", 0) == 0;
        int values[] = {loaded.slides, loaded.decoded, outOfMemory, static_cast<int>(loaded.boxes.size())};
        ssize_t written = write(report[1], values, sizeof values);
        _exit(written == sizeof values ? 0 : 1);
    }
    close(report[1]);
    int values[4] = {};
    ssize_t got = read(report[0], values, sizeof values);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof values));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 1);
    EXPECT_EQ(values[3], 1);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
}
