// Taking shows apart and looking at them: extract's manifest packs into the
// same show file, byte for byte; extract creates its files only where nothing
// stands; info --screen says when a motion path has no room; preview draws a
// contact sheet.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "showtest.h"
#include "toolrun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so both directories and lastExtract start fresh.
// The tests keep their own files in work, while tmp must be empty again at the end, whatever the
// tool runs did.
class TakingApart : public testing::Test {
  protected:
    // This runs even when an ASSERT ended the test body early, so leftovers of a failing run are
    // reported too.
    void TearDown() override { EXPECT_EQ(tmp.entries(), std::vector<std::string>{}); }

    // Extracts show into DIR "parts", packs its manifest again and returns the
    // new file's bytes; empty when a step failed.
    Bytes roundTrip(const std::string& show, const std::string& packOptions = "") {
        // Extract runs without --force here, so a second call in the same test would be refused
        // because of the files the first one left in "parts".
        ToolRun extracted = runTool("extract " + show + " " + work.file("parts"));
        // ASSERT cannot be used in a function that returns a value, so a failed extract is
        // recorded and the pack below still runs.
        EXPECT_EQ(extracted.status, 0) << extracted.output;
        lastExtract = extracted.output;
        ToolRun packed = runTool("pack " + work.file("parts/manifest.json") + " -o " +
                                 work.file("again.dat") + " " + packOptions);
        EXPECT_EQ(packed.status, 0) << packed.output;
        // The callers compare this with a whole show file, so the empty result of a failed pack
        // fails their comparison as well.
        return packed.status == 0 ? readBytes(work.file("again.dat")) : Bytes{};
    }

    PrivateTempDir work{false};
    PrivateTempDir tmp;
    std::string lastExtract;
};

TEST_F(TakingApart, TheDemoShowPacksAgainByteForByte) {
    ASSERT_TRUE(fs::exists(VELLUMINE_DEMO_SHOW))
        << "the demo show is built with the media scripts/setup brings";
    // The demo show is packed without --allow-unknown-names, so this also shows that pack accepts
    // each of its names.
    EXPECT_EQ(roundTrip(VELLUMINE_DEMO_SHOW), readBytes(VELLUMINE_DEMO_SHOW));
    // Extract puts "note:" before whatever the manifest cannot carry, so its absence means that
    // nothing was reported lost.
    EXPECT_FALSE(contains(lastExtract, "note:")) << lastExtract;
}

// A show the player plays although pack would not make it from its own
// defaults: names it does not know or spells otherwise, odd phase lengths,
// empty texts, slides without media, a kind given without its medium, and a
// smoothing value that is neither 0 nor 1.
TestShow unusualShow() {
    TestShow show;
    show.header.smoothScaling = 7;
    show.backgroundSound = makeWav(50);
    // The three names are the in-transition, the motion and the out-transition, in that order.
    TestSlide unknown = pictureSlide(makeJpeg(10, 6), "Spiral In", "zoom in", "Center Vertical Wipe Out");
    unknown.record.inSeconds = 0;
    unknown.record.holdSeconds = 0.001;
    // As milliseconds this is 2147483000, which still fits a signed 32-bit integer (at most
    // 2147483647); one second more would not.
    unknown.record.outSeconds = 2147483;
    unknown.record.placement = 1;
    unknown.sound = makeWav(30);
    TestSlide pause;  // no medium, kind 0: a black pause with a sound
    pause.record.kind = 0;
    // The names are character arrays inside the record, so they are copied in. The empty motion
    // name below is a different text from "None" and must come back empty.
    std::strcpy(pause.record.inEffectName, "None");
    std::strcpy(pause.record.motionName, "");
    std::strcpy(pause.record.outEffectName, "Zoom Out");
    // As a double this sum is 0.30000000000000004 and not 0.3. A manifest that wrote this or the
    // next two lengths with too few digits would pack into other bytes.
    pause.record.inSeconds = 0.1 + 0.2;
    pause.record.holdSeconds = 1e-7;
    pause.record.outSeconds = 3.141592653589793;
    pause.record.placement = 9;
    pause.sound = makeWav(20);
    // The copy takes over the names, lengths and placement of the pause. What differs is the kind,
    // which no medium backs here, and the missing sound.
    TestSlide emptyPicture = pause;  // a picture slide whose picture is missing
    emptyPicture.record.kind = slideKindPicture;
    emptyPicture.sound.clear();
    TestSlide video = pictureSlide(makeAviLike(300), "Zoom In", "Bounce", "Pixel Out");
    video.record.kind = slideKindVideo;
    // The test below looks slides up in the manifest by their index, so this order matters: 1 is
    // the pause, 2 the empty picture, 3 the video.
    show.slides = {unknown, pause, emptyPicture, video};
    return show;
}

TEST_F(TakingApart, AnUnusualShowPacksAgainByteForByte) {
    const Bytes original = unusualShow().bytes();
    writeBytes(work.file("odd.dat"), original);
    EXPECT_EQ(roundTrip(work.file("odd.dat"), "--allow-unknown-names"), original);
    EXPECT_TRUE(contains(lastExtract, "pack it with --allow-unknown-names")) << lastExtract;
    EXPECT_FALSE(contains(lastExtract, "note:")) << lastExtract;

    const json manifest = json::parse(readBytes(work.file("parts/manifest.json")));
    EXPECT_EQ(manifest["exactNames"], true);  // "zoom in" must stay as it is
    EXPECT_EQ(manifest["smoothScaling"], 7);
    EXPECT_EQ(manifest["creator"], "");
    // The kind is written where it does not follow from the medium. No medium with kind 0 and an
    // AVI with the video kind go without it; slide 2 has no medium but the picture kind, so it
    // must be spelled out or packing would lose it.
    EXPECT_EQ(manifest["slides"][1]["media"], nullptr);
    EXPECT_FALSE(manifest["slides"][1].contains("kind"));
    EXPECT_EQ(manifest["slides"][2]["kind"], slideKindPicture);
    EXPECT_FALSE(manifest["slides"][3].contains("kind"));

    // Without the option, the unknown names are refused as ever.
    EXPECT_EQ(runTool("pack " + work.file("parts/manifest.json") + " -o " + work.file("x.dat")).status, 1);
}

TEST_F(TakingApart, ExtractSaysWhatAManifestCannotCarry) {
    TestShow show;
    TestSlide slide = pictureSlide(makeJpeg(8, 8), "None", "None", "None");
    slide.record.placement = 12;
    show.slides = {slide};
    Bytes bytes = show.bytes();
    // Both changes are made to the finished bytes, after the show was put together: one inside the
    // header, one a single byte behind the last slide, which gives the "1 bytes" in the note
    // expected below.
    bytes[10] = 0x5A;  // a byte of the header outside its fields
    bytes.push_back(0);
    writeBytes(work.file("odd.dat"), bytes);
    ToolRun extracted = runTool("extract " + work.file("odd.dat") + " " + work.file("parts"));
    // Losses are notes and not errors: the extraction still succeeds, and the last of the texts
    // below warns that packing again will not give the same file.
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    for (const char* said :
         {"note: the header holds bytes outside its fields", "placement 12, outside the 1 to 9",
          "note: 1 bytes after the last slide", "gives a different show file"})
        EXPECT_TRUE(contains(extracted.output, said)) << said << "\n" << extracted.output;
}

TEST_F(TakingApart, ExtractCreatesFilesOnlyWhereNothingStands) {
    TestShow show;
    show.slides = {pictureSlide(makeJpeg(8, 8), "Zoom In", "None", "Zoom Out")};
    show.slides[0].sound = makeWav(40);
    writeBytes(work.file("show.dat"), show.bytes());
    const std::string parts = work.file("parts");
    fs::create_directory(parts);
    // These bytes must survive the runs with --force: were a planted link followed, the picture
    // would be written over them.
    const Bytes victim{'k', 'e', 'e', 'p'};
    writeBytes(work.file("victim"), victim);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing and get both
        // paths as arguments.
        void (*plant)(const std::string& parts, const std::string& victim);
    };
    // Each case blocks a different one of the three files this show is taken apart into: the
    // picture, the sound and the manifest.
    const Case cases[] = {
        {"a link to another file",
         [](const std::string& p, const std::string& v) { fs::create_symlink(v, p + "/slide-01.jpg"); }},
        {"a dangling link",
         [](const std::string& p, const std::string& v) {
             // The target does not exist, so writing through this link would create "victim-new";
             // the check after the forced run looks for that file.
             fs::create_symlink(v + "-new", p + "/slide-01-sound.wav");
         }},
        {"a file", [](const std::string& p, const std::string&) { writeBytes(p + "/manifest.json", {'x'}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(parts, work.file("victim"));
        // The directory is new for each case, so this holds just the planted entry, and front()
        // below is the path the refusal must name.
        const std::vector<fs::path> before{fs::directory_iterator(parts), {}};
        ToolRun refused = runTool("extract " + work.file("show.dat") + " " + parts);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(contains(refused.output, "already there: ")) << refused.output;
        EXPECT_TRUE(contains(refused.output, before.front().string())) << refused.output;
        // A refused run must add nothing, not even the files whose names were free, so the count
        // stays at one.
        EXPECT_EQ((std::vector<fs::path>{fs::directory_iterator(parts), {}}).size(), before.size());

        ToolRun forced = runTool("extract " + work.file("show.dat") + " " + parts + " --force");
        EXPECT_EQ(forced.status, 0) << forced.output;
        // symlink_status looks at the entry itself. With a status that follows links, a link still
        // standing and leading to a regular file would pass.
        for (const char* name : {"slide-01.jpg", "slide-01-sound.wav", "manifest.json"})
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(parts + "/" + name))) << name;
        EXPECT_EQ(readBytes(parts + "/slide-01.jpg"), show.slides[0].media);
        EXPECT_EQ(readBytes(work.file("victim")), victim);
        EXPECT_FALSE(fs::exists(work.file("victim-new")));
        // The forced run leaves all three files behind, and they would block the next case, so it
        // gets an empty directory.
        fs::remove_all(parts);
        fs::create_directory(parts);
    }
}

TEST_F(TakingApart, InfoSaysWhenAMotionPathHasNoRoom) {
    struct Case {
        int pictureWidth, pictureHeight;
        const char* motion;
        int placement;
        const char* screen;
        const char* onScreen;
        const char* cannotMove;  // null: it moves
    };
    // Room is the screen less the picture as shown. A 64x48 picture on 128x48 has 64 pixels free
    // across and none down, so "To Right" from placement 4 moves and "To Bottom" does not. From
    // placement 6 the same "To Right" stands still despite the free 64 pixels, and the diagonal
    // moves although it has room in one direction alone.
    const Case cases[] = {
        {64, 48, "To Right", 4, "64x48", "64x48", "the picture fills the screen"},
        {128, 96, "Bounce", 5, "64x48", "64x48", "the picture fills the screen"},  // reduced to fit
        {64, 48, "To Right", 4, "128x48", "64x48", nullptr},
        {64, 48, "To Bottom", 2, "128x48", "64x48", "the picture fills the screen's height"},
        {64, 48, "To Bottom", 2, "64x96", "64x48", nullptr},
        {64, 48, "To Left", 4, "64x96", "64x48", "the picture fills the screen's width"},
        {64, 48, "To Right", 6, "128x48", "64x48",
         "its placement (middle right) starts it where the path ends"},
        {64, 48, "Diagonal Down Left To Right", 1, "128x48", "64x48", nullptr},
        {32, 24, "Square", 5, "64x48", "32x24", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motion) + " on " + c.screen);
        TestShow show;
        show.slides = {pictureSlide(makeJpeg(c.pictureWidth, c.pictureHeight), "None", c.motion, "None")};
        show.slides[0].record.placement = c.placement;
        writeBytes(work.file("show.dat"), show.bytes());
        ToolRun info = runTool("info --json --screen " + std::string(c.screen) + " " + work.file("show.dat"));
        ASSERT_EQ(info.status, 0) << info.output;
        const json onScreen = json::parse(info.output)["slides"][0]["onScreen"];
        EXPECT_EQ(std::to_string(onScreen["width"].get<int>()) + "x" +
                      std::to_string(onScreen["height"].get<int>()),
                  c.onScreen);
        if (c.cannotMove) {
            EXPECT_EQ(onScreen["cannotMove"],
                      std::string("motion \"") + c.motion + "\" cannot move it: " + c.cannotMove);
        } else {
            EXPECT_EQ(onScreen["cannotMove"], nullptr);
        }
        // The two fields must agree: a slide moves exactly when no reason against it is given.
        EXPECT_EQ(onScreen["moves"], c.cannotMove == nullptr);
        ToolRun table = runTool("info --screen " + std::string(c.screen) + " " + work.file("show.dat"));
        // The table without --json must tell the same, so the phrase has to be there for the
        // blocked cases and missing for the others.
        EXPECT_EQ(contains(table.output, "cannot move it"), c.cannotMove != nullptr) << table.output;
    }
    // A slide whose motion is "None" stands still, room or none.
    TestShow still;
    // A 32x24 picture on 64x48 has room both ways, so the motion "None" is the sole reason left,
    // and it has its own wording.
    still.slides = {pictureSlide(makeJpeg(32, 24), "None", "None", "None")};
    writeBytes(work.file("show.dat"), still.bytes());
    ToolRun info = runTool("info --json --screen 64x48 " + work.file("show.dat"));
    ASSERT_EQ(info.status, 0) << info.output;
    const json onScreen = json::parse(info.output)["slides"][0]["onScreen"];
    EXPECT_EQ(onScreen["moves"], false);
    EXPECT_EQ(onScreen["cannotMove"], "it stands still: its motion is \"None\"");
    // A size without a height is a usage error with status 2, unlike the status 1 of a refused
    // pack or extract.
    EXPECT_EQ(runTool("info --screen 64 " + work.file("show.dat")).status, 2);
}

// A PNG file's pixels as 0x00RRGGBB, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Nothing checks the range here, so callers must keep x and y inside the picture; the preview
    // test asserts the sheet's size before its first lookup. The cast makes the multiplication run
    // in size_t.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// On failure the picture stays 0 x 0 without pixels, so the caller's check of the size ends the
// test before a pixel is read.
Picture readPng(const std::string& path) {
    Picture picture;
    png_image image{};
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    // The format has to be chosen after the header was read and before PNG_IMAGE_SIZE, which works
    // out the buffer from it: three bytes a pixel here.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // Three bytes become one value: 255, 144, 64 gives 0xFF9040.
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        picture.pixels.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return picture;
}

TEST_F(TakingApart, PreviewDrawsOneLabelledThumbnailPerSlide) {
    TestShow show;
    const Bytes red = encodeJpeg(80, 60, 95, [](int, std::uint8_t* row) {
        for (int x = 0; x < 80; ++x)
            row[3 * x] = 255, row[3 * x + 1] = 0, row[3 * x + 2] = 0;
    });
    show.slides = {pictureSlide(red, "Zoom In", "Bounce", "Mystery Out")};
    TestSlide pause;
    std::strcpy(pause.record.inEffectName, "None");
    std::strcpy(pause.record.motionName, "None");
    std::strcpy(pause.record.outEffectName, "None");
    show.slides.push_back(pause);
    writeBytes(work.file("show.dat"), show.bytes());
    ToolRun previewed = runTool("preview " + work.file("show.dat") + " -o " + work.file("sheet.png"));
    ASSERT_EQ(previewed.status, 0) << previewed.output;

    const Picture sheet = readPng(work.file("sheet.png"));
    // Two cells of 256 x (8 + 180 + 4 + 4 x 13 + 8) pixels side by side.
    ASSERT_EQ(sheet.width, 512);
    ASSERT_EQ(sheet.height, 252);
    // The picture, 80 x 60, in the middle of its 240 x 180 box; black around it.
    const int left = 8 + (240 - 80) / 2, top = 8 + (180 - 60) / 2;
    for (auto [x, y] : {std::pair{left, top}, {left + 79, top + 59}, {left + 40, top + 30}}) {
        const std::uint32_t pixel = sheet.at(x, y);
        // JPEG is lossy, so the red is held to a bound and not to exactly 0xFF0000. The black
        // around the picture is compared exactly.
        EXPECT_GE(pixel >> 16, 0xE0u) << x << "," << y;
        EXPECT_LE(pixel & 0xFFFF, 0x2020u) << x << "," << y;
    }
    EXPECT_EQ(sheet.at(left - 1, top), 0u);
    EXPECT_EQ(sheet.at(left, top - 1), 0u);
    // The second line of the label, "in   Zoom In 1.5 s", starts with the
    // font's 'i' (rows of the 6 x 13 glyph, leftmost pixel in the top bit).
    const unsigned char glyphI[13] = {0x00, 0x00, 0x00, 0x20, 0x00, 0x60, 0x20,
                                      0x20, 0x20, 0x20, 0x70, 0x00, 0x00};
    // This comes to 205: the text starts at 192, and the first line takes 13 rows.
    const int textTop = 8 + 180 + 4 + 13;
    for (int row = 0; row < 13; ++row) {
        for (int column = 0; column < 6; ++column) {
            // The top bit is column 0. Row 3 is 0x20, which equals 0x80 >> 2, so it has ink in
            // column 2 alone; 0x70 in row 10 inks columns 1 to 3.
            const bool ink = glyphI[row] & (0x80 >> column);
            EXPECT_EQ(sheet.at(8 + column, textTop + row), ink ? 0xE0E0E0u : 0x181818u)
                << row << "," << column;
        }
    }
    // The unknown out-transition is marked in its own colour.
    bool marked = false;
    // Two lines below the in-transition, rows 231 to 243, is the fourth and last line of the
    // label, which holds the out-transition.
    for (int y = textTop + 26; y < textTop + 39; ++y) {
        for (int x = 8; x < 248; ++x)
            marked |= sheet.at(x, y) == 0xFF9040u;
    }
    EXPECT_TRUE(marked);
    // The slide without a medium says so in its box.
    bool lettered = false;
    // The second cell begins at x 256, so its box covers x 264 to 503 and y 8 to 187. One pixel in
    // the text colour is enough.
    for (int y = 8; y < 188; ++y) {
        for (int x = 256 + 8; x < 256 + 248; ++x)
            lettered |= sheet.at(x, y) == 0xE0E0E0u;
    }
    EXPECT_TRUE(lettered);

    // Opening a FIFO for writing normally waits until somebody reads from it, so the tool has to
    // notice what stands there and refuse, or this run could hang.
    mkfifo(work.file("fifo.png").c_str(), 0600);
    ToolRun refused = runTool("preview " + work.file("show.dat") + " -o " + work.file("fifo.png"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.output, "fifo.png is a FIFO")) << refused.output;
}

}  // namespace
