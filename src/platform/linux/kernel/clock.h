// The clock behind GetTickCount (clock.cpp): the monotonic clock, or on the
// headless display a virtual one that only its driver moves.
#pragma once

#include <cstdint>

namespace platform {

std::uint64_t clockNow();
// The same clock in microseconds (the virtual one moves by whole milliseconds).
std::uint64_t clockNowUs();
bool usingVirtualClock();
// From now on the clock is virtual and reads start until it is moved.
void startVirtualClock(std::uint64_t start);
void setVirtualClock(std::uint64_t now);

}  // namespace platform
