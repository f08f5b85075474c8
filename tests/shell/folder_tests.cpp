// Folders played as they are: made into a show kept in the cache, only new or
// changed files converted again, a cut or removed cache made again, the work
// stopped with nothing half-made left, and the window that plays the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../support/aviwriter.h"
#include "fixtures.h"
#include "foldershow.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "playback/state.h"
#include "show/showfile.h"

namespace {

namespace fs = std::filesystem;

// Gives one colour whatever argument solidVideo passes, so the clip's content is the same in each
// run.
std::uint32_t videoRed(int) {
    return 0xC02020;
}

// The show file's header and its slides' media, as the loader would walk them.
struct ShowContents {
    ShowHeader header{};
    std::vector<Bytes> media;
};

// Steps through the file by the sizes it states itself: a fixed header, then for each slide a
// fixed record, its media and its sound. Only the media is kept; the sound is stepped over.
ShowContents readShow(const fs::path& path) {
    const Bytes bytes = readBytes(path.string());
    ShowContents show;
    EXPECT_GE(bytes.size(), showHeaderSize);
    // EXPECT_GE reports a short file but does not stop the function, so this return is what keeps
    // the header parser inside the buffer. The caller then gets a zeroed header and no media.
    if (bytes.size() < showHeaderSize)
        return show;
    parseShowHeader(*reinterpret_cast<const std::uint8_t(*)[showHeaderSize]>(bytes.data()), show.header);
    std::size_t at = showHeaderSize;
    for (std::int32_t i = 0; i < show.header.slideCount; ++i) {
        EXPECT_LE(at + slideRecordSize, bytes.size()) << "slide " << i;
        // As with the header, the check above only reports; the break keeps the record parser from
        // reading past the end.
        if (at + slideRecordSize > bytes.size())
            break;
        SlideRecord slide{};
        parseSlideRecord(*reinterpret_cast<const std::uint8_t(*)[slideRecordSize]>(bytes.data() + at), slide);
        at += slideRecordSize;
        show.media.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + slide.mediaSize));
        at += static_cast<std::size_t>(slide.mediaSize) + static_cast<std::size_t>(slide.soundSize);
    }
    // Bytes left over after the last slide fail here, as does a show that ends before the sizes in
    // its records say.
    EXPECT_EQ(at, bytes.size()) << "the show holds exactly its items";
    return show;
}

class FolderShowTest : public ::testing::Test {
  protected:
    // Only a.jpg, b.jpg and clip.avi are meant to become slides. The file in sub is a good
    // picture, so it would turn up in the tests' lists if subfolders were searched.
    void SetUp() override {
        fs::create_directory(folder());
        writeBytes(folder() + "/a.jpg", makeFlatJpeg(64, 48, 0xC0, 0x30, 0x20));
        writeBytes(folder() + "/b.jpg", makeFlatJpeg(64, 48, 0x30, 0xC0, 0x20));
        writeFile(folder() + "/clip.avi", aviFile({solidVideo(32, 24, 3, videoRed)}));
        // Named as a photo, but no picture: it is told and left out.
        writeBytes(folder() + "/broken.jpg", patternBytes(300, 7));
        // Not to be read by its owner (root reads it all the same, and finds
        // no picture in it either).
        writeBytes(folder() + "/locked.jpg", patternBytes(200, 3));
        fs::permissions(folder() + "/locked.jpg", fs::perms::none);
        fs::create_directory(folder() + "/sub");
        writeBytes(folder() + "/sub/c.jpg", makeFlatJpeg(64, 48, 0x20, 0x30, 0xC0));
    }
    void TearDown() override {
        std::error_code gone;
        // The error_code form does not throw when the file is gone, as it is after a test that
        // empties the folder.
        fs::permissions(folder() + "/locked.jpg", fs::perms::owner_all, gone);
    }
    std::string folder() const { return work.file("photos"); }
    // Kept beside the photo folder, not inside it, so that cached files are never among the files
    // to be played.
    fs::path cache() const { return work.file("cache"); }

    // Brings the folder's show up to date; the files converted this time.
    std::vector<std::string> make(FolderShowResult expected = FolderShowResult::made) {
        std::vector<std::string> converted;
        std::string error;
        // Besides returning its result, the call fills in show, which the tests read afterwards,
        // and the list of converted names.
        EXPECT_EQ(makeFolderShow(folder(), cache(), calls, show, error, &converted), expected) << error;
        // Sorted so that tests can compare with a fixed list without relying on the order of
        // conversion.
        std::sort(converted.begin(), converted.end());
        return converted;
    }
    // Every file in the cache, as paths below it.
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> files;
        // Directory iteration has no set order, hence the sort below. Only the last part of each
        // path is kept, so the tests do not depend on the folder inside the cache that holds a
        // file.
        for (const auto& entry : fs::recursive_directory_iterator(cache()))
            if (entry.is_regular_file())
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    PrivateTempDir work{false};
    FolderShowCalls calls;
    fs::path show;
};

using Names = std::vector<std::string>;

TEST_F(FolderShowTest, PicturesAndVideosBecomeSlidesAndTheRestIsLeftOut) {
    EXPECT_EQ(make(), (Names{"a.jpg", "b.jpg", "clip.avi"}));
    const ShowContents contents = readShow(show);
    // An ASSERT, not an EXPECT, because the indexing below needs the slides to be there.
    ASSERT_EQ(contents.header.slideCount, 3);
    EXPECT_EQ(contents.media[0], readBytes(folder() + "/a.jpg")) << "a baseline JPEG goes in as it is";
    EXPECT_EQ(contents.media[1], readBytes(folder() + "/b.jpg"));
    EXPECT_EQ(cacheFiles(), (Names{"index.json", "show.DAT"}));
}

// A file the converters refuse from its header alone (a picture too large)
// is left out at every start, not taken from the index as a picture to
// convert, which would fail the whole show.
TEST_F(FolderShowTest, AFileRefusedAsItIsStaysLeftOutAtTheNextStart) {
    Bytes huge = makeFlatJpeg(64, 48, 0x80, 0x80, 0x80);
    // The bound i + 8 keeps the last byte patched below inside the buffer.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // the frame header: height, then width
            // After the two marker bytes come a two-byte length and one byte of precision, so
            // height starts at i + 5 and width at i + 7, high byte first. 20000 is 0x4E20, written
            // as 0x4E and then 0x20.
            huge[i + 5] = huge[i + 7] = 20000 >> 8;
            huge[i + 6] = huge[i + 8] = 20000 & 0xFF;
            break;
        }
    }
    writeBytes(folder() + "/huge.jpg", huge);
    EXPECT_EQ(make(), (Names{"a.jpg", "b.jpg", "clip.avi"}));
    // A new file forces the show to be built again. Without it the second run could return the
    // finished show and never reach what was remembered about huge.jpg.
    writeBytes(folder() + "/a2.jpg", makeFlatJpeg(40, 30, 0xC0, 0xC0, 0x20));
    EXPECT_EQ(make(), Names{"a2.jpg"});
    EXPECT_EQ(readShow(show).header.slideCount, 4);
}

TEST_F(FolderShowTest, TheNextStartConvertsOnlyWhatIsNewOrChanged) {
    make();
    // The time of the last write shows whether the file was written again, which equal contents
    // could not.
    const auto madeAt = fs::last_write_time(show);
    EXPECT_EQ(make(), Names{}) << "nothing changed: the show is played as it is";
    EXPECT_EQ(fs::last_write_time(show), madeAt);

    // The name sorts between the other two because '.' comes before '2' in ASCII: a.jpg, a2.jpg,
    // b.jpg. The new slide therefore lands at index 1 and moves b.jpg to index 2.
    writeBytes(folder() + "/a2.jpg", makeFlatJpeg(40, 30, 0xC0, 0xC0, 0x20));
    EXPECT_EQ(make(), Names{"a2.jpg"});
    ShowContents contents = readShow(show);
    ASSERT_EQ(contents.header.slideCount, 4);
    EXPECT_EQ(contents.media[1], readBytes(folder() + "/a2.jpg")) << "in name order";
    EXPECT_EQ(contents.media[2], readBytes(folder() + "/b.jpg")) << "copied from the show made before";

    // Same name, other size and colour: a slide copied from the earlier show would fail the byte
    // comparison below.
    writeBytes(folder() + "/b.jpg", makeFlatJpeg(80, 60, 0x20, 0x20, 0xC0));
    EXPECT_EQ(make(), Names{"b.jpg"});
    contents = readShow(show);
    ASSERT_EQ(contents.header.slideCount, 4);
    EXPECT_EQ(contents.media[2], readBytes(folder() + "/b.jpg"));

    // A removal leaves nothing to convert, yet the show must still be rebuilt: three slides remain
    // and a2.jpg moves to the front.
    fs::remove(folder() + "/a.jpg");
    EXPECT_EQ(make(), Names{});
    contents = readShow(show);
    ASSERT_EQ(contents.header.slideCount, 3);
    EXPECT_EQ(contents.media[0], readBytes(folder() + "/a2.jpg"));
}

// A cache whose files were cut or removed is made again whole, never trusted.
TEST_F(FolderShowTest, ACutOrRemovedCacheIsMadeAgain) {
    // Each case spoils either the show or the index and leaves the other whole, so one intact file
    // must not be enough for the cache to be used.
    const struct {
        const char* name;
        std::function<void(const fs::path& show)> spoil;
    } cases[] = {
        {"show cut", [](const fs::path& show) { fs::resize_file(show, fs::file_size(show) - 100); }},
        {"show cut to its header", [](const fs::path& show) { fs::resize_file(show, showHeaderSize); }},
        {"show removed", [](const fs::path& show) { fs::remove(show); }},
        {"index cut", [](const fs::path& show) { fs::resize_file(show.parent_path() / "index.json", 40); }},
        {"index removed", [](const fs::path& show) { fs::remove(show.parent_path() / "index.json"); }},
        {"show replaced, same size",
         [](const fs::path& show) {
             // The size is kept so that a check of the size alone would not notice the zeros. The
             // time is moved on five seconds because a quick rewrite could otherwise carry the
             // same timestamp as the original.
             const auto size = fs::file_size(show);
             fs::remove(show);
             writeBytes(show.string(), Bytes(size, 0));
             fs::last_write_time(show, fs::last_write_time(show) + std::chrono::seconds(5));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a whole cache. From the second case on, the case before has
        // already left one, so its result is not checked.
        make();
        c.spoil(show);
        // The full list shows that nothing was reused, even where only the index was damaged and
        // the show still held good slides.
        EXPECT_EQ(make(), (Names{"a.jpg", "b.jpg", "clip.avi"}));
        const ShowContents contents = readShow(show);
        ASSERT_EQ(contents.header.slideCount, 3);
        EXPECT_EQ(contents.media[1], readBytes(folder() + "/b.jpg"));
    }
}

TEST_F(FolderShowTest, TheWorkIsShownAndStoppingItLeavesNothingHalfMade) {
    std::vector<std::pair<std::size_t, std::size_t>> shown;
    calls.progress = [&](std::size_t done, std::size_t total) { shown.emplace_back(done, total); };
    int asked = 0;
    // Answers yes twice and no the third time, so the work is stopped after it has begun.
    calls.goOn = [&] { return ++asked < 3; };
    make(FolderShowResult::stopped);
    ASSERT_FALSE(shown.empty());
    // Every file to tell or convert; one that cannot be read is left out unread.
    const std::size_t work = std::ifstream(folder() + "/locked.jpg").is_open() ? 5 : 4;
    // The four are a.jpg, b.jpg, broken.jpg and clip.avi; locked.jpg makes five when the user
    // running the test can open it, as root can.
    EXPECT_EQ(shown.front(), std::make_pair(std::size_t{0}, work)) << "said before any file is read";
    EXPECT_EQ(cacheFiles(), Names{}) << "nothing half-made in the cache";

    // Cleared so that the last entry checked below comes from the run that finishes.
    shown.clear();
    calls.goOn = [] { return true; };
    make();
    EXPECT_EQ(shown.back(), std::make_pair(work, work));
    EXPECT_EQ(cacheFiles(), (Names{"index.json", "show.DAT"}));

    // Stopped while the show is made again: the last whole show stays.
    const Bytes before = readBytes(show.string());
    // Gives the next run something to do; with an unchanged folder there would be no rebuild to
    // stop.
    writeBytes(folder() + "/a2.jpg", makeFlatJpeg(40, 30, 0xC0, 0xC0, 0x20));
    asked = 0;
    // With asked back at zero, the first question already gets no: 1 < 1 is false.
    calls.goOn = [&] { return ++asked < 1; };
    make(FolderShowResult::stopped);
    EXPECT_EQ(cacheFiles(), (Names{"index.json", "show.DAT"}));
    // The same names in the cache would not show that the old file was left alone; the same bytes
    // do.
    EXPECT_EQ(readBytes(show.string()), before);
}

TEST_F(FolderShowTest, AFolderWithoutPicturesSaysSo) {
    // Deleting locked.jpg works although its permissions are gone, because removal depends on the
    // rights to the directory that holds it.
    fs::remove_all(folder());
    fs::create_directory(folder());
    writeBytes(folder() + "/notes.txt", patternBytes(50, 1));
    std::string error;
    EXPECT_EQ(makeFolderShow(folder(), cache(), calls, show, error), FolderShowResult::failed);
    // The message names the absolute, normalised path, so the expected text is built the same way.
    EXPECT_EQ(error, fs::absolute(folder()).lexically_normal().string() + " holds no pictures or videos");
}

// The window plays the folder the command line or the settings name, and
// draws the work on black while the first show is made.
class FolderWindowTest : public FolderShowTest {
  protected:
    void SetUp() override {
        // Runs first because it creates the folder that the windows in these tests play.
        FolderShowTest::SetUp();
        // SDL's dummy driver lets the tests run on a machine without a sound device.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Sends the window's cache to the directory cacheFiles() lists, and keeps the tests out of
        // the user's own cache.
        setenv("XDG_CACHE_HOME", cache().c_str(), 1);
        setWindowsDirectory(windowsDir.path());
        setMessageBoxMode(MessageBoxMode::standardError);
        clearRecordedMessageBoxes();
        HeadlessDisplay display;
        display.screenWidth = display.fullScreenWidth = 320;
        display.screenHeight = display.fullScreenHeight = 240;
        // The virtual clock starts at 1000, so tests add 1000 to the milliseconds they want to
        // have passed.
        display.startTime = 1000;
        startHeadless(display);
        setCommandLine("vellumine /s");
    }
    void TearDown() override {
        // The handle is null in a test that gets no window, and the window may already have been
        // destroyed.
        if (window && IsWindow(window))
            DestroyWindow(window);
        pumpMessages();
        // Playback state and the command line's show are global and would carry over into the next
        // test. They are reset only after the window is gone and its messages have been handled.
        playbackState = PlaybackState{};
        platform::setCommandLineShow("");
        unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(tempDir.entries(), std::vector<std::string>{}) << "temporary files left behind";
    }
    PrivateTempDir windowsDir{false};
    PrivateTempDir tempDir;
    HWND window = nullptr;
};

TEST_F(FolderWindowTest, TheNamedFolderPlaysFromTheCache) {
    platform::setCommandLineShow(folder());
    ::testing::internal::CaptureStderr();
    window = createScreenSaverWindow(320, 240);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(window, nullptr) << said;
    EXPECT_NE(said.find("left out " + fs::absolute(folder()).lexically_normal().string() + "/broken.jpg"),
              std::string::npos)
        << said;
    // Creating the window is enough to start the first slide; the clock has not been moved yet.
    EXPECT_EQ(playbackState.slidesStarted, 1);
    advanceVirtualClock(1000 + 2500);
    const FrameView frame = windowPixels(window);
    // The middle of the 320 x 240 window is column 160 of row 120, with stride counted in pixels.
    // The mask drops the top byte, and 0xC03020 is the colour of a.jpg, the first slide by name.
    EXPECT_TRUE(nearColour(frame.pixels[120 * frame.stride + 160] & 0xFFFFFF, 0xC03020))
        << std::hex << frame.pixels[120 * frame.stride + 160];
    EXPECT_EQ(cacheFiles(), (Names{"index.json", "show.DAT"}));
}

TEST_F(FolderWindowTest, TheSettingsFolderPlaysToo) {
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the window reads its settings.
    std::ofstream(windowsDir.file("control.ini")) << "[Screen Saver.Quillmoor]\nShow=" << folder() << "\n";
    window = createScreenSaverWindow(320, 240);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    EXPECT_EQ(cacheFiles(), (Names{"index.json", "show.DAT"}));
}

TEST_F(FolderWindowTest, AFolderWithoutPicturesIsNamedAndNothingPlays) {
    const std::string empty = work.file("empty");
    fs::create_directory(empty);
    // The photo folder still holds pictures, so an empty one of its own is named here.
    platform::setCommandLineShow(empty);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(createScreenSaverWindow(320, 240), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Two lines are expected: first the reason found in the folder, then what it means for
    // playing.
    EXPECT_NE(said.find("vellumine: " + empty + " holds no pictures or videos\n"), std::string::npos) << said;
    EXPECT_NE(said.find("vellumine: " + empty + " could not be made into a show; nothing to play\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(platform::nothingToPlay());
}

}  // namespace
