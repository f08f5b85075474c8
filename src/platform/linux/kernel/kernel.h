// Kernel services the core calls: clock, temporary files, the Windows
// directory, the command line, global memory, the string table and the
// profile (INI) functions.
#pragma once

#include <cstdint>

#include "platform/linux/types.h"

// C linkage, as on Windows: the names can be wrapped and looked up as they are.
extern "C" {

#define MAX_PATH 260

// The 32-bit millisecond tick counter; wraps after about 49.7 days.
DWORD WINAPI GetTickCount();
// The performance counter: the same clock as GetTickCount's, in microseconds.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// The temporary directory with a trailing '/': $TMPDIR, else (also when that is
// missing, not a folder or too long for the names made in it, see
// platform::longestTempPath) /tmp. Returns the
// length written, 0 on failure (too small a buffer, or no usable directory).
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
// With unique 0: makes "<dir>/<prefix up to 3 chars><1-4 hex digits>.TMP",
// created exclusively (mode 0600), and returns its number; 0 on failure.
UINT WINAPI GetTempFileNameA(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR tempFileName);
BOOL WINAPI DeleteFileA(LPCSTR path);

// Files by handle, as far as the core makes them. CreateFileA opens or creates
// the file (CREATE_NEW fails when the name exists, a link included; new files
// get mode 0600, for their owner alone) and returns INVALID_HANDLE_VALUE on failure;
// CloseHandle closes a handle that CreateFileA returned.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI CloseHandle(HANDLE handle);

// The first folder along the show's search path that holds the show
// file, else the user's folder: $VELLUMINE_WINDIR, else $XDG_DATA_HOME/vellumine,
// else ~/.local/share/vellumine. The settings file is always in the user's folder.
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
// The program's own path and its arguments as one line. The path is written
// with backslashes, as Windows writes it, so that a "/p" or "/P" in the line can
// only come from the arguments: on Linux, directories such as /home/pat or
// /opt/pkg would otherwise read as the preview switch. Arguments with blanks
// are quoted. The line stays valid for the life of the process.
LPSTR WINAPI GetCommandLineA();

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HGLOBAL WINAPI GlobalAlloc(UINT flags, std::size_t bytes);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);

// Reads the program's string table (src/resources); returns the length copied.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);

// A bare file name is looked up in the Windows directory, as Windows does.
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                                      LPCSTR fileName);
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

}  // extern "C"
