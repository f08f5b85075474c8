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
#include <filesystem>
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
         {"notes.txt: not a picture or a video", "chime.wav: not a picture or a video", "more: a folder"})
        EXPECT_TRUE(contains(made.output, left)) << made.output;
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
