// vellumine-show folder (Windows): the screen saver's folder choice. Brings
// the show of a folder up to date in a cache folder, converting only the
// files that are new or changed, and tells its progress and the show's path
// on standard output, a line each, for the screen saver that reads them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "foldercache.h"

namespace fs = std::filesystem;

// The Windows tool traces nothing; its files are guarded from the start.
void folderShowConverted(const std::string&) {}
void folderShowMade(std::size_t) {}
void beforeWritingFolderShow() {}

namespace {

int runFolder(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2 || arguments[0].empty() || arguments[1].empty() || arguments[0][0] == '-' ||
        arguments[1][0] == '-') {
        std::fprintf(stderr, "usage: vellumine-show folder FOLDER CACHE\n");
        return 2;
    }
    std::error_code notFolder;
    if (!fs::is_directory(arguments[0], notFolder)) {
        std::fprintf(stderr, "vellumine-show folder: %s is not a folder\n", arguments[0].c_str());
        return 1;
    }
    // Whoever reads the lines going away (the screen saver closed by input)
    // makes the next line fail, and that stops the work.
    bool reader = true;
    auto say = [&reader](const std::string& line) {
        if (reader && (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0))
            reader = false;
    };
    FolderShowCalls calls;
    calls.progress = [&say](std::size_t done, std::size_t total) {
        say("progress " + std::to_string(done) + " " + std::to_string(total) + "\n");
    };
    calls.goOn = [&reader] { return reader; };
    fs::path show;
    std::string error;
    switch (makeFolderShow(arguments[0], arguments[1], calls, show, error)) {
        case FolderShowResult::made:
            say("show " + show.string() + "\n");
            return reader ? 0 : 3;
        case FolderShowResult::stopped:
            std::fprintf(stderr, "vellumine-show folder: stopped; nothing was written\n");
            return 3;
        case FolderShowResult::failed:
            break;
    }
    std::fprintf(stderr, "vellumine-show folder: %s\n", error.c_str());
    return 1;
}

const char* const help =
    "Brings the show of FOLDER up to date in the cache folder CACHE (a folder of\n"
    "its own there, show.DAT beside its index): the folder's pictures and videos\n"
    "with the rotation and defaults of `new`, packed as `pack` packs them, only\n"
    "the files that are new or changed since the last time converted again.\n"
    "Standard output says \"progress DONE TOTAL\" when work starts and after each\n"
    "file, and \"show PATH\" at the end; once it cannot be written to, the work\n"
    "stops and nothing half-made is left. The screen saver runs it for a folder\n"
    "chosen as its show.\n";

const CommandRegistration registration{"folder", "FOLDER CACHE", help, runFolder};

}  // namespace
