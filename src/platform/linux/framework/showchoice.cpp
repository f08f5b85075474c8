// The show the user chose: the one the command line names, else the settings
// file's. A relative name on the command line is taken from the folder the
// program was started in.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/linux/framework/saverwindow.h"
#include "platform/winapi.h"

namespace platform {

namespace {
std::string commandLineShow;
}

void setCommandLineShow(const std::string& show) {
    std::error_code failed;
    const std::filesystem::path absolute = show.empty() ? std::filesystem::path() : std::filesystem::absolute(show, failed);
    commandLineShow = failed ? show : absolute.lexically_normal().string();
}

}  // namespace platform

bool chosenShow(const char* settingsFile, const char* section, const char* key, char* path, std::size_t size) {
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
