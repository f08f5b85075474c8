// The Windows directory on Linux: the folder that holds the show, found along
// the search path, while the settings stay in the user's own folder.
#include "platform/linux/kernel/datadirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/kernel/kernel.h"
#include "platform/linux/kernel/resources.h"
#include "resources/resource.h"

namespace platform {

namespace {

const char folderName[] = "vellumine";

bool isAbsolute(const char* path) {
    return path && path[0] == '/';
}

// Trailing slashes are dropped so that exactly one separates the parts: "/usr/share//" with
// "vellumine" gives "/usr/share/vellumine". The directory must not be empty, since back() is
// called on it.
std::string joined(std::string directory, const char* name) {
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    // Only the root still ends in a slash here, because the loop above leaves a lone "/" alone.
    if (directory.back() != '/')
        directory += '/';
    return directory + name;
}

}  // namespace

// The result borrows its pointers from the environment and the password database and copies no
// text, so it should be used before either is changed or read again.
DataEnvironment processDataEnvironment() {
    DataEnvironment environment;
    environment.windowsDirectory = std::getenv("VELLUMINE_WINDIR");
    environment.dataHome = std::getenv("XDG_DATA_HOME");
    environment.home = std::getenv("HOME");
    // An empty HOME counts as unset. If the user has no password entry either, home stays null and
    // userDataDirectory may return an empty string.
    if (!environment.home || !*environment.home) {
        const passwd* entry = getpwuid(getuid());
        environment.home = entry ? entry->pw_dir : nullptr;
    }
    environment.dataDirs = std::getenv("XDG_DATA_DIRS");
    return environment;
}

std::string userDataDirectory(const DataEnvironment& environment) {
    // This value is taken as it stands, even when relative, and no folder name is added to it.
    if (environment.windowsDirectory && *environment.windowsDirectory)
        return environment.windowsDirectory;
    // A relative XDG_DATA_HOME is passed over, and the choice falls to the home directory.
    if (isAbsolute(environment.dataHome))
        return joined(environment.dataHome, folderName);
    if (environment.home && *environment.home)
        return joined(joined(environment.home, ".local/share"), folderName);
    return {};
}

std::vector<std::string> showSearchPath(const DataEnvironment& environment) {
    std::vector<std::string> path;
    const std::string user = userDataDirectory(environment);
    if (!user.empty())
        path.push_back(user);
    if (environment.windowsDirectory && *environment.windowsDirectory)
        return path;
    const std::string dataDirs = environment.dataDirs && *environment.dataDirs
                                     ? environment.dataDirs
                                     : "/usr/local/share/:/usr/share/";
    // Each pass moves start past the next colon. For "/a:/b" it goes 0, 3, 6 and stops, as 6
    // exceeds the length 5. Empty entries are dropped by the isAbsolute test.
    for (std::size_t start = 0; start <= dataDirs.size();) {
        std::size_t end = dataDirs.find(':', start);
        if (end == std::string::npos)
            end = dataDirs.size();
        const std::string entry = dataDirs.substr(start, end - start);
        if (isAbsolute(entry.c_str()))
            path.push_back(joined(entry, folderName));
        start = end + 1;
    }
    return path;
}

}  // namespace platform

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const platform::DataEnvironment environment = platform::processDataEnvironment();
    const char* name = resourceString(IDS_DESCRIPTION);
    const std::string showName = std::string(name ? name : "") + ".DAT";
    // The user's folder remains the answer when no folder on the search path holds the show, so
    // the settings have a place before any show is installed.
    std::string directory = platform::userDataDirectory(environment);
    for (const std::string& candidate : platform::showSearchPath(environment)) {
        struct stat status {};
        // The first match wins, so a show in the user's folder hides one of the same name in the
        // system folders.
        if (stat(platform::joined(candidate, showName.c_str()).c_str(), &status) == 0) {
            directory = candidate;
            break;
        }
    }
    if (directory.empty())
        return 0;
    // As on Windows: the length without the terminator, or the size needed
    // with it when the buffer is too small.
    if (!buffer || directory.size() + 1 > size)
        return static_cast<UINT>(directory.size() + 1);
    // The terminator is copied too. For the 20 characters of "/usr/share/vellumine", a size of 21
    // returns 20, while a size of 20 returns 21 and leaves the buffer untouched.
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<UINT>(directory.size());
}
