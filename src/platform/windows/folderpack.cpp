// A folder chosen as the show (the settings' Show key) made into a show by
// vellumine-show.exe, the tool the installer puts in the program's folder,
// in %LOCALAPPDATA%\Vellumine\, as the Linux player keeps a folder's show in
// the user's cache: the tool's `folder` command, whose cache is the Linux
// player's (foldercache.cpp), converts only what is new or changed, so the
// folder plays the same on both. While it works, its progress is on the
// screen saver's window; input there ends it, and the tool, whose next line
// then has no reader, stops with nothing half-made left.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "wordsonblack.h"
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

bool refuse(HWND window, const std::string& text) {
    MessageBoxA(window, text.c_str(), "Error", MB_OK | MB_ICONERROR);
    return false;
}

// "Preparing 412 photos... 35 %", light grey on black in the middle of the
// window, the font enlarged to be read across a room, as the Linux player
// draws it. The window is shown with the first words: it is still being
// created, and the system shows it only once that is done.
class ProgressScreen {
  public:
    explicit ProgressScreen(HWND window) : window_(window) {}
    void show(std::size_t done, std::size_t total) {
        const int percent = total ? static_cast<int>(std::min(done, total) * 100 / total) : 0;
        if (drawn_ && percent == percent_)
            return;
        std::snprintf(text_, sizeof text_, "Preparing %zu photo%s... %d %%", total, total == 1 ? "" : "s",
                      percent);
        percent_ = percent;
        draw();
    }
    // Draws the words again (the window was uncovered).
    void repaint() {
        if (drawn_) {
            drawn_ = false;
            draw();
        }
    }

    // Black again for the show, which draws only where its slides go.
    void clear() {
        if (!drawn_)
            return;
        RECT client{};
        GetClientRect(window_, &client);
        HDC dc = GetDC(window_);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(window_, dc);
        GdiFlush();
    }

  private:
    void draw() {
        if (!drawn_)
            ShowWindow(window_, SW_SHOWNA);
        // The whole window the first time, then the line of words alone.
        drawWordsOnBlack(window_, text_, !drawn_);
        GdiFlush();
        drawn_ = true;
    }

    HWND window_;
    char text_[96] = "";
    bool drawn_ = false;
    int percent_ = -1;
};

// Dispatches what has come for the program meanwhile; false once the window
// is to close (input on it or on a cover posted its WM_CLOSE) or is gone.
// The window's own paint is the progress screen's, since no show is loaded.
bool dispatchWhileWorking(HWND window, ProgressScreen& screen) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (message.hwnd == window && message.message == WM_CLOSE)
            return false;
        if (message.hwnd == window && message.message == WM_PAINT) {
            ValidateRect(window, nullptr);
            screen.repaint();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return IsWindow(window) != FALSE;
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

    // The tool's standard output and error come through one pipe: its lines
    // of progress, its show's path, and why it failed.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reading = nullptr, writing = nullptr;
    if (!CreatePipe(&reading, &writing, &inherited, 0))
        return refuse(window, "vellumine-show.exe could not be started to make a show of " + folder + ".");
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    std::string command = "\"" + tool + "\" folder \"" + folder + "\" \"" + cache + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writing;
    startup.hStdError = writing;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writing);
    if (!started) {
        CloseHandle(reading);
        return refuse(window, "vellumine-show.exe could not be started to make a show of " + folder + ".");
    }
    CloseHandle(process.hThread);

    ProgressScreen screen(window);
    std::string pending, show, said;
    bool open = true;
    auto take = [&](const std::string& line) {
        std::size_t done = 0, total = 0;
        if (std::sscanf(line.c_str(), "progress %zu %zu", &done, &total) == 2)
            screen.show(done, total);
        else if (line.rfind("show ", 0) == 0)
            show = line.substr(5);
        else if (!line.empty())
            said = line;  // the last words: why it failed, when it did
    };
    for (bool ended = false; !ended;) {
        ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        DWORD waiting = 0;
        while (PeekNamedPipe(reading, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
            char bytes[4096];
            DWORD got = 0;
            if (!ReadFile(reading, bytes, std::min<DWORD>(waiting, sizeof bytes), &got, nullptr) || got == 0)
                break;
            pending.append(bytes, got);
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                take(line);
                pending.erase(0, end + 1);
            }
            waiting = 0;
        }
        if (!dispatchWhileWorking(window, screen)) {
            open = false;
            break;
        }
        if (!ended)
            MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 50, QS_ALLINPUT);
    }
    take(pending);
    CloseHandle(reading);
    screen.clear();
    if (!open) {
        // Without its reader the tool stops at its next line and takes away
        // what it had begun; the program ends once it has.
        WaitForSingleObject(process.hProcess, 15000);
        CloseHandle(process.hProcess);
        return false;
    }
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (status != 0 || show.empty())
        return refuse(window, "No show could be made of the folder " + folder +
                                  (said.empty() ? std::string(".") : ":\n\n" + said));
    if (show.size() + 1 > size)
        return refuse(window, "The show made of " + folder + " is at a path too long: " + show);
    std::memcpy(path, show.c_str(), show.size() + 1);
    return true;
}
