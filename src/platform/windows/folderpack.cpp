// A folder chosen as the show (the settings' Show key) made into a show by
// vellumine-show.exe, the tool the installer puts in the program's folder,
// into %LOCALAPPDATA%\Vellumine\, as the Linux player keeps a folder's show
// in the user's cache. The tool's packing is the one the Linux player uses,
// so the folder plays the same on both.
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/winapi.h"

namespace {

const char* const uninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vellumine";

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The installed tool (the program's folder the installer registered), else
// the one beside the screen saver.
std::string findTool() {
    char folder[MAX_PATH] = "";
    DWORD size = sizeof folder;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, uninstallKey, "InstallLocation", RRF_RT_REG_SZ, nullptr, folder, &size) ==
            ERROR_SUCCESS &&
        isFile(std::string(folder) + "\\vellumine-show.exe"))
        return std::string(folder) + "\\vellumine-show.exe";
    char module[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    if (length == 0 || length >= sizeof module)
        return "";
    std::string beside(module);
    beside.erase(beside.find_last_of("\\/") + 1);
    beside += "vellumine-show.exe";
    return isFile(beside) ? beside : "";
}

// One show per folder, named by the folder's path (letters' case aside, as
// Windows compares paths).
std::string showName(const std::string& folder) {
    std::uint32_t hash = 2166136261u;
    for (char c : folder) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 16777619u;
    }
    char name[32];
    std::snprintf(name, sizeof name, "folder-%08x.DAT", static_cast<unsigned>(hash));
    return name;
}

bool refuse(HWND window, const std::string& text) {
    MessageBoxA(window, text.c_str(), "Error", MB_OK | MB_ICONERROR);
    return false;
}

}  // namespace

bool showFromFolder(HWND window, char* path, std::size_t size) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    std::string folder(path);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    const std::string tool = findTool();
    if (tool.empty())
        return refuse(window, "The show " + folder +
                                  " is a folder, and vellumine-show.exe, which makes a show of it, is not installed.");
    char local[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, local)))
        return refuse(window, "There is no folder for the show made of " + folder + ".");
    const std::string cache = std::string(local) + "\\Vellumine";
    CreateDirectoryA(cache.c_str(), nullptr);
    const std::string show = cache + "\\" + showName(folder);
    if (show.size() + 1 > size)
        return refuse(window, "The show made of " + folder + " would be at a path too long: " + show);

    std::string command = "\"" + tool + "\" pack \"" + folder + "\" -o \"" + show + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return refuse(window, "vellumine-show.exe could not be started to make a show of " + folder + ".");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (status != 0)
        return refuse(window, "No show could be made of the folder " + folder +
                                  " (vellumine-show pack ended with " + std::to_string(status) +
                                  "; running it there says why).");
    std::memcpy(path, show.c_str(), show.size() + 1);
    return true;
}
