// Several shows at once over one loaded show, one per window: every monitor
// of the Monitors setting's "each" plays on its own. Each player keeps its
// own PlaybackState (and its own open videos), which is put into
// playbackState (and the video table) around every call into the sequencer,
// so that the sequencer, the surface, the motion paths and the
// transitions run exactly as for the one show; one timer of this module's
// drives every player in turn. Only the player started with sound plays
// sounds and music, so the show is heard once.
//
// Window thread only. The slides and the headers belong to the caller and
// must outlive the players.
#pragma once

#include <cstdint>

#include "platform/winapi.h"
#include "show/showfile.h"

// Starts a player on window as startSlide starts the one show (startIndex:
// its first slide); false when its slide could not start (no timer).
bool startPlayer(SlideRecord* slides, HWND window, std::int32_t areaWidth, std::int32_t areaHeight,
                 double displayScale, std::int32_t periodMs, std::int32_t startIndex, ShowHeader* header,
                 bool withSound);
// Whether window has a player.
bool hasPlayer(HWND window);
// Stops the window's player as stopShow stops the one show; returns how many
// players still play (the show may be unloaded at 0).
int stopPlayer(HWND window);
