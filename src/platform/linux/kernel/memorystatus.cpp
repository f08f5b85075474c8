// GlobalMemoryStatusEx from /proc/meminfo, the control group's memory.max
// (cgroup v2), RLIMIT_AS and the process's own mappings.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/winapi.h"

namespace {

// The user half of a 64-bit address space (47 bits), as the kernel gives it.
constexpr DWORDLONG userAddressSpace = (DWORDLONG{1} << 47) - 4096;

struct MemoryInfo {
    DWORDLONG total = 0, available = 0, swapTotal = 0, swapFree = 0;
};

// Fields whose lines are absent stay 0, and so does the whole result when the file cannot be
// opened; the caller takes a zero total as failure.
MemoryInfo readMemoryInfo() {
    MemoryInfo info;
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    DWORDLONG kilobytes = 0;
    std::string unit;
    // The number is read as kilobytes and getline discards the rest of the line, so the next name
    // starts cleanly. A line without a number in second place ends the loop.
    while (meminfo >> name >> kilobytes) {
        std::getline(meminfo, unit);
        const DWORDLONG bytes = kilobytes * 1024;
        if (name == "MemTotal:")
            info.total = bytes;
        else if (name == "MemAvailable:")
            info.available = bytes;
        else if (name == "SwapTotal:")
            info.swapTotal = bytes;
        else if (name == "SwapFree:")
            info.swapFree = bytes;
    }
    return info;
}

// The memory.max of the process's cgroup v2 group and of the groups above it,
// the lowest of them; 0 when none is set.
DWORDLONG controlGroupLimit() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::string group;
    while (std::getline(membership, line)) {
        // Only the v2 entry starts with "0::"; what follows is the group's path, so "0::/a/b"
        // gives "/a/b".
        if (line.rfind("0::", 0) == 0)
            group = line.substr(3);
    }
    if (group.empty())
        return 0;
    DWORDLONG lowest = 0;
    // A limit on a parent binds its children too, so the walk goes upwards: "/a/b", then "/a",
    // then the empty path, which is the mount's root. A level without a readable memory.max sets
    // no limit.
    for (;;) {
        std::ifstream limit("/sys/fs/cgroup" + group + "/memory.max");
        std::string text;
        if (limit >> text && text != "max") {
            const DWORDLONG bytes = std::strtoull(text.c_str(), nullptr, 10);
            if (bytes != 0)
                lowest = lowest == 0 ? bytes : std::min(lowest, bytes);
        }
        if (group.empty() || group == "/")
            break;
        group.erase(group.rfind('/'));
    }
    return lowest;
}

// The first field of statm is the process's total mapped size in pages; a failed read counts as 0.
DWORDLONG mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    DWORDLONG pages = 0;
    statm >> pages;
    return pages * static_cast<DWORDLONG>(sysconf(_SC_PAGESIZE));
}

}  // namespace

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX))
        return FALSE;
    const MemoryInfo info = readMemoryInfo();
    // The total divides below, so it must not be 0.
    if (info.total == 0)
        return FALSE;
    DWORDLONG total = info.total;
    DWORDLONG available = info.available;
    if (const DWORDLONG limit = controlGroupLimit(); limit != 0 && limit < total) {
        total = limit;
        available = std::min(available, limit);
    }
    rlimit space{};
    DWORDLONG totalVirtual = userAddressSpace;
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        totalVirtual = std::min<DWORDLONG>(totalVirtual, space.rlim_cur);
    const DWORDLONG mapped = mappedBytes();

    // With 6 GiB available of 8, 75 per cent is free and the load is 25. The cap at 100 keeps the
    // unsigned subtraction from wrapping.
    status->dwMemoryLoad = static_cast<DWORD>(100 - std::min<DWORDLONG>(100, available * 100 / total));
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    status->ullTotalPageFile = total + info.swapTotal;
    status->ullAvailPageFile = available + info.swapFree;
    status->ullTotalVirtual = totalVirtual;
    // Unsigned as well: more mapped than the limit gives 0, not a huge number.
    status->ullAvailVirtual = totalVirtual > mapped ? totalVirtual - mapped : 0;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}
