// The show tool end to end: a manifest packed by vellumine-show and read back
// by the loader, by info and by extract; and the manifest errors it names.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "../support/aviwriter.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"
#include "show/loader.h"
#include "showtest.h"
#include "toolrun.h"

using nlohmann::json;

namespace {

// Packs a manifest of small generated media with the real program, then checks the resulting show
// by loading it in this process and by parsing what info and extract give back. SetUp builds a
// valid manifest; a test may edit it and then calls pack, which writes show.json and has the tool
// make show.dat beside it. Inputs and results stay in work, while tmp serves as TMPDIR for both
// the tests and the tool, so TearDown can tell whether temporary files were left behind.
class ShowTool : public testing::Test {
  protected:
    void SetUp() override {
        jpeg = makeJpeg(24, 16);
        wav = makeWav(300);
        // An uncompressed clip: pack embeds it as it is, as Windows plays it.
        avi = aviFile({solidVideo(
            8, 6, 3, [](int frame) { return 0x102030u * static_cast<std::uint32_t>(frame + 1); })});
        // A MIDI header chunk alone: length 6, format 0, one track, 96 ticks per quarter note,
        // with no track after it. That is enough here, because the tune is compared byte by byte
        // and not played.
        midi = Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
        writeBytes(work.file("photo.jpg"), jpeg);
        writeBytes(work.file("chime.wav"), wav);
        writeBytes(work.file("clip.avi"), avi);
        writeBytes(work.file("tune.mid"), midi);
        // The media names are relative to the folder of show.json, since runTool does not change
        // directory. The second slide leaves out its sound, times and placement, so that the
        // defaults are exercised too.
        manifest = {
            {"creator", "Test Creator"},
            {"copyright", "No rights reserved"},
            {"logo", "photo.jpg"},
            {"backgroundSound", "chime.wav"},
            {"music", "tune.mid"},
            {"smoothScaling", true},
            {"slides",
             {{{"media", "photo.jpg"},
               {"sound", "chime.wav"},
               {"in", "Centre Horizontal Wipe In"},
               {"motion", "Diagonal Up Right To Left"},
               {"out", "Vertical Blind Out"},
               {"inSeconds", 1.25},
               {"holdSeconds", 4.5},
               {"outSeconds", 0.5},
               {"placement", 7}},
              {{"media", "clip.avi"}, {"in", "Zoom In"}, {"motion", "Square"}, {"out", "Zoom Out"}}}},
        };
    }
    // A test that loads a show has to unload it before it ends, or the media files the loader made
    // in tmp fail this check.
    void TearDown() override { EXPECT_EQ(tmp.entries(), std::vector<std::string>{}); }

    // Edits to the manifest count only if made before this call. The text in extra is joined on
    // directly, so it must begin with a space.
    ToolRun pack(const std::string& extra = "") {
        std::string text = manifest.dump();
        writeBytes(work.file("show.json"), Bytes(text.begin(), text.end()));
        return runTool("pack " + work.file("show.json") + " -o " + work.file("show.dat") + extra);
    }

    // Built with false, work leaves TMPDIR alone, so the many files in it do not disturb the check
    // that tmp is empty.
    PrivateTempDir work{false};
    PrivateTempDir tmp;
    Bytes jpeg, wav, avi, midi;
    json manifest;
};

TEST_F(ShowTool, PackedShowsLoadWithEveryFieldAndMedium) {
    ToolRun packed = pack();
    ASSERT_EQ(packed.status, 0) << packed.output;

    ShowHeader header{};
    // The recorded boxes outlive a single test, so they are cleared for the last check to see just
    // those of this load and unload.
    clearRecordedMessageBoxes();
    SlideRecord* head = loadShow(work.file("show.dat").c_str(), header);
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(header.creatorText, "Test Creator");
    EXPECT_STREQ(header.copyrightText, "No rights reserved");
    EXPECT_EQ(header.slideCount, 2);
    EXPECT_EQ(header.logoKind, 1);
    EXPECT_EQ(header.smoothScaling, 1);
    // The path fields name files that loadShow wrote out, so their contents have to be compared
    // before unloadShow removes them.
    EXPECT_EQ(readBytes(header.logoPath), jpeg);
    EXPECT_EQ(readBytes(header.backgroundSoundPath), wav);
    EXPECT_EQ(readBytes(header.musicPath), midi);

    EXPECT_EQ(head->kind, slideKindPicture);
    EXPECT_EQ(readBytes(head->mediaPath), jpeg);
    EXPECT_EQ(readBytes(head->soundPath), wav);
    EXPECT_STREQ(head->inEffectName, "Centre Horizontal Wipe In");
    EXPECT_STREQ(head->motionName, "Diagonal Up Right To Left");
    EXPECT_STREQ(head->outEffectName, "Vertical Blind Out");
    // The three times are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(head->inSeconds, 1.25);
    EXPECT_EQ(head->holdSeconds, 4.5);
    EXPECT_EQ(head->outSeconds, 0.5);
    EXPECT_EQ(head->placement, 7);

    SlideRecord* video = head->next;
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->kind, slideKindVideo);
    EXPECT_EQ(std::string(video->mediaPath).substr(std::string(video->mediaPath).size() - 4), ".avi");
    EXPECT_EQ(readBytes(video->mediaPath), avi);
    EXPECT_STREQ(video->soundPath, "");
    EXPECT_STREQ(video->motionName, "Square");
    // The manifest gives this slide no placement; 5 is what pack fills in.
    EXPECT_EQ(video->placement, 5);
    EXPECT_EQ(video->next, nullptr);
    unloadShow(head, header);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(ShowTool, InfoGivesEveryFieldAndOffset) {
    ASSERT_EQ(pack().status, 0);
    ToolRun info = runTool("info --json " + work.file("show.dat"));
    ASSERT_EQ(info.status, 0) << info.output;
    json layout = json::parse(info.output);
    // Payloads follow one another without gaps: the 3412-byte header, logo, background sound and
    // music, then for each slide a 3432-byte record, its media and its sound. With the 14-byte
    // tune, the first record starts at music + 14.
    std::uint64_t logo = 3412, sound = logo + jpeg.size(), music = sound + wav.size(),
                  first = music + midi.size();
    std::uint64_t firstMedia = first + 3432, firstSound = firstMedia + jpeg.size(),
                  second = firstSound + wav.size();
    // The second slide has no sound, so the file must end with the clip's last byte.
    EXPECT_EQ(layout["fileSize"], second + 3432 + avi.size());
    EXPECT_EQ(layout["header"]["creatorText"], "Test Creator");
    EXPECT_EQ(layout["header"]["musicSize"], midi.size());
    EXPECT_EQ(layout["logo"]["offset"], logo);
    EXPECT_EQ(layout["backgroundSound"]["offset"], sound);
    EXPECT_EQ(layout["music"]["offset"], music);
    ASSERT_EQ(layout["slides"].size(), 2u);
    EXPECT_EQ(layout["slides"][0]["recordOffset"], first);
    EXPECT_EQ(layout["slides"][0]["media"]["offset"], firstMedia);
    EXPECT_EQ(layout["slides"][0]["sound"]["offset"], firstSound);
    EXPECT_EQ(layout["slides"][0]["inEffect"]["code"], 5);
    EXPECT_EQ(layout["slides"][0]["motion"]["code"], 12);
    EXPECT_EQ(layout["slides"][0]["outEffect"]["code"], 11);
    EXPECT_EQ(layout["slides"][1]["recordOffset"], second);
    EXPECT_EQ(layout["slides"][1]["kind"], 2);
    EXPECT_EQ(layout["damage"], nullptr);

    ToolRun table = runTool("info " + work.file("show.dat"));
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.output.find("\"Diagonal Up Right To Left\" (code 12)"), std::string::npos)
        << table.output;
    EXPECT_NE(table.output.find("at offset " + std::to_string(second)), std::string::npos) << table.output;
}

TEST_F(ShowTool, ExtractWritesEveryMediumUnderAReadableName) {
    ASSERT_EQ(pack().status, 0);
    std::string out = work.file("media");
    ToolRun extracted = runTool("extract " + work.file("show.dat") + " " + out);
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    // The extension follows the kind of medium, and slides are numbered from 01, whereas the
    // manifest errors count them from 0.
    const std::pair<const char*, const Bytes*> expected[] = {
        {"logo.jpg", &jpeg},     {"background-sound.wav", &wav}, {"music.mid", &midi},
        {"slide-01.jpg", &jpeg}, {"slide-01-sound.wav", &wav},   {"slide-02.avi", &avi},
    };
    for (const auto& [name, bytes] : expected)
        EXPECT_EQ(readBytes(out + "/" + name), *bytes) << name;
}

TEST_F(ShowTool, ManifestErrorsNameTheFieldAndLeaveNoFile) {
    struct Case {
        const char* name;
        void (*change)(json&);
        const char* field;
    };
    // Each case spoils one field of a valid manifest, so the error can be pinned to that field.
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"unknown effect", [](json& m) { m["slides"][0]["in"] = "Spiral In"; }, "slides[0].in"},
        {"unknown motion", [](json& m) { m["slides"][1]["motion"] = "zoom in"; }, "slides[1].motion"},
        {"long creator", [](json& m) { m["creator"] = std::string(256, 'c'); }, "creator"},
        {"long effect name", [](json& m) { m["slides"][0]["out"] = std::string(64, 'o'); }, "slides[0].out"},
        {"missing media", [](json& m) { m["slides"][1]["media"] = "absent.jpg"; }, "slides[1].media"},
        {"no media", [](json& m) { m["slides"][1].erase("media"); }, "slides[1].media"},
        {"sound as media", [](json& m) { m["slides"][0]["media"] = "chime.wav"; }, "slides[0].media"},
        {"picture as sound", [](json& m) { m["slides"][0]["sound"] = "photo.jpg"; }, "slides[0].sound"},
        {"video as logo", [](json& m) { m["logo"] = "clip.avi"; }, "logo"},
        {"directory as music", [](json& m) { m["music"] = "."; }, "music"},
        {"placement", [](json& m) { m["slides"][0]["placement"] = 10; }, "slides[0].placement"},
        {"misspelt field", [](json& m) { m["slides"][0]["hold"] = 3; }, "slides[0].hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the manifest, or the change made by the previous case would still be in it and
        // could be the one reported.
        SetUp();
        c.change(manifest);
        ToolRun packed = pack();
        EXPECT_EQ(packed.status, 1);
        // The colon before and the space after make the whole field name match: slides[0].in is
        // not found in a message about slides[0].inSeconds.
        EXPECT_NE(packed.output.find(std::string(": ") + c.field + " "), std::string::npos) << packed.output;
        // The list has no show.dat, so a failed pack may not leave even a partial one.
        EXPECT_EQ(work.entries(),
                  (std::vector<std::string>{"chime.wav", "clip.avi", "photo.jpg", "show.json", "tune.mid"}));
    }
}

TEST_F(ShowTool, UnknownNamesPassWhenAllowed) {
    manifest["slides"][0]["in"] = "Spiral In";
    // The same manifest must fail first, which shows that the option alone makes the difference.
    ASSERT_EQ(pack().status, 1);
    ToolRun packed = pack(" --allow-unknown-names");
    ASSERT_EQ(packed.status, 0) << packed.output;
    json layout = json::parse(runTool("info --json " + work.file("show.dat")).output);
    EXPECT_EQ(layout["slides"][0]["inEffect"]["name"], "Spiral In");
    EXPECT_EQ(layout["slides"][0]["inEffect"]["code"], 0);
}

TEST_F(ShowTool, InfoReportsWhereADamagedShowStops) {
    ASSERT_EQ(pack().status, 0);
    Bytes file = readBytes(work.file("show.dat"));
    // The last byte belongs to the second slide's clip, as that slide has no sound, so the first
    // slide and the header's media stay whole.
    file.resize(file.size() - 1);
    writeBytes(work.file("show.dat"), file);
    json layout = json::parse(runTool("info --json " + work.file("show.dat")).output);
    EXPECT_EQ(layout["slides"][1]["media"]["complete"], false);
    EXPECT_NE(layout["damage"], nullptr);
    EXPECT_EQ(runTool("extract " + work.file("show.dat") + " " + work.file("media")).status, 1);
    // The clip that was cut short leaves no file, while media extracted before it are kept.
    EXPECT_FALSE(std::filesystem::exists(work.file("media/slide-02.avi")));
    EXPECT_TRUE(std::filesystem::exists(work.file("media/slide-01.jpg")));
}

}  // namespace
