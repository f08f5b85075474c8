// Loading with worker threads and a pixel budget: a load with several workers
// gives what a load with one gives (the same messages in the same order, the
// same pictures, the same frames), a photo used twice is decoded once while
// it is held, a show plays the frames it would play with every picture held
// while only the pictures around the slide on screen are, and a show whose
// pictures claim more memory than the budget loads within it and plays what
// it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "leaks.h"
#include "picture/decoder.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "playback/nextsurface.h"
#include "playback/state.h"
#include "show/loader.h"

namespace {

// The worker counts every comparison runs with; 1 is the serial load.
std::vector<unsigned> workerCounts() {
    std::vector<unsigned> counts = {1, 2, 3};
    counts.push_back(std::max(4u, std::thread::hardware_concurrency()));
    return counts;
}

Bytes noisePhoto(int width, int height, unsigned seed) {
    std::minstd_rand random(seed);
    return encodeJpeg(width, height, 85, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const int wave = (x * 3 + y * 5 + static_cast<int>(seed) * 40) % 256;
            row[x * 3] = static_cast<std::uint8_t>(wave);
            row[x * 3 + 1] = static_cast<std::uint8_t>(random() % 64 + y % 128);
            row[x * 3 + 2] = static_cast<std::uint8_t>(255 - wave / 2);
        }
    });
}

TestSlide timedSlide(const Bytes& media, const char* in, const char* motion, const char* out, int placement) {
    TestSlide slide = pictureSlide(media, in, motion, out);
    slide.record.inSeconds = 0.3;
    slide.record.holdSeconds = 0.3;
    slide.record.outSeconds = 0.3;
    slide.record.placement = placement;
    return slide;
}

// Photos, pictures that fail in the middle and at the end (not a JPEG, cut
// short, too large for memory) and repeats of both, more of them than most
// machines have cores.
TestShow mixedShow() {
    const Bytes photoA = noisePhoto(200, 150, 1);
    const Bytes photoB = noisePhoto(120, 160, 2);
    const Bytes notJpeg = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes photoC = noisePhoto(180, 120, 3);
    const Bytes cut(photoC.begin(), photoC.begin() + static_cast<long>(photoC.size() / 2));
    const Bytes tooLarge = declaringSize(makeGreyJpeg(32, 32, 4), 64250, 64250);
    const Bytes grey = makeGreyJpeg(100, 90, 5);
    TestShow show;
    show.slides = {
        timedSlide(photoA, "Zoom In", "Bounce", "Zoom Out", 5),
        timedSlide(notJpeg, "Pixel In", "None", "Pixel Out", 1),
        timedSlide(photoB, "Left Horizontal Wipe In", "Diamond", "Zoom Out", 9),
        timedSlide(cut, "Zoom In", "Square", "Pixel Out", 3),
        timedSlide(photoA, "Pixel In", "To Left", "Zoom Out", 7),
        timedSlide(tooLarge, "Zoom In", "None", "Zoom Out", 5),
        timedSlide(notJpeg, "Zoom In", "None", "Zoom Out", 5),
        timedSlide(grey, "Zoom In", "Bounce", "Pixel Out", 2),
        timedSlide(cut, "Pixel In", "None", "Zoom Out", 8),
        timedSlide(photoB, "Zoom In", "Diamond", "Pixel Out", 4),
        timedSlide(noisePhoto(90, 90, 6), "Zoom In", "None", "Zoom Out", 6),
        timedSlide(photoA, "Zoom In", "Square", "Zoom Out", 5),
        timedSlide(notJpeg, "Pixel In", "Bounce", "Zoom Out", 5),
        timedSlide(tooLarge, "Zoom In", "None", "Pixel Out", 5),
    };
    show.slides[3].sound = makeWav(300);
    return show;
}

// What a load has to say, in its order: boxes as "caption: text" lines and
// the decoder's own lines, as they come on standard error.
struct Said {
    std::string standardError;
    std::vector<MessageBoxRecord> boxes;
};

bool sameBoxes(const std::vector<MessageBoxRecord>& a, const std::vector<MessageBoxRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.owner == y.owner && x.text == y.text && x.caption == y.caption && x.type == y.type;
    });
}

// One slide's decoded picture as far as it is defined: the header, the colour
// table, the pixels of its rows, the palette's entries, and whether
// the rows are another slide's.
struct Picture {
    Bytes header;
    Bytes table;
    Bytes rows;
    std::vector<PALETTEENTRY> palette;
    bool shared;

    bool operator==(const Picture& other) const {
        return header == other.header && table == other.table && rows == other.rows &&
               shared == other.shared &&
               std::equal(palette.begin(), palette.end(), other.palette.begin(), other.palette.end(),
                          [](const PALETTEENTRY& a, const PALETTEENTRY& b) {
                              return std::memcmp(&a, &b, sizeof a) == 0;
                          });
    }
};

// The picture of a slide whose rows are there, or of one that failed; the
// palette is the one its colour table makes.
Picture pictureOf(const SlideRecord& slide) {
    Picture picture;
    const auto* header = reinterpret_cast<const std::uint8_t*>(&slide.pictureHeader);
    picture.header.assign(header, header + sizeof slide.pictureHeader);
    const auto* table = reinterpret_cast<const std::uint8_t*>(slide.colourTable);
    picture.table.assign(table, table + sizeof slide.colourTable);
    if (slide.pixels) {
        // Each row's width in bytes; what pads it to four bytes is never written.
        const auto width =
            static_cast<std::size_t>(slide.pictureHeader.biWidth) * (slide.pictureHeader.biBitCount / 8u);
        const std::size_t stride = (width + 3) & ~std::size_t{3};
        for (LONG row = 0; row < slide.pictureHeader.biHeight; ++row) {
            const std::uint8_t* start = slide.pixels + stride * static_cast<std::size_t>(row);
            picture.rows.insert(picture.rows.end(), start, start + width);
        }
    }
    if (slide.pixels) {
        HPALETTE palette = makePalette(pictureInfo(slide));
        picture.palette.resize(GetPaletteEntries(palette, 0, 0, nullptr));
        GetPaletteEntries(palette, 0, static_cast<UINT>(picture.palette.size()), picture.palette.data());
        DeleteObject(palette);
    }
    picture.shared = slide.sharedPicture != nullptr;
    return picture;
}

class LoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setWindowsDirectory(windowsDir.path());
        setMessageBoxMode(MessageBoxMode::standardError);
        clearRecordedMessageBoxes();
    }
    void TearDown() override {
        loadLimits = LoadLimits{};
        playbackState = PlaybackState{};
        EXPECT_EQ(tempDir.entries(), std::vector<std::string>{}) << "temporary files left behind";
    }
    void install(const TestShow& show) { writeBytes(windowsDir.file("Vellumine.DAT"), show.bytes()); }

    // Loads the installed show with loadShow and keeps what it said and each
    // slide's picture as the slide has it when it comes (its rows held, one
    // slide at a time), then unloads it.
    std::vector<Picture> loadPictures(Said& said) {
        clearRecordedMessageBoxes();
        ShowHeader header{};
        ::testing::internal::CaptureStderr();
        SlideRecord* head = loadShow(windowsDir.file("Vellumine.DAT").c_str(), header);
        said.standardError = ::testing::internal::GetCapturedStderr();
        said.boxes = recordedMessageBoxes();
        std::vector<Picture> pictures;
        for (SlideRecord* slide = head; slide; slide = slide->next) {
            holdPictureRows(*slide);
            pictures.push_back(pictureOf(pictureSource(*slide)));
            pictures.back().shared = slide->sharedPicture != nullptr;
            releasePictureRows(*slide);
        }
        clearRecordedMessageBoxes();
        unloadShow(head, header);
        EXPECT_TRUE(recordedMessageBoxes().empty()) << "rows decoded again say nothing";
        return pictures;
    }

    // Plays the installed show in a headless window for ticks ticks and calls
    // frame with every frame, from the window's creation on.
    void play(Said& said, int ticks, const std::function<void(int, const FrameView&)>& frame) {
        clearRecordedMessageBoxes();
        HeadlessDisplay display;
        display.screenWidth = display.fullScreenWidth = 240;
        display.screenHeight = display.fullScreenHeight = 180;
        display.startTime = 1000;
        startHeadless(display);
        setCommandLine("vellumine /s");
        ::testing::internal::CaptureStderr();
        HWND window = createScreenSaverWindow(240, 180);
        said.standardError = ::testing::internal::GetCapturedStderr();
        said.boxes = recordedMessageBoxes();
        ASSERT_NE(window, nullptr);
        for (int tick = 0; tick <= ticks; ++tick) {
            advanceVirtualClock(1000 + 50 * static_cast<DWORD>(tick));
            frame(tick, windowPixels(window));
        }
        DestroyWindow(window);
        pumpMessages();
        playbackState = PlaybackState{};
    }

    PrivateTempDir windowsDir{false};
    PrivateTempDir tempDir;
};

using Frame = std::vector<std::uint32_t>;

Frame copyFrame(const FrameView& view) {
    Frame frame;
    for (int y = 0; y < view.height; ++y) {
        const std::uint32_t* row = view.pixels + static_cast<std::size_t>(y) * view.stride;
        frame.insert(frame.end(), row, row + view.width);
    }
    return frame;
}

// Leaves both frames in the test's output folder for a look.
void keepFrames(const std::string& name, const Frame& expected, const Frame& actual, int width, int height) {
    const char* folder = std::getenv("VELLUMINE_TEST_DATA");
    const std::string stem = std::string(folder ? folder : ".") + "/" + name;
    writePng(stem + "-expected.png", FrameView{expected.data(), width, height, width});
    writePng(stem + "-actual.png", FrameView{actual.data(), width, height, width});
}

// The yardstick is each slide's picture decoded by itself, one after the
// other, with decodePicture: what they say together, and their pictures.
TEST_F(LoadTest, AnyNumberOfWorkersSaysAndDecodesWhatDecodingInTurnGives) {
    const TestShow show = mixedShow();
    install(show);
    Said inTurn;
    std::vector<Picture> decoded;
    ::testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < show.slides.size(); ++i) {
        const std::string path = windowsDir.file("picture-" + std::to_string(i) + ".jpg");
        writeBytes(path, show.slides[i].media);
        SlideRecord slide{};
        std::snprintf(slide.mediaPath, sizeof slide.mediaPath, "%s", path.c_str());
        decodePicture(slide);
        decoded.push_back(pictureOf(slide));
        std::free(slide.pixels);
        if (slide.picturePalette)
            DeleteObject(slide.picturePalette);
    }
    inTurn.standardError = ::testing::internal::GetCapturedStderr();
    inTurn.boxes = recordedMessageBoxes();
    // The failing pictures in the middle, and their repeats, each had their say.
    const std::string notJpeg = "JPEG error: Not a JPEG file: starts with 0x42 0x4d\n";
    const std::string cut = "Premature end of JPEG file\n";
    const std::string tooLarge = "error: Unable to allocate 4128319504 bytes\n";
    ASSERT_EQ(inTurn.standardError, notJpeg + cut + tooLarge + notJpeg + cut + notJpeg + tooLarge);
    // The repeated payloads (slides 5, 7, 9, 10, 12, 13 and 14) show an earlier slide's rows.
    for (std::size_t repeat : {4u, 6u, 8u, 9u, 11u, 12u, 13u})
        decoded[repeat].shared = true;

    for (unsigned workers : workerCounts()) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(testing::Message() << workers << " workers, run " << run);
            loadLimits.workers = workers;
            Said said;
            const std::vector<Picture> pictures = loadPictures(said);
            EXPECT_EQ(said.standardError, inTurn.standardError);
            EXPECT_TRUE(sameBoxes(said.boxes, inTurn.boxes));
            ASSERT_EQ(pictures.size(), decoded.size());
            for (std::size_t i = 0; i < decoded.size(); ++i)
                EXPECT_TRUE(pictures[i] == decoded[i]) << "slide " << i + 1;
        }
    }
}

TEST_F(LoadTest, AnyNumberOfWorkersPlaysTheFramesOfOne) {
    install(mixedShow());
    const int ticks = 14 * 18 + 10;  // every slide, and the first again
    loadLimits.workers = 1;
    Said serialSaid;
    std::vector<Frame> serial;
    play(serialSaid, ticks, [&](int, const FrameView& view) { serial.push_back(copyFrame(view)); });
    ASSERT_EQ(serial.size(), static_cast<std::size_t>(ticks + 1));
    EXPECT_NE(serial[9], serial[0]) << "the first slide shows";
    for (unsigned workers : workerCounts()) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        loadLimits.workers = workers;
        Said said;
        int differing = -1;
        play(said, ticks, [&](int tick, const FrameView& view) {
            const Frame frame = copyFrame(view);
            if (differing < 0 && frame != serial[static_cast<std::size_t>(tick)]) {
                differing = tick;
                keepFrames("parallel-load-" + std::to_string(workers) + "-tick-" + std::to_string(tick),
                           serial[static_cast<std::size_t>(tick)], frame, view.width, view.height);
            }
        });
        EXPECT_EQ(differing, -1) << "first differing frame at tick " << differing;
        EXPECT_EQ(said.standardError, serialSaid.standardError);
        EXPECT_TRUE(sameBoxes(said.boxes, serialSaid.boxes));
    }
}

// The same bytes in three slides: one picture, whose rows the later two show
// from its slide without owning them. The load holds the first picture's rows
// alone; a twin's slide coming while they are held takes them as they are,
// and once they have been given back they come again the same. Freeing the
// show frees the rows once (AddressSanitizer checks that).
TEST_F(LoadTest, APhotoUsedAgainIsDecodedOnceWhileHeldAndShared) {
    TestShow show;
    const Bytes photo = noisePhoto(160, 120, 7);
    const Bytes other = noisePhoto(160, 120, 8);
    show.slides = {timedSlide(photo, "None", "None", "None", 5), timedSlide(other, "None", "None", "None", 5),
                   timedSlide(photo, "None", "None", "None", 5),
                   timedSlide(photo, "None", "None", "None", 5)};
    install(show);
    const GdiObjectCounts before = gdiObjectCounts();
    ShowHeader header{};
    SlideRecord* head = loadShow(windowsDir.file("Vellumine.DAT").c_str(), header);
    ASSERT_NE(head, nullptr);
    SlideRecord* slides[4] = {head, head->next, head->next->next, head->next->next->next};
    EXPECT_EQ(slides[0]->sharedPicture, nullptr);
    EXPECT_EQ(slides[1]->sharedPicture, nullptr);
    ASSERT_NE(slides[0]->pixels, nullptr) << "the first slide's rows are held";
    EXPECT_EQ(slides[1]->pixels, nullptr) << "a later picture's rows are not";
    EXPECT_TRUE(slides[1]->pictureOnDemand);
    const std::uint8_t* rows = slides[0]->pixels;
    const Picture first = pictureOf(*slides[0]);
    for (SlideRecord* twin : {slides[2], slides[3]}) {
        EXPECT_EQ(twin->sharedPicture, slides[0]);
        EXPECT_EQ(twin->pixels, nullptr);
        EXPECT_EQ(twin->pixelsSize, slides[0]->pixelsSize);
        EXPECT_NE(twin->picturePalette, slides[0]->picturePalette);
        holdPictureRows(*twin);
        EXPECT_EQ(&pictureSource(*twin), slides[0]);
        EXPECT_EQ(slides[0]->pixels, rows) << "held rows are not decoded again";
    }
    releasePictureRows(*slides[3]);
    EXPECT_EQ(slides[0]->pixels, nullptr);
    holdPictureRows(*slides[2]);
    ASSERT_NE(slides[0]->pixels, nullptr);
    EXPECT_TRUE(pictureOf(*slides[0]) == first);
    // The first picture and its twins have palettes; a picture checked at load
    // has no colours to make one from yet.
    EXPECT_EQ(slides[1]->picturePalette, nullptr);
    EXPECT_EQ(gdiObjectCounts().palettes, before.palettes + 3);
    unloadShow(head, header);
    EXPECT_EQ(gdiCountChangesSince(before), "");
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

// Pictures of different sizes against a budget that holds some of them: each
// picture is charged alone, so those larger than the budget are refused, the
// same ones however many workers race, and the others have their rows when
// their slides come.
TEST_F(LoadTest, TheBudgetRefusesTheSamePicturesWithAnyNumberOfWorkers) {
    const int sides[] = {600, 1000, 800, 1000, 500, 1000, 100};
    TestShow show;
    for (int i = 0; i < 7; ++i) {
        show.slides.push_back(timedSlide(makeGreyJpeg(sides[i], sides[i], static_cast<unsigned>(i + 10)),
                                         "None", "None", "None", 5));
    }
    install(show);
    // 360000, 640000, 250000 and 10000 fit into 900000 bytes; 1000000 does not.
    const std::vector<bool> expected = {true, false, true, false, true, false, true};
    for (unsigned workers : workerCounts()) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(testing::Message() << workers << " workers, run " << run);
            loadLimits = {workers, 900000};
            Said said;
            const std::vector<Picture> pictures = loadPictures(said);
            ASSERT_EQ(pictures.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(!pictures[i].rows.empty(), expected[i]) << "slide " << i + 1;
            ASSERT_EQ(said.boxes.size(), 3u);
            for (const MessageBoxRecord& box : said.boxes) {
                EXPECT_EQ(box.text, "Unable to allocate 1000000 bytes");
                EXPECT_EQ(box.caption, "error");
            }
        }
    }
}

// In full colour the load checks each picture but the first as well, and the
// budget refuses a picture by its 24-bit size: three bytes a pixel, so the
// 1000 x 1000 pictures, whose 8-bit rows would fit, are refused, and the
// 800 x 800 ones are not. A picture's rows come when its slide comes, in full
// colour, the same as a whole decode of its file gives, and none of them has
// a palette.
TEST_F(LoadTest, InFullColourPicturesAreCheckedAtLoadAndDecodedWholeByTheir24BitSize) {
    const int sides[] = {600, 1000, 800, 1000, 100};
    TestShow show;
    for (int i = 0; i < 5; ++i)
        show.slides.push_back(timedSlide(makeGreyJpeg(sides[i], sides[i], static_cast<unsigned>(i + 30)), "None",
                                         "None", "None", 5));
    install(show);
    // 1080000, 1920000 and 30000 fit into 2000000 bytes; 3000000 does not.
    const std::vector<bool> expected = {true, false, true, false, true};
    struct FullColour {
        FullColour() { choosePictureDepth(PictureDepth::fullColour); }
        ~FullColour() { choosePictureDepth(PictureDepth::palette); }
    } fullColour;
    for (unsigned workers : workerCounts()) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        loadLimits = {workers, 2000000};
        ShowHeader header{};
        ::testing::internal::CaptureStderr();
        clearRecordedMessageBoxes();
        SlideRecord* head = loadShow(windowsDir.file("Vellumine.DAT").c_str(), header);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "error: Unable to allocate 3000000 bytes\nerror: Unable to allocate 3000000 bytes\n");
        ASSERT_NE(head, nullptr);
        const std::vector<MessageBoxRecord> boxes = recordedMessageBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        for (const MessageBoxRecord& box : boxes) {
            EXPECT_EQ(box.text, "Unable to allocate 3000000 bytes");
            EXPECT_EQ(box.caption, "error");
        }
        std::size_t index = 0;
        for (SlideRecord* slide = head; slide; slide = slide->next, ++index) {
            SCOPED_TRACE(testing::Message() << "slide " << index + 1);
            ASSERT_LT(index, expected.size());
            EXPECT_EQ(slide->pictureHeader.biBitCount, 24);
            EXPECT_EQ(slide->pictureHeader.biWidth, sides[index]);
            EXPECT_EQ(slide->picturePalette, nullptr);
            if (index > 0) {
                EXPECT_EQ(slide->pixels, nullptr) << "a later picture is only checked at load";
            }
            holdPictureRows(*slide);
            EXPECT_EQ(slide->pixels != nullptr, expected[index]);
            if (slide->pixels) {
                SlideRecord whole{};
                std::memcpy(whole.mediaPath, slide->mediaPath, sizeof whole.mediaPath);
                ASSERT_EQ(decodePicture(whole), 1);
                EXPECT_TRUE(pictureOf(*slide) == pictureOf(whole));
                std::free(whole.pixels);
            }
            releasePictureRows(*slide);
        }
        EXPECT_EQ(index, expected.size());
        unloadShow(head, header);
    }
}

// The slides of the show as the player has them, once it has started.
std::vector<SlideRecord*> playedSlides() {
    std::vector<SlideRecord*> slides;
    for (SlideRecord* slide = playbackState.firstSlide; slide; slide = slide->next)
        slides.push_back(slide);
    return slides;
}

// The mixed show, more pictures than are ever held, over two rounds: the
// frames are those of the same show with every picture decoded whole and held
// from the start to the end (as a load that keeps every picture would have
// it), and what the load says is the same. At no tick are more than two
// pictures' rows held: the one on screen while its surface is made and the
// next one's.
TEST_F(LoadTest, OnlyThePicturesAroundTheSlideOnScreenAreHeldAndTheFramesStayTheSame) {
    install(mixedShow());
    const int ticks = 2 * 14 * 18 + 10;
    for (unsigned workers : {1u, std::max(4u, std::thread::hardware_concurrency())}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        loadLimits.workers = workers;
        Said heldSaid;
        std::vector<Frame> held;
        play(heldSaid, ticks, [&](int tick, const FrameView& view) {
            if (tick == 0) {
                // Every picture decoded whole and kept, before the second slide's is made.
                finishNextSurface();
                for (SlideRecord* slide : playedSlides()) {
                    holdPictureRows(*slide);
                    pictureSource(*slide).pictureOnDemand = 0;
                }
            }
            held.push_back(copyFrame(view));
        });
        Said said;
        int differing = -1;
        std::size_t mostHeld = 0;
        play(said, ticks, [&](int tick, const FrameView& view) {
            const Frame frame = copyFrame(view);
            if (differing < 0 && frame != held[static_cast<std::size_t>(tick)]) {
                differing = tick;
                keepFrames("windowed-" + std::to_string(workers) + "-tick-" + std::to_string(tick),
                           held[static_cast<std::size_t>(tick)], frame, view.width, view.height);
            }
            finishNextSurface();
            const std::vector<SlideRecord*> slides = playedSlides();
            mostHeld = std::max<std::size_t>(
                mostHeld, std::count_if(slides.begin(), slides.end(),
                                        [](const SlideRecord* slide) { return slide->pixels != nullptr; }));
        });
        EXPECT_EQ(differing, -1) << "first differing frame at tick " << differing;
        EXPECT_EQ(said.standardError, heldSaid.standardError);
        EXPECT_TRUE(sameBoxes(said.boxes, heldSaid.boxes));
        EXPECT_EQ(said.boxes.size(), 5u);
        EXPECT_LE(mostHeld, 2u);
    }
}

// Each 5 KB picture claims 30000 x 30000 pixels, 900 MB of rows: past the
// budget each is refused as memory the machine has not got, the load holds
// no more than the budget, and the show plays what it has: nothing but black
// for the four alone, the photos around them with them.
TEST_F(LoadTest, PicturesClaimingMoreThanTheBudgetLoadWithinItAndThePlayGoesOn) {
    TestShow giants;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        giants.slides.push_back(timedSlide(declaringSize(makeGreyJpeg(96, 72, seed), 30000, 30000), "Zoom In",
                                           "None", "Zoom Out", 5));
        ASSERT_LT(giants.slides.back().media.size(), 6000u);
    }
    TestShow around = giants;
    around.slides.insert(around.slides.begin(),
                         flatSlide(64, 48, 0xC03020, "None", 0.3, "None", 0.3, "None", 0.3, 5));
    around.slides.push_back(flatSlide(64, 48, 0x2040C0, "None", 0.3, "None", 0.3, "None", 0.3, 5));
    const std::uint64_t budget = 64u << 20;
    for (const TestShow* show : {&giants, &around}) {
        SCOPED_TRACE(show == &giants ? "the four alone" : "between two photos");
        install(*show);
        loadLimits.pixelBudget = budget;
        Said said;
        const std::vector<Picture> pictures = loadPictures(said);
        ASSERT_EQ(pictures.size(), show->slides.size());
        std::uint64_t held = 0;
        for (const Picture& picture : pictures)
            held += picture.rows.size();
        EXPECT_LE(held, budget);
        EXPECT_EQ(
            std::count_if(said.boxes.begin(), said.boxes.end(),
                          [](const auto& box) { return box.text == "Unable to allocate 900000000 bytes"; }),
            4);
        EXPECT_EQ(said.boxes.size(), 4u);

        // Playing through every slide and back to the first.
        std::vector<std::uint32_t> centres;
        Said playSaid;
        play(playSaid, static_cast<int>(show->slides.size()) * 18 + 10, [&](int tick, const FrameView& view) {
            if (tick % 9 == 5)
                centres.push_back(
                    view.pixels[static_cast<std::size_t>(view.height / 2) * view.stride + view.width / 2]);
        });
        EXPECT_EQ(playSaid.boxes.size(), 4u);
        const bool anyRed = std::any_of(centres.begin(), centres.end(),
                                        [](std::uint32_t c) { return nearColour(c & 0xFFFFFF, 0xC03020); });
        const bool anyBlue = std::any_of(centres.begin(), centres.end(),
                                         [](std::uint32_t c) { return nearColour(c & 0xFFFFFF, 0x2040C0); });
        EXPECT_EQ(anyRed, show == &around);
        EXPECT_EQ(anyBlue, show == &around);
        EXPECT_TRUE(std::all_of(centres.begin(), centres.end(), [](std::uint32_t c) {
            return (c & 0xFFFFFF) == 0 || nearColour(c & 0xFFFFFF, 0xC03020) ||
                   nearColour(c & 0xFFFFFF, 0x2040C0);
        }));
    }
}

TEST(MemoryBudget, IsAShareOfTheMachinesMemory) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    const std::uint64_t budget = showMemoryBudget();
    EXPECT_GT(budget, 0u);
    EXPECT_LE(budget, status.ullTotalPhys / 2);
    EXPECT_LE(budget, status.ullAvailVirtual / 2 + (64u << 20));
}

}  // namespace
