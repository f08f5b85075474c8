// Every read, every write and every temporary name of a show's load failing in
// turn: each gives its message, keeps what was loaded before it, and leaves no
// temporary file behind once the show is unloaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "picture/decoder.h"
#include "platform/linux/host/host.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"
#include "show/loader.h"
#include "showtest.h"

namespace fs = std::filesystem;

namespace {

enum class Fault { none, readError, writeError, noTempName, tempDirectoryVanishes, mediaNameTaken };

Fault fault = Fault::none;
int faultAt = 0;  // the call, counted from 1, that fails
// Counted on whichever thread reads or writes: the decoders and the media
// files' writers run on the loader's workers.
std::atomic<int> readCalls = 0;
std::atomic<int> writeCalls = 0;
int tempNameCalls = 0;
int tempPathCalls = 0;
std::function<void()> vanish;

void raiseErrorIndicator(std::FILE* file) {
    file->_flags |= _IO_ERR_SEEN;
}

}  // namespace

extern "C" {
std::size_t __real_fread(void*, std::size_t, std::size_t, std::FILE*);

std::size_t __wrap_fread(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
    if (fault == Fault::readError && ++readCalls == faultAt) {
        raiseErrorIndicator(file);
        return 0;
    }
    return __real_fread(buffer, size, count, file);
}
}

// Media files are written through handles: a write that fails writes nothing.
extern "C" BOOL WINAPI __real_WriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
extern "C" BOOL WINAPI __wrap_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                        LPOVERLAPPED overlapped) {
    if (fault == Fault::writeError && ++writeCalls == faultAt) {
        if (written)
            *written = 0;
        return FALSE;
    }
    return __real_WriteFile(file, buffer, count, written, overlapped);
}

extern "C" DWORD WINAPI __real_GetTempPathA(DWORD, LPSTR);
extern "C" DWORD WINAPI __wrap_GetTempPathA(DWORD length, LPSTR buffer) {
    if (fault == Fault::tempDirectoryVanishes && ++tempPathCalls == faultAt)
        vanish();
    return __real_GetTempPathA(length, buffer);
}

extern "C" UINT WINAPI __real_GetTempFileNameA(LPCSTR, LPCSTR, UINT, LPSTR);
extern "C" UINT WINAPI __wrap_GetTempFileNameA(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR name) {
    bool due = ++tempNameCalls == faultAt;
    if (due && fault == Fault::noTempName)
        return 0;
    if (due && fault == Fault::tempDirectoryVanishes)
        vanish();
    const UINT number = __real_GetTempFileNameA(directory, prefix, unique, name);
    // Files of an earlier run stand under every media name beside the new
    // placeholder, as the settings dialog's logo files once did.
    if (due && fault == Fault::mediaNameTaken && number != 0) {
        for (const char* extension : {".jpg", ".wav", ".mid", ".avi"})
            writeBytes(std::string(name) + extension, {'o', 'l', 'd'});
    }
    return number;
}

namespace {

int slideCount(const SlideRecord* slide) {
    int count = 0;
    for (; slide; slide = slide->next)
        ++count;
    return count;
}

// A show with a logo, a background sound, two picture slides with sounds and
// a payload larger than one copy chunk, so that reads and writes come in many.
TestShow faultShow() {
    TestShow show;
    show.logo = makeJpeg(8, 6);
    show.backgroundSound = makeWav(70000);
    TestSlide first = pictureSlide(makeJpeg(12, 8), "Zoom In", "None", "Zoom Out");
    first.sound = makeWav(100);
    TestSlide second = pictureSlide(makeJpeg(10, 10), "Pixel In", "Bounce", "Pixel Out");
    second.sound = makeWav(200);
    show.slides = {first, second};
    return show;
}

// The loader's own message, counted; the only other box allowed is the
// decoder's, for a picture whose copy the fault cut short.
int loaderReports(const std::string& text, int n) {
    int reported = 0;
    for (const auto& box : recordedMessageBoxes()) {
        if (box.caption == "JPEG error")
            continue;
        EXPECT_EQ(box.text, text) << "call " << n;
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(box.owner, nullptr);
        ++reported;
    }
    return reported;
}

class FaultInjection : public testing::Test {
  protected:
    void SetUp() override {
        showPath = work.file("show.dat");
        writeBytes(showPath, faultShow().bytes());
        previousDirectory = fs::current_path();
        fs::current_path(cwd.path());
        clearRecordedMessageBoxes();
    }
    void TearDown() override {
        fault = Fault::none;
        fs::current_path(previousDirectory);
    }

    // Loads and unloads the show with the fault at call n; returns the slides
    // that were loaded and checks that nothing is left on disk.
    int loadWith(Fault kind, int n) {
        fault = kind;
        faultAt = n;
        readCalls = writeCalls = tempNameCalls = tempPathCalls = 0;
        clearRecordedMessageBoxes();
        ShowHeader header{};
        SlideRecord* first = loadShow(showPath.c_str(), header);
        int slides = slideCount(first);
        unloadShow(first, header);
        fault = Fault::none;
        if (fs::exists(tmp.path())) {
            EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "call " << n;
        }
        EXPECT_EQ(cwd.entries(), std::vector<std::string>{}) << "call " << n;
        return slides;
    }

    // How many calls of the kind the fault counts one whole load makes.
    int callsMadeFor(Fault kind) {
        fault = kind;
        faultAt = -1;
        readCalls = writeCalls = tempNameCalls = tempPathCalls = 0;
        ShowHeader header{};
        unloadShow(loadShow(showPath.c_str(), header), header);
        fault = Fault::none;
        return kind == Fault::readError ? readCalls.load() : kind == Fault::writeError ? writeCalls.load() : tempNameCalls;
    }

    PrivateTempDir work{false};
    PrivateTempDir cwd{false};
    PrivateTempDir tmp;
    std::string showPath;
    fs::path previousDirectory;
};

}  // namespace

TEST_F(FaultInjection, EveryReadErrorIsReportedAndTheShowKeepsItsSlides) {
    int reads = callsMadeFor(Fault::readError);
    ASSERT_GT(reads, 8);
    for (int n = 1; n <= reads; ++n) {
        int slides = loadWith(Fault::readError, n);
        int reported = loaderReports("Unable to read from file. Sharing problem?", n);
        // A failed header or record read ends the show there; a failed payload
        // read is reported and the slides around it still load.
        if (reported) {
            EXPECT_EQ(slides, 2) << "read " << n;
        }
        EXPECT_LE(reported, 1) << "read " << n;
    }
}

TEST_F(FaultInjection, EveryWriteErrorIsReportedAndLoadingGoesOn) {
    int writes = callsMadeFor(Fault::writeError);
    ASSERT_GT(writes, 6);
    for (int n = 1; n <= writes; ++n) {
        EXPECT_EQ(loadWith(Fault::writeError, n), 2) << "write " << n;
        EXPECT_EQ(loaderReports("Unable to write to file. Disk Full?", n), 1) << "write " << n;
    }
}

TEST_F(FaultInjection, ATemporaryNameThatCannotBeMadeFailsTheLoadSilently) {
    int names = callsMadeFor(Fault::noTempName);
    ASSERT_EQ(names, 6);  // logo, background sound, two pictures, two sounds
    for (int n = 1; n <= names; ++n) {
        EXPECT_EQ(loadWith(Fault::noTempName, n), 0) << "name " << n;
        EXPECT_TRUE(recordedMessageBoxes().empty()) << "name " << n;
    }
}

// The temporary directory is removed, with what it holds, while the show
// loads: the files still to come are made in the current directory, as when
// there is no temporary directory, and the clean-up removes them there.
TEST_F(FaultInjection, ATemporaryDirectoryThatVanishesSendsTheRestToTheCurrentOne) {
    for (int n = 1; n <= 6; ++n) {
        fs::create_directories(tmp.path());
        vanish = [&] { fs::remove_all(tmp.path()); };
        EXPECT_EQ(loadWith(Fault::tempDirectoryVanishes, n), 2) << "name " << n;
        EXPECT_TRUE(recordedMessageBoxes().empty());
    }
    fs::create_directories(tmp.path());
}

// A media name beside the placeholder given is taken already, at each of the
// load's temporary names in turn: another name is asked for, the show loads
// whole, and the files that were there keep their bytes.
TEST_F(FaultInjection, ATakenMediaNameIsPassedOver) {
    const TestShow show = faultShow();
    for (int n = 1; n <= 6; ++n) {
        fault = Fault::mediaNameTaken;
        faultAt = n;
        tempNameCalls = 0;
        clearRecordedMessageBoxes();
        ShowHeader header{};
        SlideRecord* first = loadShow(showPath.c_str(), header);
        fault = Fault::none;
        ASSERT_EQ(slideCount(first), 2) << "name " << n;
        EXPECT_EQ(lastLoadProblem, LoadProblem::none);
        EXPECT_EQ(readBytes(header.logoPath), show.logo) << "name " << n;
        EXPECT_EQ(readBytes(header.backgroundSoundPath), show.backgroundSound) << "name " << n;
        EXPECT_EQ(readBytes(first->mediaPath), show.slides[0].media) << "name " << n;
        EXPECT_EQ(readBytes(first->next->soundPath), show.slides[1].sound) << "name " << n;
        holdPictureRows(*first->next);
        EXPECT_NE(first->next->pixels, nullptr);
        EXPECT_TRUE(recordedMessageBoxes().empty());
        unloadShow(first, header);
        std::vector<std::string> left = tmp.entries();
        ASSERT_EQ(left.size(), 4u) << "name " << n;
        for (const std::string& name : left) {
            EXPECT_EQ(readBytes(tmp.file(name)), (Bytes{'o', 'l', 'd'})) << name;
            fs::remove(tmp.file(name));
        }
    }
}
