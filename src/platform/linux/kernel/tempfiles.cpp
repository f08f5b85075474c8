// Temporary files the Windows way, on POSIX: GetTempPathA, GetTempFileNameA
// with its numbered placeholder, DeleteFileA, and files made by handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "platform/linux/kernel/trace.h"
#include "platform/winapi.h"

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const char* directory = std::getenv("TMPDIR");
    if (!directory || !*directory)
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
        // Traced before the file is made, so that a process killed in between
        // still names every file it may have left.
        std::string fields = "\"path\":";
        traceEvent("GetTempFileNameA", fields.append(jsonString(name)));
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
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
    int fd = fileName ? open(fileName, flags, 0666) : -1;
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return handleFromDescriptor(fd);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    const int fd = descriptorFromHandle(handle);
    return fd >= 0 && close(fd) == 0 ? TRUE : FALSE;
}
