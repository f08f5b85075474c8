// The show the user chose: the one the command line names, else the settings
// file's. A relative name on the command line is taken from the folder the
// program was started in.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/kernel/signals.h"
#include "platform/winapi.h"

namespace platform {

namespace {
std::string commandLineShow;
FolderShowMaker folderShowMaker = nullptr;
}  // namespace

void offerFolderShows(FolderShowMaker maker) {
    folderShowMaker = maker;
}

void setCommandLineShow(const std::string& show) {
    std::error_code failed;
    const std::filesystem::path absolute =
        show.empty() ? std::filesystem::path() : std::filesystem::absolute(show, failed);
    commandLineShow = failed ? show : absolute.lexically_normal().string();
}

}  // namespace platform

bool chosenShow(const char* settingsFile, const char* section, const char* key, char* path,
                std::size_t size) {
    std::string show = platform::commandLineShow;
    const char* from = "the command line's show";
    if (show.empty()) {
        char value[4096] = "";
        GetPrivateProfileStringA(section, key, "", value, sizeof value, settingsFile);
        show = value;
        from = "the settings' show";
    }
    if (show.empty())
        return false;
    if (show.size() + 1 > size) {
        std::fprintf(stderr, "vellumine: %s, %s, is longer than %zu characters; it is not played\n", from,
                     show.c_str(), size - 1);
        return false;
    }
    std::memcpy(path, show.c_str(), show.size() + 1);
    return true;
}

bool showFromFolder(HWND window, char* path, std::size_t size) {
    std::error_code notFolder;
    if (!std::filesystem::is_directory(path, notFolder))
        return true;
    if (!platform::folderShowMaker) {
        reportNothingToPlay(path, "is a folder, and this program makes no shows of folders");
        return false;
    }
    std::string show;
    std::string problem;
    const bool made = platform::folderShowMaker(window, path, show, problem);
    // The converters' libraries, loaded for the work, may have put handlers
    // of their own on the closing signals; the program's own come back.
    platform::catchSignals();
    if (!made) {
        if (!problem.empty())
            reportNothingToPlay(path, problem.c_str());
        return false;
    }
    if (show.size() + 1 > size) {
        reportNothingToPlay(path, "was made into a show whose path is too long to play");
        return false;
    }
    std::memcpy(path, show.c_str(), show.size() + 1);
    return true;
}
