// Making shows with vellumine-show: effect names that forgive, the effects
// list and every command's help, shows made from folders (order, shuffle,
// rotation, options), the errors that name their input, the outputs pack
// refuses, and signals during a pack.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "show/effectnames.h"
#include "showtest.h"
#include "toolrun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

json readJson(const std::string& path) {
    Bytes bytes = readBytes(path);
    return json::parse(bytes.begin(), bytes.end());
}

void writeJson(const std::string& path, const json& value) {
    const std::string text = value.dump();
    writeBytes(path, Bytes(text.begin(), text.end()));
}

class ShowMaking : public testing::Test {
  protected:
    void SetUp() override { writeBytes(work.file("photo.jpg"), makeJpeg(16, 12)); }
    void TearDown() override { EXPECT_EQ(tmp.entries(), std::vector<std::string>{}); }

    // Packs a one-slide manifest with the given effect names; returns the run.
    ToolRun packNames(const std::string& in, const std::string& motion, const std::string& out,
                      const std::string& extra = "") {
        json manifest = {
            {"slides", {{{"media", "photo.jpg"}, {"in", in}, {"motion", motion}, {"out", out}}}}};
        writeJson(work.file("show.json"), manifest);
        return runTool("pack " + work.file("show.json") + " -o " + work.file("show.dat") + extra);
    }
    json info() { return json::parse(runTool("info --json " + work.file("show.dat")).output); }

    // Files name.jpg in folder, each a picture of its own size.
    void makePictures(const std::string& folder, const std::vector<std::string>& names) {
        fs::create_directories(folder);
        for (std::size_t i = 0; i < names.size(); ++i)
            writeBytes(folder + "/" + names[i], makeJpeg(8 + static_cast<int>(i), 8));
    }
    std::vector<std::string> mediaOf(const json& manifest) {
        std::vector<std::string> media;
        for (const json& slide : manifest["slides"])
            media.push_back(slide["media"]);
        return media;
    }

    PrivateTempDir work{false};
    PrivateTempDir tmp;
};

TEST_F(ShowMaking, NamesMatchWithoutCaseAndCenterAndAreStoredAsListed) {
    struct Case {
        const char* in;
        const char* motion;
        const char* out;
        const char* storedIn;
        const char* storedMotion;
        const char* storedOut;
    };
    const Case cases[] = {
        {"zoom in", "BOUNCE", "Zoom out", "Zoom In", "Bounce", "Zoom Out"},
        {"Center Vertical Wipe In", "to left", "center horizontal wipe out", "Centre Vertical Wipe In",
         "To Left", "Centre Horizontal Wipe Out"},
        {"  pixel   in ", "Diagonal up right to LEFT", "PIXEL OUT", "Pixel In", "Diagonal Up Right To Left",
         "Pixel Out"},
        {"None", "none", "NONE", "None", "None", "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ToolRun packed = packNames(c.in, c.motion, c.out);
        ASSERT_EQ(packed.status, 0) << packed.output;
        json slide = info()["slides"][0];
        EXPECT_EQ(slide["inEffect"]["name"], c.storedIn);
        EXPECT_EQ(slide["motion"]["name"], c.storedMotion);
        EXPECT_EQ(slide["outEffect"]["name"], c.storedOut);
    }
}

TEST_F(ShowMaking, UnknownNamesGetSuggestionsAndNameTheirField) {
    struct Case {
        const char* in;
        const char* motion;
        const char* out;
        const char* field;
        const char* said;  // part of the message
    };
    const Case cases[] = {
        {"Spiral In", "None", "None", "slides[0].in",
         "\"Spiral In\" is not an in-transition; did you mean \"Pixel In\"?"},
        {"Zoom", "None", "None", "slides[0].in", "did you mean \"Zoom In\"?"},
        {"Zoom Out", "None", "None", "slides[0].in",
         "(\"Zoom Out\" is an out-transition); did you mean \"Zoom In\"?"},
        {"None", "Bounse", "None", "slides[0].motion", "is not a motion path; did you mean \"Bounce\"?"},
        {"None", "zoom in", "None", "slides[0].motion", "(\"Zoom In\" is an in-transition)"},
        {"None", "None", "Centre Vertical Wipe", "slides[0].out",
         "did you mean \"Centre Vertical Wipe Out\""},
        {"None", "None", "Sparkle", "slides[0].out",
         "\"Sparkle\" is not an out-transition. `vellumine-show effects`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        ToolRun packed = packNames(c.in, c.motion, c.out);
        EXPECT_EQ(packed.status, 1);
        EXPECT_TRUE(contains(packed.output, std::string(": ") + c.field + " ")) << packed.output;
        EXPECT_TRUE(contains(packed.output, c.said)) << packed.output;
        EXPECT_FALSE(fs::exists(work.file("show.dat")));
    }
    EXPECT_FALSE(contains(packNames("None", "None", "Sparkle").output, "did you mean"));
}

TEST_F(ShowMaking, ExactNamesKeepWhatTheManifestSays) {
    json manifest = {{"exactNames", true},
                     {"slides", {{{"media", "photo.jpg"}, {"in", "zoom in"}, {"out", "Zoom Out"}}}}};
    writeJson(work.file("show.json"), manifest);
    const std::string pack = "pack " + work.file("show.json") + " -o " + work.file("show.dat");
    ToolRun refused = runTool(pack);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.output, "slides[0].in \"zoom in\" is not an in-transition"))
        << refused.output;
    ASSERT_EQ(runTool(pack + " --allow-unknown-names").status, 0);
    json slide = info()["slides"][0];
    EXPECT_EQ(slide["inEffect"]["name"], "zoom in");
    EXPECT_EQ(slide["inEffect"]["code"], 0);
    EXPECT_EQ(slide["outEffect"]["name"], "Zoom Out");
}

TEST_F(ShowMaking, EffectsListsEveryNameAndPlacement) {
    ToolRun listed = runTool("effects");
    ASSERT_EQ(listed.status, 0);
    auto lists = {
        std::make_pair("In-transitions",
                       std::vector<std::string_view>(inEffectNames.begin(), inEffectNames.end())),
        std::make_pair("Motion paths", std::vector<std::string_view>(motionNames.begin(), motionNames.end())),
        std::make_pair("Out-transitions",
                       std::vector<std::string_view>(outEffectNames.begin(), outEffectNames.end()))};
    for (const auto& [heading, names] : lists) {
        const std::size_t start = listed.output.find(heading);
        ASSERT_NE(start, std::string::npos) << heading;
        const std::size_t end = listed.output.find("\n\n", start);
        const std::string section = listed.output.substr(start, end - start);
        for (std::size_t i = 0; i < names.size(); ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "\n  %2zu  %.*s\n", i + 1, static_cast<int>(names[i].size()),
                          names[i].data());
            EXPECT_TRUE(contains(section + "\n", line)) << heading << ": " << names[i];
        }
    }
    const char* placements[] = {"top left",     "top centre",  "top right",     "middle left", "centre",
                                "middle right", "bottom left", "bottom centre", "bottom right"};
    for (int code = 1; code <= 9; ++code) {
        EXPECT_TRUE(contains(listed.output, "\n   " + std::to_string(code) + "  " + placements[code - 1]))
            << code;
    }
}

TEST_F(ShowMaking, EveryCommandHasHelp) {
    ToolRun usage = runTool("--help");
    ASSERT_EQ(usage.status, 0);
    std::istringstream lines(usage.output);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "  vellumine-show ";
        if (line.rfind(prefix, 0) == 0)
            names.push_back(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
    }
    const std::set<std::string> expected{"decode", "effects", "extract", "info",
                                         "new",    "pack",    "preview", "render"};
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    for (const std::string& name : names) {
        for (const char* flag : {"--help", "-h"}) {
            ToolRun help = runTool(name + " " + flag);
            EXPECT_EQ(help.status, 0) << name;
            EXPECT_EQ(help.output.rfind("usage: vellumine-show " + name + " ", 0), 0u) << help.output;
            EXPECT_FALSE(contains(help.output, "unexpected")) << help.output;
        }
    }
}

// Option name to what its value is called ("" for none), as a command's help
// lists them ("  --name VALUE   ..." or "  --name   ...").
using OptionTable = std::map<std::string, std::string>;

OptionTable helpOptions(const std::string& help) {
    OptionTable options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0)
            continue;
        const std::size_t nameEnd = std::min(line.find(' ', 2), line.size());
        std::string value;
        if (nameEnd + 1 < line.size() && line[nameEnd + 1] != ' ')
            value = line.substr(nameEnd + 1, line.find(' ', nameEnd + 1) - nameEnd - 1);
        options[line.substr(2, nameEnd - 2)] = value;
    }
    return options;
}

// The options the manual page gives each command: under ".SS command", every
// ".TP" or ".TQ" item that is ".B option" or ".BI \"option \" VALUE".
std::map<std::string, OptionTable> manualOptions(const std::string& page) {
    auto plain = [](std::string text) {
        for (const char* markup : {"\\fB", "\\fP", "\""}) {
            for (std::size_t at; (at = text.find(markup)) != std::string::npos;)
                text.erase(at, std::strlen(markup));
        }
        for (std::size_t at; (at = text.find("\\-")) != std::string::npos;)
            text.erase(at, 1);
        return text;
    };
    std::map<std::string, OptionTable> commands;
    std::istringstream lines(page);
    std::string command;
    bool item = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            command.clear();
        } else if (line.rfind(".SS ", 0) == 0) {
            command = line.substr(4);
            commands[command];
        } else if (line == ".TP" || line == ".TQ") {
            item = true;
            continue;
        } else if (item && !command.empty() && (line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0)) {
            std::istringstream words(plain(line.substr(line.find(' ') + 1)));
            std::string name, value;
            words >> name >> value;
            commands[command][name] = value;
        }
        item = false;
    }
    return commands;
}

TEST_F(ShowMaking, EachCommandTakesTheOptionsItsHelpAndManualPageList) {
    const Bytes pageBytes = readBytes(VELLUMINE_SHOW_MANUAL);
    const auto manual = manualOptions(std::string(pageBytes.begin(), pageBytes.end()));
    const std::set<std::string> names{"decode", "effects", "extract", "info", "new", "pack", "preview", "render"};
    std::set<std::string> described;
    for (const auto& [name, options] : manual)
        described.insert(name);
    EXPECT_EQ(described, names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const OptionTable options = helpOptions(runTool(name + " --help").output);
        if (manual.count(name)) {
            EXPECT_EQ(manual.at(name), options);
        }
        for (const auto& [option, value] : options) {
            SCOPED_TRACE(option);
            // The command takes the option: given with a value, it is never
            // refused as unknown or unexpected; without its value, it is named.
            const ToolRun given = runTool(name + " " + option + (value.empty() ? "" : " " + work.file("x")));
            EXPECT_FALSE(contains(given.output, "unknown option")) << given.output;
            EXPECT_FALSE(contains(given.output, "unexpected argument")) << given.output;
            if (!value.empty()) {
                const ToolRun bare = runTool(name + " " + work.file("x") + " " + option);
                EXPECT_EQ(bare.status, 2);
                EXPECT_TRUE(contains(bare.output, option + " needs a value: " + option + " " + value))
                    << bare.output;
            }
        }
        const ToolRun unknown = runTool(name + " --no-such-option " + work.file("x"));
        EXPECT_EQ(unknown.status, 2);
        EXPECT_TRUE(contains(unknown.output, "vellumine-show " + name + ": unknown option \"--no-such-option\""))
            << unknown.output;
    }
    // A value is taken whole, even one that looks like an option.
    const ToolRun dashed = runTool("pack " + work.file("none") + " -o " + work.file("show.dat") +
                                   " --creator --shuffle");
    EXPECT_FALSE(contains(dashed.output, "unknown option")) << dashed.output;
    EXPECT_FALSE(contains(dashed.output, "needs a value")) << dashed.output;
    EXPECT_FALSE(fs::exists(work.file("show.dat")));
}

TEST_F(ShowMaking, TheVersionIsThePackages) {
    const ToolRun version = runTool("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "vellumine-show " VELLUMINE_VERSION "\n");
}

TEST_F(ShowMaking, InfoOfAFileThatIsNoShowSaysSo) {
    writeBytes(work.file("sound.wav"), makeWav(8000));
    writeBytes(work.file("text.txt"), Bytes(5000, 'a'));
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes bigPng = png;
    bigPng.resize(5000, 0);
    writeBytes(work.file("picture.png"), bigPng);
    const struct {
        std::string file;
        std::string said;
    } cases[] = {
        {"photo.jpg", "photo.jpg is a JPEG picture, not a show file"},
        {"sound.wav", "sound.wav is a WAV sound, not a show file"},
        {"picture.png", "picture.png is a PNG picture, not a show file"},
        {"text.txt", "text.txt is not a show file: its creator text does not end inside its field"},
    };
    for (const auto& c : cases) {
        for (const char* form : {"", "--json "}) {
            const ToolRun info = runTool(std::string("info ") + form + work.file(c.file));
            EXPECT_EQ(info.status, 1) << c.file;
            EXPECT_TRUE(contains(info.output, c.said)) << info.output;
        }
    }
}

TEST_F(ShowMaking, AFolderGivesItsPicturesAndVideosInNameOrder) {
    const std::string folder = work.file("photos");
    makePictures(folder, {"b10.jpg", "B2.jpeg", "a1.jpg", "b02x.jpg", ".hidden.jpg", "IMG_0009.JPG"});
    fs::copy_file(VELLUMINE_SHOW_CLIP, folder + "/clip.avi");
    writeBytes(folder + "/notes.txt", {'h', 'i'});
    writeBytes(folder + "/chime.wav", makeWav(100));
    fs::create_directories(folder + "/more");
    makePictures(folder + "/more", {"inner.jpg"});

    ToolRun made = runTool("new " + folder);
    ASSERT_EQ(made.status, 0) << made.output;
    json manifest = readJson(folder + "/manifest.json");
    EXPECT_EQ(mediaOf(manifest), (std::vector<std::string>{"a1.jpg", "B2.jpeg", "b02x.jpg", "b10.jpg",
                                                           "clip.avi", "IMG_0009.JPG"}));
    for (const char* left :
         {"notes.txt: not a picture or a video", "chime.wav is the background sound", "more: a folder"})
        EXPECT_TRUE(contains(made.output, left)) << made.output;
    EXPECT_EQ(manifest["backgroundSound"], "chime.wav");
    EXPECT_FALSE(contains(made.output, "hidden"));
    EXPECT_EQ(manifest["smoothScaling"], true);
    EXPECT_EQ(manifest["slides"][4]["motion"], "None");  // the video stays in the middle
    EXPECT_EQ(manifest["slides"][4]["placement"], 5);

    // pack FOLDER makes the show that the manifest of new makes.
    ASSERT_EQ(runTool("pack " + folder + " -o " + work.file("a.dat")).status, 0);
    ASSERT_EQ(runTool("pack " + folder + "/manifest.json -o " + work.file("b.dat")).status, 0);
    EXPECT_EQ(readBytes(work.file("a.dat")), readBytes(work.file("b.dat")));
    ToolRun again = runTool("new " + folder);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(contains(again.output, "manifest.json already exists (--force replaces it)")) << again.output;
    EXPECT_EQ(runTool("new " + folder + " --force").status, 0);
}

TEST_F(ShowMaking, AFileThatCannotBeReadIsLeftOutAndNamedUnlessStrict) {
    const std::string folder = work.file("photos");
    makePictures(folder, {"a.jpg", "c.jpg"});
    Bytes cut = makeJpeg(64, 48);
    cut.resize(cut.size() / 2);
    writeBytes(folder + "/b.jpg", cut);
    writeBytes(folder + "/notes.txt", {'h', 'i', '\n'});
    const std::string show = work.file("show.dat");

    // Not enlarged, the photos go in as they are.
    const ToolRun packed = runTool("pack " + folder + " -o " + show + " --max-upscale 1");
    EXPECT_EQ(packed.status, 0) << packed.output;
    EXPECT_TRUE(contains(packed.output, "left out " + folder + "/b.jpg: cannot be read as a JPEG picture"))
        << packed.output;
    EXPECT_TRUE(contains(packed.output, show + ": 2 slides; 2 files left out")) << packed.output;
    const json slides = info()["slides"];
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_EQ(slides[0]["mediaSize"], readBytes(folder + "/a.jpg").size());
    EXPECT_EQ(slides[1]["mediaSize"], readBytes(folder + "/c.jpg").size());
    fs::remove(show);

    const ToolRun strict = runTool("pack " + folder + " -o " + show + " --strict");
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(contains(strict.output, "left out " + folder + "/b.jpg: cannot be read as a JPEG picture"))
        << strict.output;
    EXPECT_TRUE(contains(strict.output, "1 file of " + folder + " could not be read or converted, which --strict "
                                        "refuses; nothing was written"))
        << strict.output;
    EXPECT_FALSE(fs::exists(show));

    // Nothing left to make a show of: an error, as for an empty folder.
    fs::remove(folder + "/a.jpg");
    fs::remove(folder + "/c.jpg");
    const ToolRun none = runTool("pack " + folder + " -o " + show);
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(contains(none.output, folder + " holds no picture or video that can be read")) << none.output;
    EXPECT_FALSE(fs::exists(show));
}

// A name JSON cannot hold (not UTF-8) is left out of the manifest new
// writes, and said so; pack of the folder, which writes no manifest, takes it.
TEST_F(ShowMaking, NewLeavesOutANameThatIsNotUtf8) {
    const std::string folder = work.file("photos");
    makePictures(folder, {"a.jpg", "b\xff.jpg"});
    ToolRun made = runTool("new " + folder);
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(contains(made.output, "left out " + folder + "/b\xff.jpg: its name is not valid UTF-8")) << made.output;
    EXPECT_EQ(mediaOf(readJson(folder + "/manifest.json")), std::vector<std::string>{"a.jpg"});
    ToolRun packed = runTool("pack " + folder + " -o " + work.file("show.dat"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_EQ(info()["header"]["slideCount"], 2);
}

// Runs the tool as the user nobody when root (who reads any file), else as
// the user running the tests.
ToolRun runToolAsAnOrdinaryUser(const std::string& arguments) {
    int out[2];
    if (pipe(out) != 0)
        return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        const std::string command = std::string(VELLUMINE_SHOW_TOOL) + " " + arguments;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A file the user cannot read is left out as one that cannot be read, with
// the system's reason, not as one that is no picture.
TEST_F(ShowMaking, AnUnreadableFileInAFolderIsSaidToBeUnreadable) {
    const std::string folder = work.file("photos");
    makePictures(folder, {"a.jpg", "locked.jpg"});
    chmod(work.path().c_str(), 0755);
    chmod(folder.c_str(), 0755);
    chmod((folder + "/a.jpg").c_str(), 0644);
    chmod((folder + "/locked.jpg").c_str(), 0);
    fs::create_directory(work.file("out"));
    chmod(work.file("out").c_str(), 01777);
    ToolRun made = runToolAsAnOrdinaryUser("new " + folder + " -o " + work.file("out/manifest.json"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(contains(made.output, "left out " + folder + "/locked.jpg: cannot be read: Permission denied"))
        << made.output;
    EXPECT_FALSE(contains(made.output, "not a picture")) << made.output;
    EXPECT_EQ(mediaOf(readJson(work.file("out/manifest.json"))), std::vector<std::string>{folder + "/a.jpg"});
    fs::remove_all(work.file("out"));
}

// The background sound embedded in the show at path: a WAV, as the player takes it.
Bytes backgroundSoundOf(const std::string& show) {
    const Bytes bytes = readBytes(show);
    const json header = json::parse(runTool("info --json " + show).output)["header"];
    const std::size_t size = header["backgroundSoundSize"];
    const std::size_t at = showHeaderSize + std::size_t(header["logoSize"]);
    return Bytes(bytes.begin() + at, bytes.begin() + at + size);
}

bool isWav(const Bytes& bytes) {
    return bytes.size() > 44 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") &&
           std::equal(bytes.begin() + 8, bytes.begin() + 12, "WAVE");
}

TEST_F(ShowMaking, TheFolderFirstSoundByNameIsTheBackgroundSound) {
    const std::string folder = work.file("photos");
    makePictures(folder, {"a.jpg", "b.jpg"});
    fs::copy_file(VELLUMINE_SHOW_MP3, folder + "/tone.mp3");
    fs::copy_file(VELLUMINE_SHOW_FLAC, folder + "/wind.flac");
    const std::string show = work.file("show.dat");

    const ToolRun packed = runTool("pack " + folder + " -o " + show);
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_TRUE(contains(packed.output, folder + "/tone.mp3 is the background sound")) << packed.output;
    EXPECT_TRUE(contains(packed.output, "left out " + folder + "/wind.flac: the show has one background sound"))
        << packed.output;
    EXPECT_EQ(info()["header"]["slideCount"], 2);
    // A fifth of a second of 16-bit sound: well under the second the FLAC holds.
    const Bytes tone = backgroundSoundOf(show);
    EXPECT_TRUE(isWav(tone));
    EXPECT_LT(tone.size(), 44100u);

    const ToolRun made = runTool("new " + folder);
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(readJson(folder + "/manifest.json")["backgroundSound"], "tone.mp3");
    fs::remove(folder + "/manifest.json");

    // --sound takes any sound, converted, and the folder's own are left out.
    fs::rename(folder + "/wind.flac", work.file("wind.flac"));
    const ToolRun given = runTool("pack " + folder + " -o " + show + " --sound " + work.file("wind.flac"));
    ASSERT_EQ(given.status, 0) << given.output;
    EXPECT_TRUE(contains(given.output, "left out " + folder + "/tone.mp3: background sound, and --sound gives it"))
        << given.output;
    const Bytes wind = backgroundSoundOf(show);
    EXPECT_TRUE(isWav(wind));
    EXPECT_GT(wind.size(), 80000u);
}

// Each photo of a folder fills the screen's height, enlarged at most 1.25
// times, and leaves 12 % of its width free, cut when it is too wide, so that
// every slide moves on the screen it was made for.
TEST_F(ShowMaking, EveryPhotoOfAFolderMovesOnItsScreen) {
    const std::string folder = work.file("photos");
    const struct {
        const char* name;
        int width, height;
        const char* onScreen;  // on 1920x1080
    } photos[] = {
        {"a-wide.jpg", 1920, 1080, "1689x1080"},  // 16:9 loses its sides
        {"b-three-two.jpg", 1200, 800, "1500x1000"},  // enlarged 1.25 times at most
        {"c-small.jpg", 640, 480, "800x600"},
        {"d-large.jpg", 3000, 2000, "1620x1080"},
        {"e-panorama.jpg", 4000, 1000, "1688x422"},  // too wide to cut: fitted to the width
        {"f-portrait.jpg", 1200, 1600, "810x1080"},
    };
    fs::create_directories(folder);
    for (const auto& photo : photos)
        writeBytes(folder + "/" + photo.name, makeJpeg(photo.width, photo.height));
    for (const char* screen : {"", " --screen 1920x1080"}) {
        SCOPED_TRACE(screen);
        const ToolRun packed = runTool("pack " + folder + " -o " + work.file("show.dat") + screen);
        ASSERT_EQ(packed.status, 0) << packed.output;
        const ToolRun info = runTool("info --json --screen 1920x1080 " + work.file("show.dat"));
        ASSERT_EQ(info.status, 0) << info.output;
        const json slides = json::parse(info.output)["slides"];
        ASSERT_EQ(slides.size(), std::size(photos));
        for (std::size_t i = 0; i < slides.size(); ++i) {
            const json& onScreen = slides[i]["onScreen"];
            EXPECT_EQ(std::to_string(onScreen["width"].get<int>()) + "x" + std::to_string(onScreen["height"].get<int>()),
                      photos[i].onScreen)
                << photos[i].name;
            EXPECT_EQ(onScreen["moves"], true) << photos[i].name << ": " << onScreen["cannotMove"];
        }
    }
    // Another screen and room: the same rule there.
    ASSERT_EQ(runTool("pack " + folder + " -o " + work.file("show.dat") +
                      " --screen 1280x720 --room 20% --max-upscale 1")
                  .status,
              0);
    const json slides = json::parse(runTool("info --json --screen 1280x720 " + work.file("show.dat")).output)["slides"];
    EXPECT_EQ(slides[0]["onScreen"]["width"], 1024);  // 1280 less 20 %
    EXPECT_EQ(slides[2]["onScreen"]["width"], 640);   // never enlarged
    for (const json& slide : slides)
        EXPECT_EQ(slide["onScreen"]["moves"], true) << slide["onScreen"]["cannotMove"];
    for (const char* bad : {"--screen 0x0", "--room 80%", "--max-upscale 0.5", "--room x"}) {
        const ToolRun refused = runTool("pack " + folder + " -o " + work.file("other.dat") + " " + bad);
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_TRUE(contains(refused.output, std::string(bad).substr(0, std::string(bad).find(' ')) + " takes"))
            << refused.output;
    }
    EXPECT_FALSE(fs::exists(work.file("other.dat")));
}

TEST_F(ShowMaking, AVideoIsHeldForAsLongAsItPlays) {
    const std::string folder = work.file("clips");
    fs::create_directories(folder);
    fs::copy_file(VELLUMINE_SHOW_CLIP, folder + "/clip.avi");
    ASSERT_EQ(runTool("new " + folder).status, 0);
    json slide = readJson(folder + "/manifest.json")["slides"][0];
    EXPECT_EQ(slide["holdSeconds"], 2.5);
    EXPECT_EQ(slide["motion"], "None");
}

TEST_F(ShowMaking, TheShuffleIsTheSameForTheSameSeed) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("p" + std::to_string(i) + ".jpg");
    const std::string folder = work.file("photos");
    makePictures(folder, names);
    auto order = [&](const std::string& options) {
        ToolRun made = runTool("new " + folder + " --force -o " + work.file("m.json") + " " + options);
        EXPECT_EQ(made.status, 0) << made.output;
        return std::make_pair(mediaOf(readJson(work.file("m.json"))), made.output);
    };
    const auto byName = order("").first;
    const auto seeded = order("--seed 42").first;
    EXPECT_EQ(order("--shuffle --seed 42").first, seeded);
    EXPECT_NE(seeded, byName);
    EXPECT_EQ(std::multiset<std::string>(seeded.begin(), seeded.end()),
              std::multiset<std::string>(byName.begin(), byName.end()));
    EXPECT_NE(order("--seed 43").first, seeded);

    // Without a seed, the one drawn is said, and gives the same order again.
    const auto [drawn, said] = order("--shuffle");
    const std::size_t at = said.find("shuffled with --seed ");
    ASSERT_NE(at, std::string::npos) << said;
    const std::string seed = said.substr(at + 21, said.find('\n', at) - at - 21);
    EXPECT_EQ(order("--seed " + seed).first, drawn);
}

TEST_F(ShowMaking, TheRotationNeverRepeatsAnInTransitionInARow) {
    const std::string folder = work.file("photos");
    std::vector<std::string> names;
    for (std::size_t count = 1; count <= 20; ++count) {
        SCOPED_TRACE(count);
        names.push_back("p" + std::to_string(100 + count) + ".jpg");
        makePictures(folder, names);
        ToolRun made = runTool("new " + folder + " --force -o " + work.file("m.json"));
        ASSERT_EQ(made.status, 0) << made.output;
        const json slides = readJson(work.file("m.json"))["slides"];
        ASSERT_EQ(slides.size(), count);
        std::set<std::string> ins;
        for (std::size_t i = 0; i < count; ++i) {
            const json& slide = slides[i];
            ins.insert(slide["in"].get<std::string>());
            // The show plays its first slide again after its last.
            if (count > 1) {
                EXPECT_NE(slide["in"], slides[(i + 1) % count]["in"]) << i;
            }
            EXPECT_GT(slide["inSeconds"].get<double>(), 0);
            EXPECT_LE(slide["inSeconds"].get<double>(), 3);
            EXPECT_GE(slide["holdSeconds"].get<double>(), 4);
            EXPECT_LE(slide["holdSeconds"].get<double>(), 10);
            EXPECT_GT(slide["outSeconds"].get<double>(), 0);
            EXPECT_LE(slide["outSeconds"].get<double>(), 3);
            EXPECT_NE(slide["in"], "None");
        }
        if (count >= 9) {
            EXPECT_GE(ins.size(), 9u);
        }
    }
    ASSERT_EQ(runTool("pack " + work.file("m.json") + " -o " + work.file("show.dat")).status, 0);
}

TEST_F(ShowMaking, FolderOptionsFillTheHeader) {
    const std::string folder = work.file("photos");
    makePictures(folder, {"one.jpg", "two.jpg", "logo.jpg"});
    writeBytes(work.file("chime.wav"), makeWav(200));
    const Bytes midi{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    writeBytes(work.file("tune.mid"), midi);
    ToolRun packed = runTool("pack " + folder + " -o " + work.file("show.dat") + " --music " +
                             work.file("tune.mid") + " --sound " + work.file("chime.wav") + " --logo " +
                             folder + "/logo.jpg --creator 'A. Maker' --copyright 'CC0'");
    ASSERT_EQ(packed.status, 0) << packed.output;
    json layout = info();
    EXPECT_EQ(layout["header"]["creatorText"], "A. Maker");
    EXPECT_EQ(layout["header"]["copyrightText"], "CC0");
    EXPECT_EQ(layout["header"]["musicSize"], midi.size());
    EXPECT_EQ(layout["header"]["backgroundSoundSize"], makeWav(200).size());
    EXPECT_EQ(layout["header"]["logoSize"], readBytes(folder + "/logo.jpg").size());
    EXPECT_EQ(layout["header"]["smoothScaling"], 1);
    EXPECT_EQ(layout["slides"].size(), 2u);  // the logo is not a slide

    ToolRun wrongMusic =
        runTool("pack " + folder + " -o " + work.file("x.dat") + " --music " + work.file("chime.wav"));
    EXPECT_EQ(wrongMusic.status, 1);
    EXPECT_TRUE(contains(wrongMusic.output, "music must be a MIDI file")) << wrongMusic.output;
    ToolRun onManifest = runTool("pack " + work.file("m.json") + " -o " + work.file("x.dat") + " --shuffle");
    EXPECT_EQ(onManifest.status, 2);
    EXPECT_FALSE(fs::exists(work.file("x.dat")));
}

TEST_F(ShowMaking, SmoothScalingIsOnUnlessTheManifestSaysOtherwise) {
    for (const auto& [given, stored] : {std::pair<json, int>{nullptr, 1}, {false, 0}, {true, 1}, {3, 3}}) {
        json manifest = {{"slides", {{{"media", "photo.jpg"}}}}};
        if (!given.is_null())
            manifest["smoothScaling"] = given;
        writeJson(work.file("show.json"), manifest);
        ASSERT_EQ(runTool("pack " + work.file("show.json") + " -o " + work.file("show.dat")).status, 0);
        EXPECT_EQ(info()["header"]["smoothScaling"], stored) << given;
    }
}

TEST_F(ShowMaking, BadInputsNameTheInputAndWriteNothing) {
    fs::create_directories(work.file("empty"));
    writeJson(work.file("none.json"), {{"slides", json::array()}});
    writeBytes(work.file("broken.json"), {'{', '"'});
    mkfifo(work.file("fifo.json").c_str(), 0600);
    struct Case {
        std::string input;
        std::string said;
        bool packsWhenEmptyAllowed;
    };
    const Case cases[] = {
        {work.file("empty"), work.file("empty") + " holds no pictures or videos", true},
        {work.file("none.json"), work.file("none.json") + ": slides is empty", true},
        {work.file("broken.json"), work.file("broken.json") + " is not valid JSON", false},
        {work.file("fifo.json"), work.file("fifo.json") + " is neither a manifest file nor a folder", false},
        {work.file("absent.json"), "cannot read " + work.file("absent.json"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ToolRun packed = runTool("pack " + c.input + " -o " + work.file("show.dat"));
        EXPECT_EQ(packed.status, 1);
        EXPECT_TRUE(contains(packed.output, c.said)) << packed.output;
        EXPECT_FALSE(fs::exists(work.file("show.dat")));
        ToolRun allowed = runTool("pack " + c.input + " -o " + work.file("show.dat") + " --allow-empty");
        EXPECT_EQ(allowed.status, c.packsWhenEmptyAllowed ? 0 : 1) << allowed.output;
        if (c.packsWhenEmptyAllowed) {
            EXPECT_EQ(info()["header"]["slideCount"], 0);
        }
        fs::remove(work.file("show.dat"));
    }
    EXPECT_EQ(work.entries(),
              (std::vector<std::string>{"broken.json", "empty", "fifo.json", "none.json", "photo.jpg"}));
}

// Two pictures of 1.1 GB each (mostly a hole in the file): the show would be
// past the 2 GB that the Windows saver opens, so nothing is written.
TEST_F(ShowMaking, AShowOverTwoGigabytesIsRefused) {
    writeBytes(work.file("big.jpg"), makeJpeg(8, 8));
    ASSERT_EQ(truncate(work.file("big.jpg").c_str(), 1100l << 20), 0);
    writeJson(work.file("big.json"), {{"slides", {{{"media", "big.jpg"}}, {{"media", "big.jpg"}}}}});
    ToolRun packed = runTool("pack " + work.file("big.json") + " -o " + work.file("show.dat"));
    EXPECT_EQ(packed.status, 1);
    EXPECT_TRUE(contains(packed.output, "slides[1].media " + work.file("big.jpg") +
                                            " takes the show to 2.15 GB (2306877476 bytes), past the 2 GB "
                                            "(2147483647 bytes) that the Windows saver opens"))
        << packed.output;
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"big.jpg", "big.json", "photo.jpg"}));
    // One of them packs.
    writeJson(work.file("big.json"), {{"slides", {{{"media", "big.jpg"}}}}});
    packed = runTool("pack " + work.file("big.json") + " -o " + work.file("show.dat"));
    EXPECT_EQ(packed.status, 0) << packed.output;
}

class PackOutputs : public ShowMaking {
  protected:
    void SetUp() override {
        ShowMaking::SetUp();
        writeJson(work.file("show.json"), {{"slides", {{{"media", "photo.jpg"}}}}});
        photo = readBytes(work.file("photo.jpg"));
    }
    ToolRun packTo(const std::string& output) {
        return runTool("pack " + work.file("show.json") + " -o " + output);
    }
    Bytes photo;
};

TEST_F(PackOutputs, RefusesWhatIsNotARegularFileOrAnInput) {
    struct Case {
        const char* name;
        void (*make)(const PrivateTempDir& work);
        std::string said;
    };
    const Case cases[] = {
        {"fifo", [](const PrivateTempDir& w) { mkfifo(w.file("out").c_str(), 0600); },
         "is a FIFO, not a regular file"},
        {"directory", [](const PrivateTempDir& w) { fs::create_directory(w.file("out")); },
         "is a directory, not a regular file"},
        {"dangling link",
         [](const PrivateTempDir& w) { fs::create_symlink(w.file("nowhere"), w.file("out")); },
         "is a symbolic link that leads nowhere"},
        {"link to a fifo",
         [](const PrivateTempDir& w) {
             mkfifo(w.file("pipe").c_str(), 0600);
             fs::create_symlink(w.file("pipe"), w.file("out"));
         },
         "is a symbolic link to a FIFO, not to a regular file"},
        {"the manifest",
         [](const PrivateTempDir& w) { fs::create_hard_link(w.file("show.json"), w.file("out")); },
         "is one of the show's inputs"},
        {"the slide's picture",
         [](const PrivateTempDir& w) { fs::create_symlink(w.file("photo.jpg"), w.file("out")); },
         "is one of the show's inputs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(work);
        const auto before = fs::symlink_status(work.file("out")).type();
        const auto entriesBefore = work.entries();
        ToolRun packed = packTo(work.file("out"));
        EXPECT_EQ(packed.status, 1);
        EXPECT_TRUE(contains(packed.output, work.file("out") + " " + c.said)) << packed.output;
        EXPECT_EQ(fs::symlink_status(work.file("out")).type(), before);
        EXPECT_EQ(work.entries(), entriesBefore);
        EXPECT_EQ(readBytes(work.file("photo.jpg")), photo);
        fs::remove(work.file("out"));
        fs::remove(work.file("pipe"));
    }
    // A device: /dev/null stays the device it is.
    ToolRun device = packTo("/dev/null");
    EXPECT_EQ(device.status, 1);
    EXPECT_TRUE(contains(device.output, "/dev/null is a device, not a regular file")) << device.output;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(PackOutputs, ALinkOfYoursLeadsToTheFileItReplaces) {
    fs::create_directory(work.file("shows"));
    writeBytes(work.file("shows/real.dat"), {'o', 'l', 'd'});
    chmod(work.file("shows/real.dat").c_str(), 0640);
    fs::create_symlink("shows/real.dat", work.file("Vellumine.DAT"));
    ToolRun packed = packTo(work.file("Vellumine.DAT"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_TRUE(fs::is_symlink(work.file("Vellumine.DAT")));
    EXPECT_EQ(fs::read_symlink(work.file("Vellumine.DAT")), "shows/real.dat");
    EXPECT_EQ(readBytes(work.file("shows/real.dat")).size(), 3412u + 3432u + photo.size());
    struct stat info {};
    stat(work.file("shows/real.dat").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // the replaced file's mode is kept
    EXPECT_EQ(fs::directory_iterator(work.file("shows"))->path().filename(), "real.dat");

    // A link that belongs to someone else is not followed (only root can make one here).
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(work.file("Vellumine.DAT").c_str(), 65534, 65534), 0);
        ToolRun foreign = packTo(work.file("Vellumine.DAT"));
        EXPECT_EQ(foreign.status, 1);
        EXPECT_TRUE(contains(foreign.output, "is a symbolic link of another user")) << foreign.output;
    }
}

// A folder on the output's way through a link: a link of yours leads there,
// one of another user (made by root here) is refused, so that no file of
// someone else can be replaced by a link planted in a shared folder.
TEST_F(PackOutputs, AFolderLinkOfAnotherUserIsNotFollowed) {
    fs::create_directory(work.file("victim"));
    writeBytes(work.file("victim/show.dat"), {'o', 'l', 'd'});
    fs::create_directory(work.file("shared"));
    chmod(work.file("shared").c_str(), 01777);
    fs::create_symlink("../victim", work.file("shared/shows"));
    ToolRun yours = packTo(work.file("shared/shows/show.dat"));
    ASSERT_EQ(yours.status, 0) << yours.output;
    EXPECT_EQ(readBytes(work.file("victim/show.dat")).size(), 3412u + 3432u + photo.size());
    EXPECT_TRUE(fs::is_symlink(work.file("shared/shows")));

    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a link of another user: run as root to check the refusal";
    writeBytes(work.file("victim/show.dat"), {'o', 'l', 'd'});
    ASSERT_EQ(lchown(work.file("shared/shows").c_str(), 65534, 65534), 0);
    for (const std::string& output : {work.file("shared/shows/show.dat"), work.file("shared/shows/../x.dat")}) {
        SCOPED_TRACE(output);
        ToolRun foreign = packTo(output);
        EXPECT_EQ(foreign.status, 1);
        EXPECT_TRUE(contains(foreign.output, output + " leads through " + work.file("shared/shows") +
                                                 ", a symbolic link of another user; nothing was written"))
            << foreign.output;
    }
    EXPECT_EQ(readBytes(work.file("victim/show.dat")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"photo.jpg", "shared", "show.json", "victim"}));
    // A link of yours that leads through it is refused alike.
    fs::create_symlink(work.file("shared/shows/show.dat"), work.file("mine.dat"));
    ToolRun through = packTo(work.file("mine.dat"));
    EXPECT_EQ(through.status, 1);
    EXPECT_TRUE(contains(through.output, "is a symbolic link that leads through")) << through.output;
    EXPECT_EQ(readBytes(work.file("victim/show.dat")), (Bytes{'o', 'l', 'd'}));
}

// Starts the tool packing a large show, sends the signal once the show's
// temporary file is there, and returns how the tool ended.
int signalDuringPack(const PrivateTempDir& work, int number) {
    const std::string manifest = work.file("big.json"), output = work.file("big.dat");
    const pid_t child = fork();
    if (child == 0) {
        execl(VELLUMINE_SHOW_TOOL, VELLUMINE_SHOW_TOOL, "pack", manifest.c_str(), "-o", output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(work.path()))
            seen |= entry.path().filename().string().rfind("big.dat.", 0) == 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(seen) << "the pack never started writing";
    kill(child, number);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(ShowMaking, ASignalDuringPackLeavesNothingAndEndsByThatSignal) {
    // A picture as large as a show holds, mostly a hole in the file: reading
    // it is quick, but writing it takes long enough to be caught at it.
    Bytes head = makeJpeg(8, 8);
    writeBytes(work.file("big.jpg"), head);
    ASSERT_EQ(truncate(work.file("big.jpg").c_str(), 1l << 30), 0);
    writeJson(work.file("big.json"), {{"slides", {{{"media", "big.jpg"}}}}});
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        const int status = signalDuringPack(work, number);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, number);
        EXPECT_EQ(work.entries(), (std::vector<std::string>{"big.jpg", "big.json", "photo.jpg"}));
    }
}

}  // namespace
