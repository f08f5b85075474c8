// Poisoned for the portable core: only src/platform/winapi.h may include it.
#if defined(VELLUMINE_PLATFORM_INCLUDE)
#include_next <windows.h>
#else
#error "<windows.h> may only be included through platform/winapi.h"
#endif
