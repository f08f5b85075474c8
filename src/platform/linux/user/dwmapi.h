// The desktop composition's timing on the Linux side: where the display
// driver learns its display's vertical blanks (display.h), composition is
// "enabled" and the timing is that of the blanks; elsewhere (the headless
// display, a host's window) it is not, and the clock paces the frames. As on
// Windows, where dwmapi.dll is not on every system, the functions are found
// by LoadLibraryA("dwmapi.dll") and GetProcAddress, which know no other
// library.
#pragma once

#include "platform/linux/types.h"

extern "C" {

#define DWM_E_COMPOSITIONDISABLED static_cast<HRESULT>(0x80263001u)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#ifndef S_OK
#define S_OK static_cast<HRESULT>(0)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

using QPC_TIME = ULONGLONG;

struct UNSIGNED_RATIO {
    UINT uiNumerator;
    UINT uiDenominator;
};

// The fields read here; cbSize must be this record's size.
struct DWM_TIMING_INFO {
    UINT cbSize;
    UNSIGNED_RATIO rateRefresh;
    QPC_TIME qpcRefreshPeriod;
    UNSIGNED_RATIO rateCompose;
    QPC_TIME qpcVBlank;
};

HMODULE WINAPI LoadLibraryA(LPCSTR name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);

HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled);
// window must be null. The refresh period and a blank's time (the latest
// one told of) in the performance counter's units.
HRESULT WINAPI DwmGetCompositionTimingInfo(HWND window, DWM_TIMING_INFO* info);

}  // extern "C"
