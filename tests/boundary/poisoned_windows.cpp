// A core file including the Windows header itself instead of platform/winapi.h: must not compile.
#include <windows.h>
