// GetTickCount and the clock the timers run on: the monotonic clock, or the
// headless display's virtual one.
#include "platform/linux/kernel/clock.h"

#include <time.h>

#include "platform/linux/kernel/kernel.h"

namespace platform {

namespace {

// Both variables are plain statics without a lock, and virtualNow counts whole milliseconds.
bool virtualClock = false;
std::uint64_t virtualNow = 0;

// Fractions of a microsecond are cut off: 2 s and 3,999 ns read as 2,000,003.
std::uint64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

std::uint64_t monotonicMs() {
    return monotonicUs() / 1000u;
}

}  // namespace

std::uint64_t clockNow() {
    return virtualClock ? virtualNow : monotonicMs();
}

std::uint64_t clockNowUs() {
    return virtualClock ? virtualNow * 1000u : monotonicUs();
}

bool usingVirtualClock() {
    return virtualClock;
}

void startVirtualClock(std::uint64_t start) {
    virtualClock = true;
    virtualNow = start;
}

// This only stores the time. Until startVirtualClock has been called, clockNow keeps reading the
// monotonic clock.
void setVirtualClock(std::uint64_t now) {
    virtualNow = now;
}

}  // namespace platform

DWORD WINAPI GetTickCount() {
    // The cast keeps the low 32 bits, so the count wraps to 0 after 4,294,967,296 ms, about 49.7
    // days.
    return static_cast<DWORD>(platform::clockNow());
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<LONGLONG>(platform::clockNowUs());
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    // Must match the microseconds that clockNowUs hands to QueryPerformanceCounter.
    frequency->QuadPart = 1000000;
    return TRUE;
}
