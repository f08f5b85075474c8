// The slide's three effects: the tables that give each effect its name, its
// code (its 1-based position in the table) and the function that draws it, and
// the three phase steps that dispatch on the codes.
//
// The names themselves are the show's (show/effectnames.h), in code order;
// each table here pairs them, position by position, with the drawing
// functions. Adding an effect is its name at the end of the name list, one
// drawing function and one entry at the end of its table here.
//
// Times are milliseconds, positions window pixels. The tables are constant;
// everything else runs on the window's thread and works on playbackState.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// An in- or out-transition. draw gets the elapsed fraction of the phase,
// 0 < fraction <= 1, and draws that state of the transition at posX, posY.
// matched, when not null, runs whenever a slide's name matches the entry, so
// that a transition with state of its own can start afresh. smoothDraw, when
// not null, draws it instead in smooth playback (the fades, which classic
// plays as None).
struct TransitionEntry {
    std::string_view name;
    void (*draw)(double fraction);
    void (*matched)();
    void (*smoothDraw)(double fraction) = nullptr;
};

// How a motion path moves: by formula from the elapsed fraction, or by a fixed
// step at every classic tick (which smooth playback moves between).
enum class MotionClock { byFraction, byClassicTick };

// A motion path. move gets the elapsed fraction of the hold phase and sets
// the new position (and the path's own fields); drawMoved then draws. place,
// where a path moves by formula, gives the same position before it is
// truncated to whole pixels, for smooth playback.
struct MotionEntry {
    std::string_view name;
    void (*move)(double fraction);
    bool startsAtTopCentre;  // placement is overridden: top centre, stage 1
    MotionClock clock = MotionClock::byFraction;
    void (*place)(double fraction, double& x, double& y) = nullptr;
};

std::span<const TransitionEntry> inTransitions();
std::span<const MotionEntry> motionPaths();
std::span<const TransitionEntry> outTransitions();

// The entry for a code, or null for a code outside the table (0 included).
const TransitionEntry* inTransition(std::int32_t code);
const MotionEntry* motionPath(std::int32_t code);
const TransitionEntry* outTransition(std::int32_t code);

// Sets inEffect, motion and outEffect from the current slide's names by exact
// comparison with every entry of the three tables; a name that matches none
// keeps its code.
void decodeEffectNames();

// The phase steps, called once per tick with 0 < elapsedMs <= durationMs.
void stepInEffect(std::int32_t elapsedMs, std::int32_t durationMs);
void stepMotion(std::int32_t elapsedMs, std::int32_t durationMs);
void stepOutEffect(std::int32_t elapsedMs, std::int32_t durationMs);

// The phase steps of smooth playback: the same phases, the fades drawn, and
// a path that moves by classic ticks placed between the classic tick before
// and the one after, in proportion to the time between them.
void stepInEffectSmooth(std::int32_t elapsedMs, std::int32_t durationMs);
void stepMotionSmooth(std::int32_t elapsedMs, std::int32_t durationMs);
void stepOutEffectSmooth(std::int32_t elapsedMs, std::int32_t durationMs);

// The position of a path that moves by classic ticks, elapsedMs into the
// hold phase: the classic position of the classic tick before, moved toward
// the one of the tick after in proportion. periodMs is the classic tick.
void placeBetweenClassicTicks(const MotionEntry& path, std::int32_t elapsedMs, double& x, double& y);

// Draws the slide at posX, posY and blackens the strips of its rectangle at
// prevX, prevY that it no longer covers.
void drawMoved();

// Smooth playback's drawMoved: the slide at posX + subX, posY + subY,
// resampled, over one more column and row than its size.
void drawMovedSmooth();

// Whether the in-transition's failure box for a cell copy was already shown;
// once per process.
extern bool pixelInFailureShown;
