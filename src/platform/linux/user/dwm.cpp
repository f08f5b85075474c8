// The composition's timing from the display driver's blanks (dwmapi.h).
#include "platform/linux/user/dwmapi.h"

#include <strings.h>

#include <cstring>

#include "platform/linux/display/display.h"

namespace {

// Both entry points rely on this test, so they agree on whether composition is on. The checks run
// left to right: no call goes through a null driver or entry, and a zero period counts as no
// timing because the rate is divided by it.
bool blankTiming(std::uint64_t& latestUs, std::uint64_t& periodUs) {
    const platform::ActiveDisplay display = platform::currentDisplay();
    return display.driver && display.driver->blankTiming &&
           display.driver->blankTiming(display.context, latestUs, periodUs) && periodUs > 0;
}

}  // namespace

HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
    if (!enabled)
        return E_INVALIDARG;
    std::uint64_t latest = 0, period = 0;
    *enabled = blankTiming(latest, period) ? TRUE : FALSE;
    // Having no blanks is an answer, not a failure: the call succeeds with FALSE.
    return S_OK;
}

HRESULT WINAPI DwmGetCompositionTimingInfo(HWND window, DWM_TIMING_INFO* info) {
    // The caller sets cbSize beforehand; on any error the record stays untouched.
    if (window || !info || info->cbSize != sizeof(DWM_TIMING_INFO))
        return E_INVALIDARG;
    std::uint64_t latest = 0, period = 0;
    if (!blankTiming(latest, period))
        return DWM_E_COMPOSITIONDISABLED;
    // The performance counter counts microseconds (kernel.h).
    const UINT rate = static_cast<UINT>((1000000u + period / 2) / period);
    // The rate is rounded to whole hertz: a period of 16667 gives 1008333 / 16667 = 60, where
    // plain division would give 59.
    info->rateRefresh = info->rateCompose = {rate, 1};
    info->qpcRefreshPeriod = period;
    info->qpcVBlank = latest;
    return S_OK;
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    // Only its address matters, as a non-null handle; nothing is loaded.
    static char module;
    return name && strcasecmp(name, "dwmapi.dll") == 0 ? reinterpret_cast<HMODULE>(&module) : nullptr;
}

// Any non-null module is accepted, and names must match in case, unlike the library's.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name)
        return nullptr;
    if (std::strcmp(name, "DwmIsCompositionEnabled") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(DwmIsCompositionEnabled));
    if (std::strcmp(name, "DwmGetCompositionTimingInfo") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(DwmGetCompositionTimingInfo));
    return nullptr;
}
