// Files by handle beyond opening and closing them (kernel.h): writing,
// emptying, and the identity of the file behind a handle, which tells whether
// a name still names the file that was created under it.
#pragma once

#include <cstdint>

#include "platform/linux/types.h"

extern "C" {

// A CreateFileA flag: the last component of the name is never followed when it
// is a symbolic link (the open fails instead, as on Linux with O_NOFOLLOW).
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using LPDWORD = DWORD*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The volume and the index together name one file while it exists; times are
// 100-nanosecond steps since 1601, as on Windows.
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;

// Writes all bytesToWrite bytes at the handle's position, or fails: FALSE with
// *bytesWritten set to what was written before the failure (a full disk, a
// file size limit). overlapped must be null.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
// Cuts the file at the handle's position.
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

}  // extern "C"

// Handle values are the descriptor plus one, so that none is null.
inline HANDLE handleFromDescriptor(int descriptor) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor) + 1);
}
// -1 for INVALID_HANDLE_VALUE and values no descriptor gives.
inline int descriptorFromHandle(HANDLE handle) {
    const std::intptr_t descriptor = reinterpret_cast<std::intptr_t>(handle) - 1;
    return descriptor >= 0 && descriptor <= INT32_MAX ? static_cast<int>(descriptor) : -1;
}
