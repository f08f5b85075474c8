// A folder's show of portraits in pairs and of captioned photos: which photos
// pair, what each caption says from the photo's EXIF, XMP and IPTC, and the
// pixels of both in the packed slides.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

extern "C" {
#include <jpeglib.h>
}

#include "showtest.h"
#include "toolrun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

json readJson(const std::string& path) {
    const Bytes bytes = readBytes(path);
    return json::parse(bytes.begin(), bytes.end());
}

void writeJson(const std::string& path, const json& value) {
    const std::string text = value.dump();
    writeBytes(path, Bytes(text.begin(), text.end()));
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> samples;  // red, green, blue
    const std::uint8_t* at(int x, int y) const {
        return &samples[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    int luminance(int x, int y) const {
        const std::uint8_t* p = at(x, y);
        return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
    }
};

Rgb decode(const std::string& path) {
    const Bytes bytes = readBytes(path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Rgb picture;
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.samples.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &picture.samples[static_cast<std::size_t>(info.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// The picture reduced to columns x rows cells of its mean colour, of the
// rectangle from (left, top), width x height.
std::vector<double> reduced(const Rgb& picture, int left, int top, int width, int height, int columns,
                            int rows) {
    std::vector<double> cells;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int x0 = left + column * width / columns, x1 = left + (column + 1) * width / columns;
            const int y0 = top + row * height / rows, y1 = top + (row + 1) * height / rows;
            double sum[3] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int band = 0; band < 3; ++band)
                        sum[band] += picture.at(x, y)[band];
            for (const double band : sum)
                cells.push_back(band / ((x1 - x0) * (y1 - y0)));
        }
    }
    return cells;
}

double meanDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        total += std::abs(a[i] - b[i]);
    return total / static_cast<double>(a.size());
}

// A photo of four quadrants, each its own colour (so that a photo turned,
// mirrored or swapped for another shows), as a JPEG.
Bytes quadrants(int width, int height, std::uint32_t topLeft, std::uint32_t topRight,
                std::uint32_t bottomLeft, std::uint32_t bottomRight) {
    return encodeJpeg(width, height, 95, [=](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t colour = y < height / 2 ? (x < width / 2 ? topLeft : topRight)
                                                        : (x < width / 2 ? bottomLeft : bottomRight);
            row[x * 3] = colour >> 16 & 0xFF;
            row[x * 3 + 1] = colour >> 8 & 0xFF;
            row[x * 3 + 2] = colour & 0xFF;
        }
    });
}

Bytes plain(int width, int height, std::uint32_t colour) {
    return quadrants(width, height, colour, colour, colour, colour);
}

// Sets the photo's metadata with exiftool (its arguments, e.g.
// -DateTimeOriginal="2024:03:12 10:00:00").
void tag(const std::string& path, const std::string& tags) {
    const std::string command = "exiftool -q -q -overwrite_original " + tags + " '" + path + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class PairsAndCaptions : public testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(tmp.entries(), std::vector<std::string>{}); }

    std::vector<json> mediaOf(const std::string& manifest) {
        std::vector<json> media;
        const json read = readJson(manifest);
        for (const json& slide : read["slides"])
            media.push_back(slide["media"]);
        return media;
    }
    // The show's slide pictures, extracted into folder.
    std::vector<Rgb> slidesOf(const std::string& show, const std::string& folder) {
        const ToolRun extracted = runTool("extract " + show + " " + folder);
        EXPECT_EQ(extracted.status, 0) << extracted.output;
        std::vector<Rgb> slides;
        const json manifest = readJson(folder + "/manifest.json");
        for (const json& slide : manifest["slides"])
            slides.push_back(decode(folder + "/" + slide["media"].get<std::string>()));
        return slides;
    }

    PrivateTempDir work{false};
    PrivateTempDir tmp;
};

// Four portraits and a landscape photo. By their EXIF dates d, a, b (the
// landscape), c, e: d and a pair, c and e pair, b stands alone. By name (no
// dates): a, b, c, d, e, where only c and d are neighbours. Every photo is in
// one slide; a pair stands where the first of its two does by name.
TEST_F(PairsAndCaptions, PortraitsNextToEachOtherInTimeShareASlide) {
    const std::string folder = work.file("photos");
    fs::create_directories(folder);
    const struct {
        const char* name;
        bool portrait;
        const char* taken;
        std::uint32_t colours[4];
    } photos[] = {
        {"a.jpg", true, "2024:03:12 10:00:00", {0xC03020, 0x20C030, 0x2030C0, 0xC0C020}},
        {"b.jpg", false, "2024:03:12 10:01:00", {0x808080, 0x808080, 0x808080, 0x808080}},
        {"c.jpg", true, "2024:03:12 10:02:00", {0x20C0C0, 0xC020C0, 0x602010, 0x106020}},
        {"d.jpg", true, "2024:03:12 09:59:00", {0xF0F0F0, 0x303030, 0x606060, 0xA0A0A0}},
        {"e.jpg", true, "2024:03:13 10:03:00", {0x3060F0, 0xF06030, 0x60F030, 0x303030}},
    };
    for (const auto& photo : photos) {
        const std::string path = folder + "/" + photo.name;
        const auto& c = photo.colours;
        writeBytes(path,
                   photo.portrait ? quadrants(300, 400, c[0], c[1], c[2], c[3]) : plain(400, 300, c[0]));
    }

    // Without dates, by name.
    ToolRun made = runTool("new " + folder + " --pair-portraits -o " + work.file("by-name.json"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(mediaOf(work.file("by-name.json")),
              (std::vector<json>{"photos/a.jpg", "photos/b.jpg",
                                 json::array({"photos/c.jpg", "photos/d.jpg"}), "photos/e.jpg"}));

    for (const auto& photo : photos)
        tag(folder + "/" + photo.name, std::string("-DateTimeOriginal='") + photo.taken + "'");
    made = runTool("new " + folder + " --pair-portraits -o " + work.file("by-date.json"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(mediaOf(work.file("by-date.json")),
              (std::vector<json>{json::array({"photos/d.jpg", "photos/a.jpg"}), "photos/b.jpg",
                                 json::array({"photos/c.jpg", "photos/e.jpg"})}));
    // Without the option nothing pairs.
    made = runTool("new " + folder + " -o " + work.file("single.json"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(mediaOf(work.file("single.json")).size(), 5u);

    // Packed: the pair's halves are its two photos, the earlier on the left,
    // each whole and upright, with a black gap between them.
    const ToolRun packed =
        runTool("pack " + folder + " --pair-portraits --screen 640x360 -o " + work.file("show.dat"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    const std::vector<Rgb> slides = slidesOf(work.file("show.dat"), work.file("extracted"));
    ASSERT_EQ(slides.size(), 3u);
    const Rgb& pair = slides[0];
    EXPECT_EQ(pair.height, 360);  // the screen's height: 400 reduced
    EXPECT_GT(pair.width, pair.height) << "a landscape slide";
    int gapStart = pair.width / 2, gapEnd = pair.width / 2;
    while (gapStart > 0 && pair.luminance(gapStart - 1, pair.height / 4) < 8)
        --gapStart;
    while (gapEnd < pair.width && pair.luminance(gapEnd, pair.height / 4) < 8)
        ++gapEnd;
    ASSERT_GE(gapEnd - gapStart, 2) << "no gap between the halves";
    const Rgb d = decode(folder + "/d.jpg"), a = decode(folder + "/a.jpg");
    const std::vector<double> left = reduced(pair, 0, 0, gapStart, pair.height, 4, 4);
    const std::vector<double> right = reduced(pair, gapEnd, 0, pair.width - gapEnd, pair.height, 4, 4);
    const std::vector<double> dCells = reduced(d, 0, 0, d.width, d.height, 4, 4);
    const std::vector<double> aCells = reduced(a, 0, 0, a.width, a.height, 4, 4);
    EXPECT_LT(meanDifference(left, dCells), 6);
    EXPECT_LT(meanDifference(right, aCells), 6);
    EXPECT_GT(meanDifference(left, aCells), 40);
    EXPECT_GT(meanDifference(right, dCells), 40);
    EXPECT_EQ(slides[1].width, 480);  // the landscape alone, 300 enlarged 1.2 times to the screen's height
    fs::remove_all(work.file("extracted"));
}

// A pair whose one photo cannot be read: that one is left out, named, and the
// other is a slide of its own; --strict refuses the folder.
TEST_F(PairsAndCaptions, APairsPhotoThatCannotBeReadLeavesTheOtherAlone) {
    const std::string folder = work.file("photos");
    fs::create_directories(folder);
    for (const bool cutFirst : {true, false}) {
        SCOPED_TRACE(cutFirst ? "the first cut off" : "the second cut off");
        const Bytes whole = quadrants(300, 400, 0xC03020, 0x20C030, 0x2030C0, 0xC0C020);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
        writeBytes(folder + "/a.jpg", cutFirst ? cut : whole);
        writeBytes(folder + "/b.jpg", cutFirst ? whole : cut);
        const std::string bad = folder + (cutFirst ? "/a.jpg" : "/b.jpg");
        const std::string good = folder + (cutFirst ? "/b.jpg" : "/a.jpg");
        const ToolRun packed = runTool("pack " + folder + " --pair-portraits -o " + work.file("show.dat"));
        ASSERT_EQ(packed.status, 0) << packed.output;
        EXPECT_TRUE(contains(packed.output, "left out " + bad + ": ")) << packed.output;
        EXPECT_TRUE(contains(packed.output, "(" + good + " stands alone)")) << packed.output;
        EXPECT_TRUE(contains(packed.output, "1 slide; 1 file left out")) << packed.output;
        const std::vector<Rgb> slides = slidesOf(work.file("show.dat"), work.file("extracted"));
        ASSERT_EQ(slides.size(), 1u);
        EXPECT_LT(slides[0].width, slides[0].height) << "the good photo alone, a portrait";
        fs::remove_all(work.file("extracted"));
        const ToolRun strict =
            runTool("pack " + folder + " --pair-portraits --strict -o " + work.file("strict.dat"));
        EXPECT_EQ(strict.status, 1) << strict.output;
        EXPECT_FALSE(fs::exists(work.file("strict.dat")));
    }
}

// Each photo's caption from the same folder, in several formats: its EXIF
// date, the town nearest to its GPS position (or the position, far from
// any), its description (XMP before IPTC before EXIF, a camera's placeholder
// none), and what is left when a photo lacks a field.
TEST_F(PairsAndCaptions, CaptionsSayWhatEachPhotoSaysOfItself) {
    const std::string folder = work.file("photos");
    fs::create_directories(folder);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        writeBytes(folder + "/" + name, plain(64, 48, 0x606060));
    tag(folder + "/a.jpg",
        "-DateTimeOriginal='2024:03:12 14:05:00' -GPSLatitude=48.8566 -GPSLatitudeRef=N -GPSLongitude=2.3522 "
        "-GPSLongitudeRef=E -XMP-dc:Description='Lunch by the river' -IPTC:Caption-Abstract='Not this' "
        "-ImageDescription='Nor this'");
    tag(folder + "/b.jpg",
        "-DateTimeOriginal='2023:12:31 23:59:59' -IPTC:Caption-Abstract='Caf\xC3\xA9 cr\xC3\xA8me'");
    tag(folder + "/c.jpg",
        "-ImageDescription='Snow' -GPSLatitude=30 -GPSLatitudeRef=N -GPSLongitude=40 "
        "-GPSLongitudeRef=W");
    tag(folder + "/d.jpg", "-ImageDescription='OLYMPUS DIGITAL CAMERA'");
    const struct {
        const char* format;
        std::vector<const char*> captions;  // of a, b, c, d; null for none
    } cases[] = {
        {"{date}", {"12 March 2024", "31 December 2023", nullptr, nullptr}},
        {"{date:%d %B %Y}", {"12 March 2024", "31 December 2023", nullptr, nullptr}},
        {"{date:%Y-%m-%d %H:%M, %A}",
         {"2024-03-12 14:05, Tuesday", "2023-12-31 23:59, Sunday", nullptr, nullptr}},
        {"{place}", {"Paris, France", nullptr, "30.000\u00B0 N, 40.000\u00B0 W", nullptr}},
        {"{title}", {"Lunch by the river", "Caf\u00E9 cr\u00E8me", "Snow", nullptr}},
        {"{date} \u00B7 {place}",
         {"12 March 2024 \u00B7 Paris, France", "31 December 2023", "30.000\u00B0 N, 40.000\u00B0 W",
          nullptr}},
        {"{place}, {date} - {title}",
         {"Paris, France, 12 March 2024 - Lunch by the river", "31 December 2023 - Caf\u00E9 cr\u00E8me",
          "30.000\u00B0 N, 40.000\u00B0 W - Snow", nullptr}},
        {"{title} ({date})",
         {"Lunch by the river (12 March 2024)", "Caf\u00E9 cr\u00E8me (31 December 2023)", "Snow", nullptr}},
        {"{{{title}}}", {"{Lunch by the river}", "{Caf\u00E9 cr\u00E8me}", "{Snow}", "{}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const ToolRun made =
            runTool("new " + folder + " --force --caption '" + c.format + "' -o " + work.file("m.json"));
        ASSERT_EQ(made.status, 0) << made.output;
        const json slides = readJson(work.file("m.json"))["slides"];
        ASSERT_EQ(slides.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(slides[i]["media"].dump());
            if (c.captions[i])
                EXPECT_EQ(slides[i].value("caption", "(none)"), c.captions[i]);
            else
                EXPECT_FALSE(slides[i].contains("caption")) << slides[i]["caption"];
        }
    }
    for (const char* bad : {"{when}", "{date", "date}", "{date:}", ""}) {
        SCOPED_TRACE(bad);
        const ToolRun refused =
            runTool("pack " + folder + " --caption '" + bad + "' -o " + work.file("x.dat"));
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(contains(refused.output, "vellumine-show pack: --caption \"" + std::string(bad) + "\": "))
            << refused.output;
    }
    EXPECT_FALSE(fs::exists(work.file("x.dat")));
}

// A photo with a known EXIF date, captioned with its date, is the same
// picture as a plain photo of its colour with that text given as its
// caption, and differs from the plain photo with another date or none. The
// corner alternates between captioned slides, and the text stands out on
// white as on black (white letters, a dark shadow).
TEST_F(PairsAndCaptions, ACaptionShowsItsTextInTurnsOfCorner) {
    const std::string folder = work.file("photos");
    fs::create_directories(folder);
    for (const char* name : {"1.jpg", "2.jpg"}) {
        writeBytes(folder + "/" + name, plain(320, 180, 0x4080C0));
        tag(folder + "/" + name, "-DateTimeOriginal='2024:03:12 14:05:00'");
    }
    ToolRun packed = runTool("pack " + folder + " --screen 320x180 --caption '{date:%d %B %Y}' -o " +
                             work.file("dated.dat"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    const std::vector<Rgb> dated = slidesOf(work.file("dated.dat"), work.file("dated"));
    ASSERT_EQ(dated.size(), 2u);

    // The same texts, given in a manifest, on plain photos without metadata.
    writeBytes(work.file("plain.jpg"), plain(320, 180, 0x4080C0));
    auto given = [&](const std::vector<const char*>& captions, const std::string& name) {
        json slides = json::array();
        for (const char* caption : captions) {
            json slide = {{"media", "plain.jpg"}};
            if (caption)
                slide["caption"] = caption;
            slides.push_back(slide);
        }
        writeJson(work.file(name + ".json"), {{"layout", {{"screen", "320x180"}}}, {"slides", slides}});
        const ToolRun run = runTool("pack " + work.file(name + ".json") + " -o " + work.file(name + ".dat"));
        EXPECT_EQ(run.status, 0) << run.output;
        return slidesOf(work.file(name + ".dat"), work.file(name));
    };
    const std::vector<Rgb> same = given({"12 March 2024", "12 March 2024"}, "same");
    const std::vector<Rgb> other = given({"13 March 2024", nullptr}, "other");
    ASSERT_EQ(same.size(), 2u);
    ASSERT_EQ(other.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(dated[i].width, same[i].width);
        ASSERT_EQ(dated[i].height, same[i].height);
        EXPECT_EQ(dated[i].samples, same[i].samples);
        EXPECT_NE(dated[0].samples, other[0].samples) << "another date draws other letters";
    }
    const Rgb& bare = other[1];
    // Where each captioned slide differs from the bare photo: the bottom
    // left for the first, the bottom right for the second, nowhere above.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        int changedLeft = 0, changedRight = 0, changedAbove = 0;
        for (int y = 0; y < bare.height; ++y) {
            for (int x = 0; x < bare.width; ++x) {
                if (std::abs(dated[i].luminance(x, y) - bare.luminance(x, y)) < 24)
                    continue;
                if (y < bare.height * 3 / 4)
                    ++changedAbove;
                else
                    ++(x < bare.width / 2 ? changedLeft : changedRight);
            }
        }
        EXPECT_EQ(changedAbove, 0);
        EXPECT_GT(i == 0 ? changedLeft : changedRight, 100);
        EXPECT_LT(i == 0 ? changedRight : changedLeft, (i == 0 ? changedLeft : changedRight) / 4);
    }

    // Legible on any photo: in the caption's corner, letters far brighter
    // than a dark photo and a shadow far darker than a light one.
    for (const std::uint32_t colour : {0x000000u, 0xFFFFFFu, 0xFFFF40u, 0x808080u}) {
        SCOPED_TRACE(colour);
        writeBytes(work.file("plain.jpg"), plain(320, 180, colour));
        const std::vector<Rgb> slides = given({"12 March 2024"}, "colour");
        ASSERT_EQ(slides.size(), 1u);
        const Rgb& slide = slides[0];
        int brightest = 0, darkest = 255;
        for (int y = slide.height * 3 / 4; y < slide.height; ++y) {
            for (int x = 0; x < slide.width / 2; ++x) {
                brightest = std::max(brightest, slide.luminance(x, y));
                darkest = std::min(darkest, slide.luminance(x, y));
            }
        }
        EXPECT_GT(brightest, 230);
        EXPECT_GT(brightest - darkest, 120);
        fs::remove_all(work.file("colour"));
    }
    for (const char* name : {"dated", "same", "other"})
        fs::remove_all(work.file(name));
}

// A manifest's pair is two photos; anything else in its place, or a caption
// that is no text, names the field.
TEST_F(PairsAndCaptions, AManifestsPairAndCaptionAreChecked) {
    writeBytes(work.file("p.jpg"), plain(30, 40, 0x808080));
    writeBytes(work.file("q.jpg"), plain(30, 40, 0x404040));
    writeBytes(work.file("song.wav"), makeWav(100));
    const struct {
        json slide;
        const char* said;
    } cases[] = {
        {{{"media", json::array({"p.jpg"})}}, "slides[0].media must be a path, or a list of the two paths"},
        {{{"media", json::array({"p.jpg", "q.jpg", "p.jpg"})}},
         "slides[0].media must be a path, or a list of the two paths"},
        {{{"media", json::array({"p.jpg", 3})}},
         "slides[0].media must be a path, or a list of the two paths"},
        {{{"media", json::array({"p.jpg", "song.wav"})}},
         "song.wav is a sound, but the two of a pair must be photos"},
        {{{"media", json::array({"p.jpg", "absent.jpg"})}}, "absent.jpg cannot be read"},
        {{{"media", "p.jpg"}, {"caption", 12}}, "slides[0].caption must be a text"},
        {{{"media", "p.jpg"}, {"caption", std::string(401, 'x')}}, "slides[0].caption is 401 bytes long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slide.dump());
        writeJson(work.file("m.json"), {{"slides", json::array({c.slide})}});
        const ToolRun run = runTool("pack " + work.file("m.json") + " -o " + work.file("x.dat"));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.output, c.said)) << run.output;
        EXPECT_FALSE(fs::exists(work.file("x.dat")));
    }
    writeJson(work.file("m.json"),
              {{"slides", json::array({{{"media", json::array({"p.jpg", "q.jpg"})}, {"caption", "Both"}}})}});
    const ToolRun run = runTool("pack " + work.file("m.json") + " -o " + work.file("x.dat"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "p.jpg and q.jpg: JPEG pictures converted to a baseline JPEG"))
        << run.output;
    fs::remove(work.file("x.dat"));

    // A caption is one line: its tab and line break are drawn as spaces.
    std::vector<Rgb> drawn;
    for (const char* caption : {"Two\tlines\nhere", "Two lines here"}) {
        writeJson(work.file("m.json"),
                  {{"slides", json::array({{{"media", "p.jpg"}, {"caption", caption}}})}});
        const ToolRun lines = runTool("pack " + work.file("m.json") + " -o " + work.file("x.dat"));
        ASSERT_EQ(lines.status, 0) << lines.output;
        const std::vector<Rgb> slides = slidesOf(work.file("x.dat"), work.file("lines"));
        ASSERT_EQ(slides.size(), 1u);
        drawn.push_back(slides[0]);
        fs::remove_all(work.file("lines"));
        fs::remove(work.file("x.dat"));
    }
    EXPECT_EQ(drawn[0].samples, drawn[1].samples);
}

}  // namespace
