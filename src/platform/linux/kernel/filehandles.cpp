// WriteFile, SetEndOfFile and GetFileInformationByHandle on POSIX descriptors.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/winapi.h"

namespace {

// 100-nanosecond steps from 1601 to 1970.
constexpr std::uint64_t unixEpochInFileTime = 116444736000000000ull;

// Times before 1970 work as well: a tv_sec of -1 wraps in the unsigned product, and the sum wraps
// back to 10,000,000 steps below the epoch constant.
FILETIME fileTime(const timespec& time) {
    const std::uint64_t steps = unixEpochInFileTime + static_cast<std::uint64_t>(time.tv_sec) * 10000000ull +
                                static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

}  // namespace

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
    // Cleared before the checks, so that a refused call also reports 0 bytes.
    if (bytesWritten)
        *bytesWritten = 0;
    const int descriptor = descriptorFromHandle(file);
    if (descriptor < 0 || overlapped || (!buffer && bytesToWrite > 0))
        return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    DWORD done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. With
    // bytesToWrite 0 it never runs and the call succeeds.
    while (done < bytesToWrite) {
        const ssize_t written = write(descriptor, bytes + done, bytesToWrite - done);
        // A signal arrived before anything was written; the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero ends the loop as an error does, since retrying without progress might never finish.
        if (written <= 0)
            break;
        done += static_cast<DWORD>(written);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return done == bytesToWrite ? TRUE : FALSE;
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
    const int descriptor = descriptorFromHandle(file);
    if (descriptor < 0)
        return FALSE;
    // A seek by 0 reads the position without moving it. On a pipe it gives -1, and the call
    // returns FALSE. A position beyond the end makes ftruncate lengthen the file.
    const off_t position = lseek(descriptor, 0, SEEK_CUR);
    return position >= 0 && ftruncate(descriptor, position) == 0 ? TRUE : FALSE;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    struct stat status {};
    const int descriptor = descriptorFromHandle(file);
    // On failure, *information is left as it was.
    if (descriptor < 0 || !information || fstat(descriptor, &status) != 0)
        return FALSE;
    const auto device = static_cast<std::uint64_t>(status.st_dev);
    const auto index = static_cast<std::uint64_t>(status.st_ino);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    *information = {};
    information->dwFileAttributes =
        S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    information->ftCreationTime = fileTime(status.st_ctim);
    information->ftLastAccessTime = fileTime(status.st_atim);
    information->ftLastWriteTime = fileTime(status.st_mtim);
    // Both halves of the device number are folded into 32 bits: 0x100000802 becomes 0x803.
    information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    // A size of 5,368,709,120 bytes is split into high 1 and low 1,073,741,824.
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size);
    information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    // The inode number is split the same way, so comparing two files needs both halves along with
    // the volume number.
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index);
    return TRUE;
}
