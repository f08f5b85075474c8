// The files vellumine-show.exe writes (toolfiles.h, as the Linux tool has
// them): an output looked at before anything replaces it, a file written
// under a name of its own and renamed into place only when whole, and the
// folders a run made, removed again when it fails. A file being written is
// removed when Ctrl+C, Ctrl+Break or closing the console ends the tool.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/linux/host/toolfiles.h"

namespace fs = std::filesystem;

namespace {

std::string systemMessage(DWORD code) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        text[--length] = 0;
    return length ? text : "error " + std::to_string(code);
}

// The files being written, for the console's closing events. The handler
// runs on a thread of its own; the files are opened with FILE_SHARE_DELETE,
// so that deleting one there marks it, and it goes when the process ends.
constexpr int maxGuarded = 16;
std::mutex guardedLock;
std::string guardedPaths[maxGuarded];

BOOL WINAPI removeOnClose(DWORD) {
    std::lock_guard<std::mutex> hold(guardedLock);
    for (const std::string& path : guardedPaths)
        if (!path.empty())
            DeleteFileA(path.c_str());
    return FALSE;  // the system's handler ends the process
}

int guard(const std::string& path) {
    static const bool installed = SetConsoleCtrlHandler(removeOnClose, TRUE) != 0;
    (void)installed;
    std::lock_guard<std::mutex> hold(guardedLock);
    for (int slot = 0; slot < maxGuarded; ++slot) {
        if (guardedPaths[slot].empty()) {
            guardedPaths[slot] = path;
            return slot;
        }
    }
    return -1;
}

void unguard(int slot) {
    if (slot < 0)
        return;
    std::lock_guard<std::mutex> hold(guardedLock);
    guardedPaths[slot].clear();
}

}  // namespace

bool standardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

OutputTarget resolveOutputTarget(const std::string& path) {
    OutputTarget target;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        target.path = path;
        return target;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        target.refusal = "is a folder";
        return target;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        target.refusal = "is a link or another reparse point, which is not followed";
        return target;
    }
    target.path = path;
    target.exists = true;
    return target;
}

GuardedFile::~GuardedFile() {
    if (stream_)
        std::fclose(stream_);
    if (!path_.empty())
        DeleteFileA(path_.c_str());
    unguard(slot_);
}

bool GuardedFile::create(const std::string& stem, const std::string& suffix, std::string& error) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters - 1)];
        name += suffix;
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            error = name + ": " + systemMessage(code);
            return false;
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
        std::FILE* stream = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
        if (!stream) {
            if (descriptor < 0)
                CloseHandle(file);
            else
                _close(descriptor);
            DeleteFileA(name.c_str());
            error = name + ": cannot be opened for writing";
            return false;
        }
        path_ = name;
        stream_ = stream;
        slot_ = guard(name);
        if (slot_ < 0) {
            error = name + ": more files at once than can be guarded";
            return false;  // the destructor removes it
        }
        return true;
    }
    error = stem + "...: no free name";
    return false;
}

bool GuardedFile::close(std::string& error) {
    if (!stream_)
        return true;
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        error = "writing " + path_ + " failed (is the disk full?)";
        return false;
    }
    return true;
}

bool GuardedFile::publish(const std::string& finalPath, ExistingEntry existing, std::string& error) {
    if (!close(error))
        return false;
    const DWORD flags = existing == ExistingEntry::replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExA(path_.c_str(), finalPath.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot put " + finalPath + " in place: " + systemMessage(GetLastError());
        return false;
    }
    path_.clear();
    unguard(slot_);
    slot_ = -1;
    return true;
}

GuardedFolders::~GuardedFolders() {
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        RemoveDirectoryA(folder->c_str());  // only while empty
}

bool GuardedFolders::make(const std::string& path, std::string& error) {
    std::vector<fs::path> missing;
    std::error_code ignored;
    for (fs::path folder = fs::path(path); !folder.empty() && !fs::exists(folder, ignored);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (!CreateDirectoryA(folder->string().c_str(), nullptr)) {
            error = folder->string() + ": " + systemMessage(GetLastError());
            return false;
        }
        made_.push_back(folder->string());
    }
    std::error_code notFolder;
    if (!fs::is_directory(path, notFolder)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

void GuardedFolders::keep() {
    made_.clear();
}
