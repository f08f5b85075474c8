// The loader against real files: offsets, chunked copies, the temporary files
// a show leaves while it runs, every message it shows, and damaged shows.
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"
#include "show/loader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include "picture/decoder.h"
#include "sanitizers.h"
#include "showtest.h"


namespace {

// The texts are compared whole, so a message box with any other wording is not counted as one of
// the loader's.
const char* const loaderTexts[] = {
    "Unable to open file for reading.",
    "Unable to allocate memory to load file.",
    "Unable to read from file. Sharing problem?",
    "Unable to write to file. Disk Full?",
};

// The four texts differ from each other, so a box adds at most one to the count. Boxes gather over
// a whole test, since SetUp clears them once, and a test that loads several shows gets the sum.
int loaderMessageCount() {
    int count = 0;
    for (const auto& box : recordedMessageBoxes()) {
        for (const char* text : loaderTexts)
            count += box.text == text;
    }
    return count;
}

// A null head gives 0, so a failed load can be compared with an expected count without a check of
// its own.
int slideCount(const SlideRecord* head) {
    int count = 0;
    for (; head; head = head->next)
        ++count;
    return count;
}

// Each test gets fresh directories and a zeroed header. Shows are written to work and the loader's
// files go to tmp, so whatever tmp lists was made by the loader or by the test on purpose. A test
// that loads several shows passes the same header each time.
class Loader : public testing::Test {
  protected:
    void SetUp() override { clearRecordedMessageBoxes(); }
    // Runs before the fixture's members are destroyed, so tmp still holds whatever a test left.
    // Every test therefore has to unload its shows and remove its own decoys, or it fails here.
    void TearDown() override {
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "temporary files left";
    }

    // The default name is the same for every call, so a second show in one test needs another name
    // if the first file must survive.
    std::string writeShow(const TestShow& show, const std::string& name = "show.dat") {
        std::string path = work.file(name);
        writeBytes(path, show.bytes());
        return path;
    }

    PrivateTempDir work{false};  // the show files, outside the temporary directory
    PrivateTempDir tmp;
    ShowHeader header{};
};

TEST_F(Loader, ItemsAreReadFromTheOffsetsTheSizesGive) {
    // The format's own example: logo 1000, no background sound, music 500, a
    // first slide of 20000 bytes puts the second record at 28344.
    TestShow show;
    show.logo = patternBytes(1000, 1);
    show.music = patternBytes(500, 2);
    TestSlide first = pictureSlide(patternBytes(20000, 3), "Zoom In", "Bounce", "Zoom Out");
    TestSlide second = pictureSlide({}, "Pixel In", "Diamond", "Pixel Out");
    second.record.placement = 9;
    show.slides = {first, second};
    Bytes file = show.bytes();
    // 3412 for the header, 1000 for the logo, 500 for the music, 3432 for the first record and
    // 20000 for its picture make 28344. The second slide has no media, so the file ends with its
    // record.
    ASSERT_EQ(file.size(), 28344u + slideRecordSize);
    std::string path = work.file("example.dat");
    writeBytes(path, file);

    SlideRecord* head = loadShow(path.c_str(), header);
    ASSERT_EQ(slideCount(head), 2);
    // The expected bytes are cut from the file at fixed offsets rather than taken from show.logo,
    // so the test also fails if writer and loader agree on a wrong layout. The logo lies at 3412
    // to 4412, the music at 4412 to 4912, and the picture starts at 4912 + 3432 = 8344.
    EXPECT_EQ(readBytes(header.logoPath), Bytes(file.begin() + 3412, file.begin() + 4412));
    EXPECT_STREQ(header.backgroundSoundPath, "");
    EXPECT_EQ(readBytes(header.musicPath), Bytes(file.begin() + 4412, file.begin() + 4912));
    EXPECT_EQ(readBytes(head->mediaPath), Bytes(file.begin() + 4912 + 3432, file.begin() + 28344));
    EXPECT_STREQ(head->next->inEffectName, "Pixel In");
    EXPECT_STREQ(head->next->motionName, "Diamond");
    EXPECT_EQ(head->next->placement, 9);
    EXPECT_EQ(head->next->next, nullptr);
    unloadShow(head, header);
    // The pattern bytes are not made to be a real picture, so only the loader's own texts are
    // counted here, not every box.
    EXPECT_EQ(loaderMessageCount(), 0);
}

TEST_F(Loader, APictureWithASoundHasFourPrivateTemporaryFilesUntilUnloaded) {
    TestShow show;
    TestSlide first = pictureSlide(makeJpeg(16, 8), "Zoom In", "None", "Zoom Out");
    first.sound = makeWav(100);
    show.slides = {first, TestSlide{}};
    std::string path = writeShow(show);

    // With no umask at all, so that only the mode the files are made with
    // keeps the user's media from other accounts.
    const mode_t mask = umask(0);
    SlideRecord* head = loadShow(path.c_str(), header);
    // The mask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test.
    umask(mask);
    ASSERT_EQ(slideCount(head), 2);
    std::vector<std::string> names = tmp.entries();
    // Two files for the picture and two for the sound: each has a placeholder and, under the same
    // name plus an extension, the file with the data. The second slide has no media and adds none.
    ASSERT_EQ(names.size(), 4u);
    std::string media = std::filesystem::path(head->mediaPath).filename();
    std::string sound = std::filesystem::path(head->soundPath).filename();
    const std::regex placeholderName("JUC[0-9A-F]{1,4}\\.TMP");
    for (const std::string& file : {media, sound}) {
        // Cutting at the last dot turns a name such as JUC1A.TMP.jpg into its placeholder
        // JUC1A.TMP.
        std::string placeholder = file.substr(0, file.rfind('.'));
        EXPECT_TRUE(std::regex_match(placeholder, placeholderName)) << placeholder;
        EXPECT_NE(std::find(names.begin(), names.end(), placeholder), names.end()) << placeholder;
        EXPECT_NE(std::find(names.begin(), names.end(), file), names.end()) << file;
        struct stat info {};
        ASSERT_EQ(stat(tmp.file(placeholder).c_str(), &info), 0);
        // The placeholder holds no data; the payload goes to the file with the extension.
        EXPECT_EQ(info.st_size, 0);
        // The mask 0777 drops the file type bits, and 0600 leaves reading and writing to the owner
        // alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << placeholder;
        ASSERT_EQ(stat(tmp.file(file).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    EXPECT_EQ(media.substr(media.size() - 4), ".jpg");
    EXPECT_EQ(sound.substr(sound.size() - 4), ".wav");
    EXPECT_EQ(readBytes(head->mediaPath), first.media);
    EXPECT_EQ(readBytes(head->soundPath), first.sound);
    EXPECT_STREQ(head->next->mediaPath, "");
    EXPECT_STREQ(head->next->soundPath, "");

    unloadShow(head, header);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
}

TEST_F(Loader, AMissingShowFileIsReported) {
    std::string path = work.file("absent.dat");
    EXPECT_EQ(loadShow(path.c_str(), header), nullptr);
    // Exactly one box, so the failure is not reported a second time further up. The header needs
    // no unloading, since TearDown finds no temporary file.
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    const MessageBoxRecord& box = recordedMessageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, "Unable to open file for reading.");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(Loader, ATemporaryDirectoryWithoutRoomForFilesFailsTheLoadSilently) {
    TestShow show;
    show.logo = makeJpeg(8, 8);
    show.slides = {pictureSlide(makeJpeg(8, 8), "None", "None", "None")};
    std::string path = writeShow(show);
    // Nobody, root included, can create files in /proc.
    setenv("TMPDIR", "/proc", 1);
    EXPECT_EQ(loadShow(path.c_str(), header), nullptr);
    // Set back before the checks, so that a failing one does not leave the process with /proc as
    // its temporary directory.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    // The failed load leaves no path in the header, which is why the test does not call
    // unloadShow.
    EXPECT_STREQ(header.logoPath, "");
}

// A TMPDIR that is not there, or too long for the media's names, is passed
// over for /tmp, where the files go and whence the clean-up removes them: the
// show plays.
TEST_F(Loader, WithoutAUsableTemporaryDirectoryTheFilesGoToTmp) {
    TestShow show;
    show.music = patternBytes(300, 5);
    show.slides = {pictureSlide(makeJpeg(8, 8), "None", "None", "None")};
    std::string path = writeShow(show);
    // The first directory does not exist; the second has a path of 300 characters, too long for
    // the names the loader has to build on it.
    for (const std::string& unusable : {tmp.file("missing"), makeFolderOfLength(work.path(), 300)}) {
        // Shortened, since the second path would fill the failure output.
        SCOPED_TRACE(unusable.substr(0, 80));
        setenv("TMPDIR", unusable.c_str(), 1);
        SlideRecord* head = loadShow(path.c_str(), header);
        ASSERT_EQ(slideCount(head), 1);
        // Copied into strings because the names are needed after unloadShow, when head can no
        // longer be read.
        const std::string music = header.musicPath;
        const std::string media = head->mediaPath;
        for (const std::string& file : {music, media})
            EXPECT_EQ(file.substr(0, 8), "/tmp/JUC");
        EXPECT_EQ(readBytes(music), show.music);
        EXPECT_EQ(readBytes(media), show.slides[0].media);
        unloadShow(head, header);
        for (const std::string& file : {music, media}) {
            // These files lie in the real /tmp, where TearDown's look at tmp cannot see them, so
            // the media file and its placeholder are each checked by name.
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_FALSE(std::filesystem::exists(file.substr(0, file.rfind('.'))));
        }
    }
    setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(Loader, AShowWithoutSlidesKeepsItsHeaderFilesForTheCleanUp) {
    // Zero and negative counts must behave alike. INT32_MIN is the extreme case, as it has no
    // positive counterpart in 32 bits.
    for (std::int32_t count : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        TestShow show;
        show.logo = makeJpeg(8, 8);
        show.slides = {pictureSlide(makeJpeg(8, 8), "None", "None", "None")};
        Bytes file = show.bytes();
        // Overwrites the slide count, four bytes at offset 772 with the lowest first: -1 becomes
        // FF FF FF FF and INT32_MIN becomes 00 00 00 80. The cast to unsigned makes the shift
        // independent of the sign.
        for (int i = 0; i < 4; ++i)
            file[772 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
        writeBytes(work.file("empty.dat"), file);

        EXPECT_EQ(loadShow(work.file("empty.dat").c_str(), header), nullptr);
        EXPECT_EQ(readBytes(header.logoPath), show.logo);
        // The logo and its placeholder. The slide's picture is in the file too, but with such a
        // count no record is read.
        EXPECT_EQ(tmp.entries().size(), 2u);
        // A null head does not mean there is nothing to clean up: the header's files are still
        // there and the caller has to unload them.
        unloadShow(nullptr, header);
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    }
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(Loader, RunTimeBytesInTheFileAreNeverUsed) {
    TestShow show;
    show.slides = {pictureSlide(makeJpeg(8, 8), "None", "None", "None")};
    Bytes file = show.bytes();
    // A victim file named in the slide's mediaPath bytes, a non-null next and
    // pixels, and a non-zero pixelsSize: none of it may be followed or freed.
    std::string victim = work.file("victim");
    writeBytes(victim, {1, 2, 3});
    std::size_t record = showHeaderSize;
    // The name is planted with its terminating zero, hence the + 1, so that it would work as a
    // path if the loader kept these bytes.
    std::memcpy(&file[record + 2428], victim.c_str(), victim.size() + 1);
    std::memcpy(&file[record + 2952], victim.c_str(), victim.size() + 1);
    std::memset(&file[record + 1332], 0x5A, 8);
    std::memset(&file[record + 3428], 0x5A, 4);
    // The field is the last four bytes of the header, lowest first, so a 1 in the final byte alone
    // gives 0x01000000. Unlike the run-time bytes, this value belongs to the show and must come
    // through unchanged.
    file[showHeaderSize - 1] = 0x01;  // smoothScaling 0x01000000: still read as given
    Bytes media = show.slides[0].media;
    file.insert(file.end(), 3432, 0x77);  // a record the count does not announce
    writeBytes(work.file("garbage.dat"), file);

    SlideRecord* head = loadShow(work.file("garbage.dat").c_str(), header);
    ASSERT_EQ(slideCount(head), 1);
    // The decoded 8 x 8 picture's size, not the file's bytes.
    EXPECT_EQ(head->pixelsSize, 8 * 8);
    EXPECT_EQ(head->videoSlot, -1);
    EXPECT_EQ(readBytes(head->mediaPath), media);
    EXPECT_STREQ(head->soundPath, "");
    EXPECT_EQ(header.smoothScaling, 0x01000000);
    unloadShow(head, header);
    // Checked after unloading, because the clean-up deletes files by the paths in the records: a
    // path taken over from the file would have cost the victim its life there, not during the
    // load.
    EXPECT_EQ(readBytes(victim), (Bytes{1, 2, 3}));
}

// A slide of an unknown kind: its media are skipped whole, so its sound and
// the next record are read from their own offsets.
TEST_F(Loader, TheMediaOfAnUnknownKindAreSkipped) {
    TestShow show;
    TestSlide odd;
    odd.record.kind = 7;
    // If these 5000 bytes were not skipped, the sound would be read from 5000 bytes too early, and
    // so would the record after it.
    odd.media = patternBytes(5000, 8);
    odd.sound = makeWav(50);
    show.slides = {odd, pictureSlide(makeJpeg(8, 8), "Zoom In", "To Left", "Zoom Out")};
    std::string path = writeShow(show);

    SlideRecord* head = loadShow(path.c_str(), header);
    ASSERT_EQ(slideCount(head), 2);
    EXPECT_STREQ(head->mediaPath, "");
    EXPECT_EQ(readBytes(head->soundPath), odd.sound);
    EXPECT_STREQ(head->next->motionName, "To Left");
    EXPECT_EQ(readBytes(head->next->mediaPath), show.slides[1].media);
    // Two files for the odd slide's sound and two for the second slide's picture; the skipped
    // media have none.
    EXPECT_EQ(tmp.entries().size(), 4u);
    unloadShow(head, header);
}

TEST_F(Loader, AFullDiskIsReportedAndLoadingGoesOnFromTheNextItem) {
    TestShow show;
    TestSlide first = pictureSlide(makeJpeg(8, 8), "None", "None", "None");
    first.sound = patternBytes(200000, 9);
    TestSlide second = pictureSlide(makeJpeg(8, 8), "Zoom In", "Square", "Pixel Out");
    second.sound = makeWav(1000);
    show.slides = {first, second};
    std::string path = writeShow(show);

    // The file size limit holds for the whole process and cannot simply be raised again, so the
    // load runs in a child and the test process keeps its own limits.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may grow to 100000 bytes; writing past that fails with EFBIG
        // instead of raising SIGXFSZ.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        SlideRecord* head = loadShow(path.c_str(), header);
        int failures = 0;
        // Failures are printed and counted by hand, since a gtest failure recorded in the child
        // would not reach the parent. The count becomes the exit status.
        auto check = [&](bool ok, const char* what) {
            if (!ok)
                std::fprintf(stderr, "failed: %s\n", what), ++failures;
        };
        check(slideCount(head) == 2, "two slides");
        const auto& boxes = recordedMessageBoxes();
        check(boxes.size() == 1, "one message");
        check(!boxes.empty() && boxes[0].text == "Unable to write to file. Disk Full?", "text");
        check(!boxes.empty() && boxes[0].caption == "Error", "caption");
        check(!boxes.empty() && boxes[0].type == (MB_OK | MB_ICONEXCLAMATION), "icon");
        // Guards head->next below. A wrong number of slides has already been counted as a failure.
        if (slideCount(head) == 2) {
            // Of the 200000 bytes the first chunk of 65535 fits, and 34465 of the second bring the
            // file to its limit of 100000. The cut file stays in use, and the next record is still
            // found at its own offset.
            check(readBytes(head->soundPath) == Bytes(first.sound.begin(), first.sound.begin() + 100000),
                  "the cut sound holds what fitted");
            check(std::strcmp(head->next->motionName, "Square") == 0, "second record");
            check(readBytes(head->next->soundPath) == second.sound, "second sound");
        }
        unloadShow(head, header);
        // Leaves without running destructors, so the child does not remove the directories the
        // parent still uses.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal fails here, before its status is read as a count of failures.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Memory runs out while the records are read: the address space may grow by
// little more than 2 MiB, and the show has far more slides than fit in it.
// Under the address or thread sanitizer the limit cannot be set, since their
// shadow memory alone is larger.
TEST_F(Loader, RunningOutOfMemoryIsReportedAndEverythingMadeIsRemoved) {
#if VELLUMINE_SANITIZED_HEAP
    GTEST_SKIP() << "an address-space limit does not work under the address or thread sanitizer";
#else
    TestShow show;
    show.logo = makeJpeg(8, 8);
    TestSlide first = pictureSlide(makeJpeg(8, 8), "None", "None", "None");
    first.sound = makeWav(100);
    // In the file the 4000 records take 4000 x 3432 = 13728000 bytes, while 2 MiB holds about 611
    // of that size, so memory runs out in the middle of the list. The logo and the first slide's
    // media come before that and give the clean-up something to remove.
    show.slides.assign(4000, TestSlide{});
    show.slides[0] = first;
    std::string path = writeShow(show);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first number in statm is the size of the process's address space in pages. It stays
        // 0 if it cannot be read, and the child then gives up rather than set a limit that would
        // mean nothing.
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        rlim_t limit = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (2u << 20);
        rlimit space{limit, limit};
        // 100 tells a limit that could not be set from a failed check, since the checks below add
        // up to 15 at most.
        if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0)
            _exit(100);
        SlideRecord* head = loadShow(path.c_str(), header);
        // Each check adds its own power of two, so the exit status names the ones that failed: 10
        // is 2 + 8, a wrong message and a wrong reason.
        int failures = 0;
        const auto& boxes = recordedMessageBoxes();
        if (head != nullptr)
            ++failures;
        // This box differs from the loader's others: its caption is "error" in lower case and it
        // has no icon.
        if (boxes.size() != 1 || boxes[0].text != "Unable to allocate memory to load file." ||
            boxes[0].caption != "error" || boxes[0].type != MB_OK || boxes[0].owner != nullptr) {
            failures += 2;
        }
        if (header.logoPath[0] != '\0')
            failures += 4;
        if (lastLoadProblem != LoadProblem::outOfMemory)
            failures += 8;
        // The child does not unload anything. The parent's TearDown looks into the same directory,
        // so a file the failed load left behind is found there.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Two real read errors: EISDIR from a stream on a directory, and EIO from
// /proc/self/mem where the mapped memory ends halfway through the payload.
TEST_F(Loader, AReadErrorIsReported) {
    char target[showTextSize];
    HANDLE created = INVALID_HANDLE_VALUE;
    ASSERT_EQ(makeTempMediaFile(target, ".bin", created, Placeholder::kept), 1);
    {
        std::FILE* directory = std::fopen(work.path().c_str(), "rb");
        ASSERT_NE(directory, nullptr);
        // Linux lets a directory be opened for reading and fails at the first read. The copy
        // returns 0 for that, unlike a file that merely ends early.
        EXPECT_EQ(copyPayload(target, created, directory, 100), 0);
        std::fclose(directory);
    }
    {
        long page = sysconf(_SC_PAGESIZE);
        void* mapped = mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        std::memset(mapped, 0x42, static_cast<std::size_t>(page));
        // Gives back the second page, so that reading both pages from the start of the first runs
        // into unmapped memory halfway.
        munmap(static_cast<char*>(mapped) + page, static_cast<std::size_t>(page));
        std::FILE* memory = std::fopen("/proc/self/mem", "rb");
        ASSERT_NE(memory, nullptr);
        // In /proc/self/mem the offset is the address, so the stream now stands at the start of
        // the mapping.
        ASSERT_EQ(std::fseek(memory, reinterpret_cast<long>(mapped), SEEK_SET), 0);
        // With pages of 4096 bytes this asks for 8192, of which the first 4096 can be read. A
        // partly filled payload must still count as a read error.
        EXPECT_EQ(copyPayload(target, created, memory, static_cast<std::int32_t>(page * 2)), 0);
        std::fclose(memory);
        munmap(mapped, static_cast<std::size_t>(page));
    }
    // The test made the handle, uses it for both copies and closes it itself before the file is
    // deleted.
    CloseHandle(created);
    deleteTempMediaFile(target);
    // One box for each of the two failed copies.
    ASSERT_EQ(recordedMessageBoxes().size(), 2u);
    for (const auto& box : recordedMessageBoxes()) {
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, "Unable to read from file. Sharing problem?");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    }
}

// Every possible media file name for sounds is taken by a link to a victim:
// the sound cannot be made, and the failed load removes everything it made,
// the header's logo and the first slide's picture included, without writing
// through any link.
TEST_F(Loader, AFailedLoadRemovesEverythingItMadeAndNeverWritesThroughALink) {
    std::string victim = work.file("victim");
    writeBytes(victim, {9, 9, 9});
    // The %X form without leading zeros gives the same names as the loader's, from JUC1.TMP.wav to
    // JUCFFFF.TMP.wav. Only the .wav names are taken, so the logo and the picture can still be
    // made before the sound fails.
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "JUC%X.TMP.wav", number);
        ASSERT_EQ(symlink(victim.c_str(), tmp.file(name).c_str()), 0);
    }
    // The listing is compared again after the load: equal lists mean that the load neither left a
    // file of its own nor removed a link it had not made.
    auto decoys = tmp.entries();

    TestShow show;
    show.logo = makeJpeg(8, 8);
    TestSlide slide = pictureSlide(makeJpeg(8, 8), "None", "None", "None");
    slide.sound = makeWav(10);
    show.slides = {slide};
    EXPECT_EQ(loadShow(writeShow(show).c_str(), header), nullptr);
    EXPECT_STREQ(header.logoPath, "");
    EXPECT_EQ(tmp.entries(), decoys);
    EXPECT_EQ(readBytes(victim), (Bytes{9, 9, 9}));
    EXPECT_TRUE(recordedMessageBoxes().empty());
    // Removing a link leaves its target alone. The links have to go because TearDown wants tmp
    // empty.
    for (const std::string& name : decoys)
        std::filesystem::remove(tmp.file(name));
}

TEST_F(Loader, SizesBeyondTheFileOrNegativeEndTheReading) {
    struct Case {
        const char* name;
        std::int32_t logoSize;
        std::int32_t mediaSize;
        std::int32_t soundSize;
        int slides;
        std::size_t logoBytes, mediaBytes, soundBytes;  // what the made files hold (0: none made)
    };
    // The file: header, logo 100, one record, media 200, sound 300.
    const Case cases[] = {
        {"as announced", 100, 200, 300, 1, 100, 200, 300},
        {"negative logo", -1, 200, 300, 0, 100 + 3432 + 500, 0, 0},
        {"logo past the end", 1 << 30, 200, 300, 0, 100 + 3432 + 500, 0, 0},
        {"negative media", 100, INT32_MIN, 300, 1, 100, 500, 0},
        {"sound past the end", 100, 200, 301, 1, 100, 200, 300},
        {"negative sound", 100, 200, -300, 1, 100, 200, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestShow show;
        // Lets the sizes set by the case stand in the file instead of the real lengths of the
        // payloads.
        show.keepSizes = true;
        // With a count above the one record present, the end of the file has to stop the reading,
        // and the slide already read must be kept.
        show.header.slideCount = 3;  // more than the file holds
        show.header.logoSize = c.logoSize;
        show.logo = patternBytes(100, 1);
        TestSlide slide = pictureSlide(patternBytes(200, 2), "None", "None", "None");
        slide.record.mediaSize = c.mediaSize;
        slide.record.soundSize = c.soundSize;
        slide.sound = patternBytes(300, 3);
        show.slides = {slide};
        Bytes file = show.bytes();
        writeBytes(work.file("sizes.dat"), file);

        SlideRecord* head = loadShow(work.file("sizes.dat").c_str(), header);
        EXPECT_EQ(slideCount(head), c.slides);
        // An empty path means that no file was made and counts as 0 bytes, which is how the table
        // writes it.
        auto sizeOf = [](const char* path) { return path[0] ? readBytes(path).size() : 0; };
        EXPECT_EQ(sizeOf(header.logoPath), c.logoBytes);
        if (head) {
            EXPECT_EQ(sizeOf(head->mediaPath), c.mediaBytes);
            EXPECT_EQ(sizeOf(head->soundPath), c.soundBytes);
            if (head->mediaPath[0]) {
                // Compared with the file rather than with slide.media, because in the negative
                // media case the copy runs on into the sound. The media start at 3412 + 100 + 3432
                // = 6944.
                Bytes start(file.begin() + 3412 + 100 + 3432,
                            file.begin() + 3412 + 100 + 3432 + c.mediaBytes);
                EXPECT_EQ(readBytes(head->mediaPath), start);
            }
        }
        unloadShow(head, header);
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    }
    EXPECT_EQ(loaderMessageCount(), 0);
}

// A show cut at every byte: what lies whole in the file is kept, a payload
// cut short is written as far as it goes, a record cut short ends the list,
// and nothing is left behind.
TEST_F(Loader, AShowCutAtEveryByteLoadsWhatItHolds) {
    TestShow show;
    show.logo = makeJpeg(8, 8);
    show.backgroundSound = makeWav(40);
    show.music = patternBytes(30, 4);
    TestSlide picture = pictureSlide(makeJpeg(8, 8), "Zoom In", "Bounce", "Zoom Out");
    picture.sound = makeWav(20);
    TestSlide odd;
    odd.record.kind = 9;
    odd.media = patternBytes(25, 5);
    odd.sound = patternBytes(10, 6);
    TestSlide video;
    video.record.kind = slideKindVideo;
    video.media = makeAviLike(40);
    show.slides = {picture, odd, video};
    Bytes file = show.bytes();

    // Where each item starts, in file order, and what the loader does with it.
    struct Item {
        std::size_t offset, size;
        int slide;                                 // -1: the header's; otherwise the slide it belongs to
        // A function rather than a pointer to the path, since the slides do not exist until a load
        // has run, and they are new for each length.
        char* (*path)(ShowHeader&, SlideRecord*);  // null: a record, or skipped
        bool record;
    };
    std::vector<Item> items;
    std::size_t at = showHeaderSize;
    // Keeps a running offset, so the items must be added in exactly the order in which they stand
    // in the file.
    auto add = [&](std::size_t size, int slide, char* (*path)(ShowHeader&, SlideRecord*),
                   bool record = false) {
        items.push_back({at, size, slide, path, record});
        at += size;
    };
    add(show.logo.size(), -1, [](ShowHeader& h, SlideRecord*) { return h.logoPath; });
    add(show.backgroundSound.size(), -1, [](ShowHeader& h, SlideRecord*) { return h.backgroundSoundPath; });
    add(show.music.size(), -1, [](ShowHeader& h, SlideRecord*) { return h.musicPath; });
    for (int i = 0; i < 3; ++i) {
        const TestSlide& slide = show.slides[static_cast<std::size_t>(i)];
        add(slideRecordSize, i, nullptr, true);
        // The unary plus turns the lambda into a plain function pointer; without it the two
        // branches of the conditional would have no common type.
        add(
            slide.media.size(), i,
            slide.record.kind == 9 ? nullptr : +[](ShowHeader&, SlideRecord* s) { return s->mediaPath; });
        if (!slide.sound.empty())
            add(slide.sound.size(), i, [](ShowHeader&, SlideRecord* s) { return s->soundPath; });
    }
    // The items must cover the file without a gap, or the expectations below would be worked out
    // from wrong offsets.
    ASSERT_EQ(at, file.size());

    std::string path = work.file("cut.dat");
    writeBytes(path, file);
    // The length is lowered after the comparison, so the body sees the full size first and 0 last,
    // and the unsigned value does not wrap inside it. Going downwards lets truncate shorten the
    // same file each time without writing it anew.
    for (std::size_t length = file.size() + 1; length-- > 0;) {
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0);
        SCOPED_TRACE(length);
        SlideRecord* head = loadShow(path.c_str(), header);

        std::vector<SlideRecord*> slides;
        for (SlideRecord* s = head; s; s = s->next)
            slides.push_back(s);
        int expectedSlides = 0;
        // From here the loop works out by itself what a file of this length should give. Without a
        // whole header nothing is read at all.
        bool reading = length >= showHeaderSize;
        for (const Item& item : items) {
            if (!reading)
                break;
            // The comparison comes first because the subtraction would wrap for an item that
            // starts behind the cut.
            std::size_t available = length > item.offset ? length - item.offset : 0;
            bool whole = available >= item.size;
            // A record counts only when it is whole. One byte short, it gives no slide and ends
            // the list, unlike a payload, which is kept as far as it goes.
            if (item.record) {
                if (!whole)
                    break;
                ++expectedSlides;
                continue;
            }
            // Skipped media have no path to check. The index is tested so that a load with too few
            // slides fails at the count below instead of reading past the vector.
            if (item.path && (item.slide < 0 || static_cast<std::size_t>(item.slide) < slides.size())) {
                SlideRecord* slide = item.slide < 0 ? nullptr : slides[static_cast<std::size_t>(item.slide)];
                const char* made = item.path(header, slide);
                std::size_t count = std::min(available, item.size);
                // A cut exactly at an item's start leaves it 0 bytes, and then no file may be
                // made. With a length of 3422, ten bytes past the header, the logo's file holds
                // those 10 bytes and there are no slides.
                if (count == 0) {
                    EXPECT_STREQ(made, "") << "item at " << item.offset;
                } else if (made[0] == '\0') {
                    ADD_FAILURE() << "no file for the item at " << item.offset;
                } else {
                    EXPECT_EQ(readBytes(made), Bytes(file.begin() + static_cast<long>(item.offset),
                                                     file.begin() + static_cast<long>(item.offset + count)));
                }
            }
            // A payload cut short ends the reading, so nothing is expected of the items after it.
            reading = whole;
        }
        EXPECT_EQ(static_cast<int>(slides.size()), expectedSlides);
        unloadShow(head, header);
        // An assertion, so the first length that leaves a file ends the test instead of every
        // shorter one failing for the same file.
        ASSERT_EQ(tmp.entries(), std::vector<std::string>{});
    }
    EXPECT_EQ(loaderMessageCount(), 0);
}

// Every way a show can fail to give a slide leaves its reason behind, and a
// show that loads leaves none.
TEST_F(Loader, AShowThatCannotPlaySaysWhy) {
    TestShow good;
    good.logo = makeJpeg(8, 8);
    good.slides = {pictureSlide(makeJpeg(8, 8), "None", "None", "None")};
    const Bytes file = good.bytes();
    // Makes a copy of the good show with another slide count, in the four bytes at offset 772, so
    // that the count is all that differs.
    auto withCount = [&](std::int32_t count) {
        Bytes bytes = file;
        for (int i = 0; i < 4; ++i)
            bytes[772 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
        return bytes;
    };
    std::filesystem::create_directory(work.file("directory.dat"));
    struct Case {
        const char* name;
        Bytes bytes;  // the show file's bytes; none written for "absent" and the directory
        const char* tmpdir;
        LoadProblem problem;
    };
    // The cut record loses its picture and 10 bytes more, which leaves 3422 of its 3432 bytes. The
    // case without temporary files needs a show with media, since otherwise no file would be asked
    // for.
    const Case cases[] = {
        {"good", file, nullptr, LoadProblem::none},
        {"absent", {}, nullptr, LoadProblem::cannotOpen},
        {"directory", {}, nullptr, LoadProblem::unreadable},
        {"empty", Bytes{}, nullptr, LoadProblem::emptyFile},
        {"cut header", Bytes(file.begin(), file.begin() + 100), nullptr, LoadProblem::cutHeader},
        {"no slides", withCount(0), nullptr, LoadProblem::noSlides},
        {"negative count", withCount(-3), nullptr, LoadProblem::noSlides},
        {"cut record", Bytes(file.begin(), file.end() - good.slides[0].media.size() - 10), nullptr,
         LoadProblem::cutBeforeSlides},
        {"no temporary files", file, "/proc", LoadProblem::noTemporaryFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = work.file(std::string(c.name) + ".dat");
        // The absent show must not exist, and the directory made above already has the name that
        // its case builds.
        if (c.problem != LoadProblem::cannotOpen && c.problem != LoadProblem::unreadable)
            writeBytes(path, c.bytes);
        if (c.tmpdir)
            setenv("TMPDIR", c.tmpdir, 1);
        // Set to a reason that no case expects, so a load that failed to set its own would be
        // noticed, the good show's "none" included.
        lastLoadProblem = LoadProblem::stopped;
        SlideRecord* head = loadShow(path.c_str(), header);
        setenv("TMPDIR", tmp.path().c_str(), 1);
        EXPECT_EQ(head != nullptr, c.problem == LoadProblem::none);
        EXPECT_EQ(lastLoadProblem, c.problem);
        // The text is empty exactly when there is no problem, so a reason without words would fail
        // here.
        EXPECT_EQ(std::string(loadProblemText(lastLoadProblem)).empty(), c.problem == LoadProblem::none);
        unloadShow(head, header);
    }
    // Counted over all the cases together, because the boxes are not cleared between them.
    EXPECT_EQ(loaderMessageCount(), 1) << "only the show that cannot be opened says so";
}

// A stop asked for before or during a load ends it without a word, with
// nothing left behind; a picture being decoded stops at its next row.
TEST_F(Loader, ALoadStopsWhenAskedAndLeavesNothing) {
    TestShow show;
    show.logo = makeJpeg(8, 8);
    // 30000 x 30000 pixels from 5 KB: without the stop its rows take seconds
    // (the first picture is decoded whole at load, the later ones are checked).
    show.slides = {pictureSlide(declaringSize(makeGreyJpeg(64, 64, 1), 30000, 30000), "None", "None", "None"),
                   pictureSlide(makeJpeg(16, 16), "None", "None", "None"),
                   pictureSlide(makeJpeg(16, 16), "None", "None", "None")};
    const std::string path = writeShow(show);
    for (bool during : {false, true}) {
        SCOPED_TRACE(during ? "during the load" : "before the load");
        clearRecordedMessageBoxes();
        // In the first round the stop is set before the load begins; in the second the thread sets
        // it 300 ms later, while the large picture is being decoded.
        loadStopRequested = !during;
        // The thread is started in both rounds and does nothing in the first, so one join serves
        // both.
        std::thread stopper([&] {
            if (during) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                loadStopRequested = true;
            }
        });
        ::testing::internal::CaptureStderr();
        SlideRecord* head = loadShow(path.c_str(), header);
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Joined before the flag is cleared. A thread still asleep after an early return would
        // otherwise set it again and stop a later load.
        stopper.join();
        // The flag outlives this test and the loader does not get it back to false by itself here,
        // so leaving it set would stop the loads that follow.
        loadStopRequested = false;
        EXPECT_EQ(head, nullptr);
        EXPECT_EQ(lastLoadProblem, LoadProblem::stopped);
        EXPECT_STREQ(header.logoPath, "");
        EXPECT_TRUE(recordedMessageBoxes().empty());
        EXPECT_EQ(said, "");
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    }
}

}  // namespace
