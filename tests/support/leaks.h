// The one leak check of the GDI's objects and timers for every test: what
// differs between two counts, palettes included.
#pragma once

#include <string>

#include "platform/linux/host/host.h"

// "" when the counts agree, else each count that differs with both values
// ("palettes 3, now 4"), so that a failed EXPECT_EQ(..., "") says what leaked.
std::string gdiCountChanges(const GdiObjectCounts& before, const GdiObjectCounts& after);

// The same against the counts now.
std::string gdiCountChangesSince(const GdiObjectCounts& before);
