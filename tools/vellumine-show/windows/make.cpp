// vellumine-show make (Windows): the Start menu's "Make a show from a folder".
// Asks for a folder and where to save its show, packs it as `pack FOLDER`
// does, and says in a box what came of it, with pack's own words.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/windows/tooldialogs.h"

namespace fs = std::filesystem;

namespace {

const char* const caption = "Make a show from a folder";

int runMake(const std::vector<std::string>& arguments) {
    if (arguments.size() > 2) {
        std::fprintf(stderr, "usage: vellumine-show make [FOLDER [FILE.DAT]]\n");
        return 2;
    }
    std::string folder = arguments.empty() ? "" : arguments[0];
    if (folder.empty() && !askForFolder("Choose the folder of photos and videos to make a show of:", folder))
        return 1;
    std::string show = arguments.size() > 1 ? arguments[1] : "";
    if (show.empty()) {
        const fs::path chosen(folder);
        const std::string name = chosen.filename().empty() ? "Show" : chosen.filename().string();
        if (!askForShowFile((chosen.parent_path() / (name + ".DAT")).string(), show))
            return 1;
    }

    // pack's words go to the box: standard error is a file of its own meanwhile.
    std::error_code noTemp;
    const fs::path words =
        fs::temp_directory_path(noTemp) / ("vellumine-make-" + std::to_string(std::random_device()()) + ".txt");
    std::fflush(stderr);
    const bool captured = std::freopen(words.string().c_str(), "w", stderr) != nullptr;
    const int status = runCommand("pack", {folder, "-o", show});
    std::string said;
    if (captured) {
        std::fflush(stderr);
        std::ifstream in(words);
        std::ostringstream text;
        text << in.rdbuf();
        said = text.str();
        in.close();
        std::fclose(stderr);
        std::error_code ignored;
        fs::remove(words, ignored);
    }
    if (status == 0)
        tellUser(caption,
                 "The show " + show + " was made from " + folder +
                     ".\n\nChoose it in the screen saver's settings (Show: Choose...)." +
                     (said.empty() ? "" : "\n\n" + said),
                 false);
    else
        tellUser(caption, "No show was made from " + folder + ".\n\n" + said, true);
    return status;
}

const char* const help =
    "Asks for a folder of pictures and videos and where to save its show (or\n"
    "takes them as given), packs the folder as `vellumine-show pack FOLDER`\n"
    "does, and says in a box what came of it. The Start menu's \"Make a show\n"
    "from a folder\" runs it.\n";

const CommandRegistration registration{"make", "[FOLDER [FILE.DAT]]", help, runMake};

}  // namespace
