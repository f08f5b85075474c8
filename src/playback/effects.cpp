// Effect-name decoding and the dispatch of the three phase steps.
#include "playback/effects.h"

#include <cmath>

#include "playback/drawing.h"

#include "playback/fade.h"
#include "playback/state.h"

namespace {

template <typename Entry>
const Entry* entryFor(std::span<const Entry> table, std::int32_t code) {
    if (code < 1 || code > static_cast<std::int32_t>(table.size()))
        return nullptr;
    return &table[static_cast<std::size_t>(code - 1)];
}

// Every entry is compared, in table order; each match sets the code.
template <typename Entry>
void decodeName(std::span<const Entry> table, const char* name, std::int32_t& code) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (std::string_view(name) != table[i].name)
            continue;
        code = static_cast<std::int32_t>(i + 1);
        if constexpr (requires { table[i].matched; }) {
            if (table[i].matched)
                table[i].matched();
        }
    }
}

double fractionOf(std::int32_t elapsedMs, std::int32_t durationMs) {
    return static_cast<double>(elapsedMs) / static_cast<double>(durationMs);
}

}  // namespace

const TransitionEntry* inTransition(std::int32_t code) {
    return entryFor(inTransitions(), code);
}
const MotionEntry* motionPath(std::int32_t code) {
    return entryFor(motionPaths(), code);
}
const TransitionEntry* outTransition(std::int32_t code) {
    return entryFor(outTransitions(), code);
}

void decodeEffectNames() {
    const SlideRecord& slide = *playbackState.currentSlide;
    decodeName(inTransitions(), slide.inEffectName, playbackState.inEffect);
    decodeName(motionPaths(), slide.motionName, playbackState.motion);
    decodeName(outTransitions(), slide.outEffectName, playbackState.outEffect);
}

void stepInEffect(std::int32_t elapsedMs, std::int32_t durationMs) {
    if (const TransitionEntry* entry = inTransition(playbackState.inEffect)) {
        entry->draw(fractionOf(elapsedMs, durationMs));
    }
}

void stepMotion(std::int32_t elapsedMs, std::int32_t durationMs) {
    const double c = fractionOf(elapsedMs, durationMs);
    playbackState.holdFraction = static_cast<float>(c);
    const MotionEntry* entry = motionPath(playbackState.motion);
    if (!entry)
        return;
    entry->move(c);
    drawMoved();
}

namespace {

void drawSmooth(const TransitionEntry* entry, std::int32_t elapsedMs, std::int32_t durationMs) {
    if (entry)
        (entry->smoothDraw ? entry->smoothDraw : entry->draw)(fractionOf(elapsedMs, durationMs));
}

}  // namespace

void stepInEffectSmooth(std::int32_t elapsedMs, std::int32_t durationMs) {
    drawSmooth(inTransition(playbackState.inEffect), elapsedMs, durationMs);
}

void stepMotionSmooth(std::int32_t elapsedMs, std::int32_t durationMs) {
    finishCrossFade();
    const double c = fractionOf(elapsedMs, durationMs);
    playbackState.holdFraction = static_cast<float>(c);
    const MotionEntry* entry = motionPath(playbackState.motion);
    if (!entry)
        return;
    PlaybackState& s = playbackState;
    const double wasX = s.posX + s.subX, wasY = s.posY + s.subY;
    double x = wasX, y = wasY;
    if (entry->clock == MotionClock::byClassicTick)
        placeBetweenClassicTicks(*entry, elapsedMs, x, y);
    else if (entry->place)
        entry->place(c, x, y);
    const double left = std::floor(x), top = std::floor(y);
    s.posX = truncToInt(left), s.posY = truncToInt(top);
    s.subX = x - left, s.subY = y - top;
    // A picture that stands where it was drawn is not drawn again: at the
    // display's rate that would be the whole slide every frame for nothing.
    const bool still = !slideChangesInPlace();
    // A path that never moves (None) has nothing to draw until the hold ends.
    s.restUntilHoldEnd = still && entry->clock == MotionClock::byFraction && !entry->place;
    if (x == wasX && y == wasY && s.holdDrawnSlide == s.slidesStarted && still)
        return;
    s.holdDrawnSlide = s.slidesStarted;
    drawMovedSmooth();
}

void stepOutEffectSmooth(std::int32_t elapsedMs, std::int32_t durationMs) {
    finishCrossFade();
    // The out-transitions draw at whole pixels: the slide goes there first.
    PlaybackState& s = playbackState;
    if (s.subX != 0 || s.subY != 0) {
        s.subX = s.subY = 0;
        drawMovedSmooth();
    }
    drawSmooth(outTransition(playbackState.outEffect), elapsedMs, durationMs);
}

void stepOutEffect(std::int32_t elapsedMs, std::int32_t durationMs) {
    if (const TransitionEntry* entry = outTransition(playbackState.outEffect)) {
        entry->draw(fractionOf(elapsedMs, durationMs));
    }
}
