// Temporary files the Windows way, on POSIX: GetTempPathA, GetTempFileNameA
// with its numbered placeholder, DeleteFileA, and files made by handle; and
// the record of the temporary files made, for the clean-up a signal does.
#include "platform/linux/kernel/tempfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>

#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/trace.h"
#include "platform/winapi.h"

namespace platform {

namespace {

// The record lives in blocks that are never freed, linked by atomic pointers,
// so that a handler can walk it while the process adds to it. A slot's path
// is written before its state says what it holds, and the state is cleared
// before the slot is used again.
enum SlotState : int { freeSlot, fileSlot, directorySlot };

struct Slot {
    std::atomic<int> state{freeSlot};
    char path[MAX_PATH];
};

struct Block {
    Slot slots[64];
    std::atomic<Block*> next{nullptr};
};

Block firstBlock;
std::mutex recordLock;
// The placeholder deleted last: the settings dialog removes it before it
// creates the file beside it, which still belongs to the record.
std::string lastDeletedPlaceholder;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Block*>::is_always_lock_free,
              "read from a signal handler");

template <typename Visit>
void forEachSlot(Visit visit) {
    for (Block* block = &firstBlock; block; block = block->next.load(std::memory_order_acquire)) {
        for (Slot& slot : block->slots) {
            if (visit(slot))
                return;
        }
    }
}

void remember(const std::string& path, int state) {
    if (path.size() >= MAX_PATH)
        return;
    const std::lock_guard<std::mutex> lock(recordLock);
    Slot* chosen = nullptr;
    forEachSlot([&](Slot& slot) {
        if (slot.state.load(std::memory_order_relaxed) != freeSlot)
            return false;
        chosen = &slot;
        return true;
    });
    if (!chosen) {
        Block* last = &firstBlock;
        while (Block* next = last->next.load(std::memory_order_relaxed))
            last = next;
        auto* block = new (std::nothrow) Block;
        if (!block)
            return;
        chosen = &block->slots[0];
        std::memcpy(chosen->path, path.c_str(), path.size() + 1);
        chosen->state.store(state, std::memory_order_release);
        last->next.store(block, std::memory_order_release);
        return;
    }
    std::memcpy(chosen->path, path.c_str(), path.size() + 1);
    chosen->state.store(state, std::memory_order_release);
}

// Returns whether path was remembered.
bool forget(const char* path) {
    const std::lock_guard<std::mutex> lock(recordLock);
    bool found = false;
    forEachSlot([&](Slot& slot) {
        if (slot.state.load(std::memory_order_relaxed) == freeSlot || std::strcmp(slot.path, path) != 0)
            return false;
        slot.state.store(freeSlot, std::memory_order_release);
        found = true;
        return true;
    });
    return found;
}

bool isPlaceholderName(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".TMP") == 0;
}

// Whether path is a placeholder's name with an extension: one that is still
// there, or the one deleted last.
bool besidePlaceholder(const std::string& path) {
    auto extends = [&](const char* stem) {
        const std::size_t length = std::strlen(stem);
        return length > 0 && path.size() > length && path.compare(0, length, stem) == 0 &&
               path.find('/', length) == std::string::npos;
    };
    const std::lock_guard<std::mutex> lock(recordLock);
    if (extends(lastDeletedPlaceholder.c_str()))
        return true;
    bool found = false;
    forEachSlot([&](Slot& slot) {
        found = slot.state.load(std::memory_order_relaxed) == fileSlot && isPlaceholderName(slot.path) &&
                extends(slot.path);
        return found;
    });
    return found;
}

}  // namespace

void rememberTemporaryPath(const char* path, bool directory) {
    if (path && *path)
        remember(path, directory ? directorySlot : fileSlot);
}

void forgetTemporaryPath(const char* path) {
    if (path)
        forget(path);
}

void removeTemporaryFilesNow() {
    // The files first, then the directories, again while any goes: one inside
    // another may come later in the record.
    bool removedAny = true;
    for (int pass = 0; removedAny; ++pass) {
        removedAny = false;
        for (Block* block = &firstBlock; block; block = block->next.load(std::memory_order_acquire)) {
            for (Slot& slot : block->slots) {
                const int state = slot.state.load(std::memory_order_acquire);
                if (pass == 0 && state == fileSlot)
                    unlink(slot.path);
                else if (pass > 0 && state == directorySlot && rmdir(slot.path) == 0)
                    removedAny = true;
            }
        }
        removedAny = removedAny || pass == 0;
    }
}

}  // namespace platform

namespace platform {

const char* tmpdirRefusal() {
    const char* directory = std::getenv("TMPDIR");
    if (!directory || !*directory)
        return "";
    const std::size_t length = std::strlen(directory);
    if (length + (directory[length - 1] == '/' ? 0 : 1) > longestTempPath)
        return "is longer than 239 characters";
    struct stat info {};
    if (stat(directory, &info) != 0)
        return "does not exist";
    if (!S_ISDIR(info.st_mode))
        return "is not a folder";
    return "";
}

}  // namespace platform

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const char* directory = std::getenv("TMPDIR");
    if (!directory || !*directory || *platform::tmpdirRefusal())
        directory = "/tmp";
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return 0;
    if (path.size() + 1 > bufferLength)
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

UINT WINAPI GetTempFileNameA(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    std::string base = directory && *directory ? directory : ".";
    if (base.back() != '/')
        base += '/';
    std::string stem = std::string(prefix ? prefix : "").substr(0, 3);

    auto nameFor = [&](unsigned number) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
        return base + stem + hex + ".TMP";
    };

    if (unique != 0) {
        std::string name = nameFor(unique);
        if (name.size() >= MAX_PATH)
            return 0;
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique & 0xFFFFu;
    }

    static std::minstd_rand generator{static_cast<unsigned>(getpid()) ^
                                      static_cast<unsigned>(std::time(nullptr))};
    unsigned start = generator() % 0xFFFFu + 1;
    for (unsigned attempt = 0; attempt < 0xFFFFu; ++attempt) {
        unsigned number = (start + attempt - 1) % 0xFFFFu + 1;
        std::string name = nameFor(number);
        if (name.size() >= MAX_PATH)
            return 0;
        struct stat existing {};
        if (lstat(name.c_str(), &existing) == 0)
            continue;
        const platform::ClosingSignalsHeld held;
        // Traced before the file is made, so that a process killed in between
        // still names every file it may have left.
        std::string fields = "\"path\":";
        traceEvent("GetTempFileNameA", fields.append(jsonString(name)));
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            platform::rememberTemporaryPath(name.c_str(), false);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
    const bool deleted = path && unlink(path) == 0;
    if (path && platform::forget(path) && platform::isPlaceholderName(path)) {
        const std::lock_guard<std::mutex> lock(platform::recordLock);
        platform::lastDeletedPlaceholder = path;
    }
    if (path) {
        std::string fields = "\"path\":";
        traceEvent("DeleteFileA",
                   fields.append(jsonString(path)).append(deleted ? ",\"ok\":true" : ",\"ok\":false"));
    }
    return deleted ? TRUE : FALSE;
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flagsAndAttributes, HANDLE) {
    bool reading = access & GENERIC_READ;
    bool writing = access & GENERIC_WRITE;
    // As on Windows, opening never waits: a FIFO without its other end fails.
    int flags = O_CLOEXEC | O_NONBLOCK | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT)
        flags |= O_NOFOLLOW;
    switch (disposition) {
        case CREATE_NEW:
            // O_EXCL with O_CREAT fails on any existing name, a dangling link too.
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            return INVALID_HANDLE_VALUE;
    }
    const platform::ClosingSignalsHeld held;
    // The files the core makes are copies of the user's media: for the user
    // alone, as a file in one's own temporary folder is on Windows.
    int fd = fileName ? open(fileName, flags, 0600) : -1;
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (disposition == CREATE_NEW && platform::besidePlaceholder(fileName))
        platform::rememberTemporaryPath(fileName, false);
    return handleFromDescriptor(fd);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    const int fd = descriptorFromHandle(handle);
    return fd >= 0 && close(fd) == 0 ? TRUE : FALSE;
}
