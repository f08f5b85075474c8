// Where the full-screen saver's windows go when the computer has several
// monitors: the show's window keeps the screen's size on the primary monitor,
// and every part of the desktop it leaves uncovered gets a black window of
// its own. Plain rectangles only, so that it is tested on any system.
#pragma once

#include <vector>

#include "platform/monitorlayout.h"

// The black windows for the monitors (as the system lists them, in its
// order) around the show's window: one for each monitor that the show's
// window does not wholly cover, in the monitors' order, a monitor listed
// twice (mirrored) once, empty monitors none.
std::vector<ScreenArea> monitorCovers(const std::vector<ScreenArea>& monitors, const ScreenArea& show);
