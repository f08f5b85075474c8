// The slide sequencer and its phase clock: plays the slide list on the window
// one slide after another, endlessly, each through its in, hold and out phase,
// driven by a periodic timer and the system's millisecond tick count.
//
// Everything here runs on the window's thread: the timer's ticks are
// dispatched by its message loop.
#pragma once

#include <cstdint>

#include "platform/winapi.h"
#include "show/showfile.h"

// How the show plays, chosen once before its first slide starts. Classic: a
// tick every periodMs, the effects as they always were. Smooth: a tick every
// frame of a display showing framesPerSecond (in step with its blanks where
// it tells them, see delayToBlankTick), from the same phase functions
// of elapsed time (so every phase begins and ends at the moments it does in
// classic), with the paths that move a step a tick moved between their
// classic steps and the fades drawn. Classic until chosen.
enum class PlaybackStyle { classic, smooth };
void usePlaybackStyle(PlaybackStyle style, std::int32_t framesPerSecond);

// The delay from now to the next frame of a clock that started at start and
// shows framesPerSecond frames: frame k at start + k * 1000 / framesPerSecond
// ms, truncated. At least 1.
UINT delayToNextFrame(DWORD start, DWORD now, std::int32_t framesPerSecond);

// Where the display composes at its vertical blanks and says when they are
// (blankMs: one of them, periodMs apart, in the tick count's milliseconds),
// smooth ticks come an eighth of a period after a blank, once the frame
// handed over before it is shown, so that each frame has most of a period to
// be drawn and handed over for the next blank: the delay from now to the
// first such tick after after (which is now, or later). At least 1.
UINT delayToBlankTick(DWORD now, DWORD after, double blankMs, double periodMs);

// Starts slide on window (area in pixels, periodMs the timer period); on the
// first start of a run, the slide startIndex places after it. The slides and
// header stay the caller's and must outlive the show. Returns 1 when the slide
// runs, 0 when its timer could not be created.
int startSlide(SlideRecord* slide, HWND window, std::int32_t areaWidth, std::int32_t areaHeight,
               double displayScale, std::int32_t periodMs, std::int32_t startIndex, ShowHeader* header);

// The timer's procedure: time is the tick count of the tick.
void CALLBACK phaseTick(HWND window, UINT message, UINT_PTR timerId, DWORD time);

// For a caller that drives the slide's ticks with a timer of its own
// (players.h): whether the show plays smooth; one tick of the style in use at
// time, which sets no timer; and the delay from now to the style's next tick
// (classic's period, or smooth's next frame, after a still hold's end).
bool smoothPlayback();
void styleTick(DWORD time);
UINT delayToStyleTick(DWORD now);

// Ends the current slide and starts the next one, the first after the last.
void advanceSlide();

// Ends the current slide and the show; the next startSlide begins a new run.
// Does nothing harmful when no show runs.
void stopShow();

// A phase length from seconds: whole milliseconds truncated toward zero,
// negative lengths as 0 and lengths beyond the 32-bit range at its largest.
std::int32_t phaseLengthMs(double seconds);
