// The one switch between the portable core and the system: on Windows the real
// Windows headers, on Linux our own implementation of the same names.
#pragma once

#if defined(_WIN32)
#define VELLUMINE_PLATFORM_INCLUDE 1
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <vfw.h>
#undef VELLUMINE_PLATFORM_INCLUDE
#else
#include "platform/linux/types.h"
#include "platform/linux/kernel.h"
#include "platform/linux/filehandles.h"
#include "platform/linux/memorystatus.h"
#include "platform/linux/user.h"
#include "platform/linux/gdi.h"
#include "platform/linux/mmsystem.h"
#include "platform/linux/vfw.h"
#endif

// The character that joins a directory and a file name in a path.
#if defined(_WIN32)
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// The three callbacks a screen saver supplies to the framework, and the one it
// calls back. Declared here for both sides, as the Windows SDK's scrnsave.h does.
LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI RegisterDialogClasses(HANDLE instance);
LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The framework's instance handle, for LoadStringA and the dialog resource.
extern HINSTANCE hMainInstance;
