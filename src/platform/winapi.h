// The one switch between the portable core and the system: on Windows the real
// Windows headers, on Linux our own implementation of the same names.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#define VELLUMINE_PLATFORM_INCLUDE 1
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dwmapi.h>
#include <mmsystem.h>
#include <vfw.h>
#undef VELLUMINE_PLATFORM_INCLUDE
#else
#include "platform/linux/types.h"
#include "platform/linux/kernel/kernel.h"
#include "platform/linux/kernel/filehandles.h"
#include "platform/linux/kernel/memorystatus.h"
#include "platform/linux/user/user.h"
#include "platform/linux/user/dwmapi.h"
#include "platform/linux/gdi/gdi.h"
#include "platform/linux/mm/mmsystem.h"
#include "platform/linux/vfw/vfw.h"
#endif

// The character that joins a directory and a file name in a path.
#if defined(_WIN32)
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// A show that cannot play (the load gave no slide). reason is a few words that
// follow the show's path ("is empty"), or "" when the loader gave none. On
// Windows nothing is added to what the loader showed; on Linux the framework
// says on standard error why nothing plays and ends with a non-zero code,
// once per window: the loader says a show it cannot open before its box.
#if defined(_WIN32)
inline void reportNothingToPlay(const char*, const char*) {}
#else
void reportNothingToPlay(const char* showPath, const char* reason);
#endif

// The show the user chose in place of the one in the Windows directory: on
// Linux the one the command line names, else, on both sides, the settings
// file's value of key in section (a show file or a folder). Copies it into
// path (size bytes) and returns true; false, path untouched, when there is
// none or it does not fit.
#if defined(_WIN32)
inline bool chosenShow(const char* settingsFile, const char* section, const char* key, char* path,
                       std::size_t size) {
    char value[MAX_PATH] = "";
    const DWORD length = GetPrivateProfileStringA(section, key, "", value, sizeof value, settingsFile);
    if (length == 0 || length + 1 > size)
        return false;
    CopyMemory(path, value, length + 1);
    return true;
}
#else
bool chosenShow(const char* settingsFile, const char* section, const char* key, char* path, std::size_t size);
#endif

// When path names a folder, puts into path the show made from it: on Linux
// one kept in the user's cache, brought up to date with the folder, the work
// shown on window while it runs. Returns false when there is nothing to play
// (said) or input on window ended the work; true with path as it was when it
// names no folder. On Windows vellumine-show.exe packs the folder into
// %LOCALAPPDATA%\Vellumine\ (windows/folderpack.cpp).
bool showFromFolder(HWND window, char* path, std::size_t size);

// Asks the user for a show file or a folder of photos in a window of the
// system's (GTK's file chooser on Linux; the folder dialog, which shows the
// files too, on Windows), owned by owner and starting at current ("" for
// none). Copies the choice into path (size bytes) and returns true; false,
// path untouched, when the user cancelled or the choice does not fit.
bool askForShow(HWND owner, const char* current, char* path, std::size_t size);

// Where a packed DIB's pixels start: after its header, its colour table
// (biClrUsed entries, or the depth's full table when that is 0) and, for a
// BI_BITFIELDS header of the basic size, its three colour masks.
inline const void* packedDibBits(const BITMAPINFOHEADER* header) {
    DWORD colours = header->biClrUsed;
    if (colours == 0 && header->biBitCount <= 8)
        colours = 1u << header->biBitCount;
    std::size_t offset = header->biSize + colours * sizeof(RGBQUAD);
    if (header->biCompression == BI_BITFIELDS && header->biSize == sizeof(BITMAPINFOHEADER))
        offset += 12;
    return reinterpret_cast<const unsigned char*>(header) + offset;
}

// The three callbacks a screen saver supplies to the framework, and the one it
// calls back. Declared here for both sides, as the Windows SDK's scrnsave.h does.
LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI RegisterDialogClasses(HANDLE instance);
LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The framework's instance handle, for LoadStringA and the dialog resource.
extern HINSTANCE hMainInstance;
