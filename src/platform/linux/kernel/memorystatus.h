// The machine's memory as Windows reports it to a program: GlobalMemoryStatusEx.
#pragma once

#include <cstdint>

#include "platform/linux/types.h"

extern "C" {

using DWORDLONG = std::uint64_t;

// Sizes in bytes. Physical memory is the machine's, or the control group's
// limit where one is set lower; virtual memory is the address space this
// process may use (its RLIMIT_AS, else the whole user address space) and what
// of it is not mapped yet. dwLength must be sizeof(MEMORYSTATUSEX).
struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // per cent of physical memory in use
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;  // always 0
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

}  // extern "C"
