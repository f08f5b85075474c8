// Slide sequencing and the three-phase clock.
//
// The phase tests compare elapsed times (t - startTick against the phase ends
// less startTick, as 32-bit unsigned differences) rather than the tick counts
// themselves, so a slide during which the 32-bit counter wraps still runs its
// phases in order.
#include "playback/sequencer.h"

#include <cmath>

#include "playback/drawing.h"
#include "playback/effects.h"
#include "playback/fade.h"
#include "playback/nextsurface.h"
#include "playback/state.h"
#include "playback/surface.h"
#include "sound/sound.h"

namespace {

PlaybackState& s = playbackState;

void giveBackSlideObjects() {
    if (s.clipRegion)
        DeleteObject(s.clipRegion);
    if (s.screenDC)
        ReleaseDC(s.window, s.screenDC);
    s.clipRegion = nullptr;
    s.screenDC = nullptr;
}

void deleteBlackBrush() {
    if (s.blackBrush)
        DeleteObject(s.blackBrush);
    s.blackBrush = nullptr;
}

// The three phase steps a tick dispatches to.
struct PhaseSteps {
    void (*in)(std::int32_t elapsedMs, std::int32_t durationMs);
    void (*motion)(std::int32_t elapsedMs, std::int32_t durationMs);
    void (*out)(std::int32_t elapsedMs, std::int32_t durationMs);
};

// The timer that drives a style's ticks: its first delay after a slide's
// start, and its procedure.
struct PhaseClock {
    UINT (*firstDelay)();
    TIMERPROC tick;
    void (*endSlide)();  // what the ended slide leaves on the window
};

constexpr PhaseSteps classicSteps{stepInEffect, stepMotion, stepOutEffect};
constexpr PhaseSteps smoothSteps{stepInEffectSmooth, stepMotionSmooth, stepOutEffectSmooth};

void runPhases(DWORD time, const PhaseSteps& steps) {
    const DWORD elapsed = time - s.startTick;
    const DWORD inEnd = s.inEndTick - s.startTick;
    const DWORD holdEnd = s.holdEndTick - s.startTick;
    const DWORD outEnd = s.outEndTick - s.startTick;
    if (elapsed > outEnd) {
        advanceSlide();
    } else if (elapsed > holdEnd) {
        steps.out(static_cast<std::int32_t>(elapsed - holdEnd), s.outDurationMs);
    } else if (elapsed > inEnd) {
        steps.motion(static_cast<std::int32_t>(elapsed - inEnd), s.holdDurationMs);
    } else if (elapsed > 0) {
        steps.in(static_cast<std::int32_t>(elapsed), s.inDurationMs);
    }
}

UINT classicFirstDelay() {
    return static_cast<UINT>(s.periodMs);
}

// The smooth frame clock's rate where the display tells no blanks.
std::int32_t smoothFramesPerSecond = 1;

// The composition's timing, from dwmapi.dll where the system has it.
using CompositionEnabled = HRESULT(WINAPI*)(BOOL*);
using CompositionTiming = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);
struct Composition {
    CompositionEnabled enabled = nullptr;
    CompositionTiming timing = nullptr;
};

template <typename Function>
Function libraryFunction(HMODULE library, const char* name) {
    // Through the one function type that stands for any.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

const Composition& composition() {
    static const Composition found = [] {
        Composition functions;
        if (HMODULE library = LoadLibraryA("dwmapi.dll")) {
            functions.enabled = libraryFunction<CompositionEnabled>(library, "DwmIsCompositionEnabled");
            functions.timing = libraryFunction<CompositionTiming>(library, "DwmGetCompositionTimingInfo");
        }
        return functions;
    }();
    return found;
}

// A blank of the display and their period, in the tick count's milliseconds
// (now is the tick count now), where the display composes at its blanks.
bool displayBlanks(DWORD now, double& blankMs, double& periodMs) {
    const Composition& dwm = composition();
    BOOL composed = FALSE;
    if (!dwm.enabled || !dwm.timing || dwm.enabled(&composed) < 0 || !composed)
        return false;
    DWM_TIMING_INFO timing{};
    timing.cbSize = sizeof timing;
    LARGE_INTEGER frequency{}, counter{};
    if (dwm.timing(nullptr, &timing) < 0 || timing.qpcRefreshPeriod == 0 || !QueryPerformanceFrequency(&frequency) ||
        frequency.QuadPart <= 0 || !QueryPerformanceCounter(&counter))
        return false;
    const double msPerCount = 1000.0 / static_cast<double>(frequency.QuadPart);
    blankMs = now + (static_cast<double>(timing.qpcVBlank) - static_cast<double>(counter.QuadPart)) * msPerCount;
    periodMs = static_cast<double>(timing.qpcRefreshPeriod) * msPerCount;
    // A display of 1 to 500 blanks a second.
    return periodMs >= 2.0 && periodMs <= 1000.0;
}

// The delay from now to the first smooth tick after after: at the display's
// blanks where it tells them, else on the frame clock.
UINT delayToSmoothTick(DWORD now, DWORD after) {
    double blankMs = 0, periodMs = 0;
    if (displayBlanks(now, blankMs, periodMs))
        return delayToBlankTick(now, after, blankMs, periodMs);
    return (after - now) + delayToNextFrame(s.frameClockStart, after, smoothFramesPerSecond);
}

// Smooth ticks keep to one frame clock for the whole run, started with its
// first slide, so that slide changes do not shift the frames.
UINT smoothFirstDelay() {
    if (s.slidesStarted == 1)
        s.frameClockStart = s.startTick;
    return delayToSmoothTick(s.startTick, s.startTick);
}

void smoothPhases(DWORD time) {
    s.prevX = s.posX;
    s.prevY = s.posY;
    s.restUntilHoldEnd = false;
    runPhases(time, smoothSteps);
}

// A hold with nothing to draw wakes at the first frame after it ends, the
// frame at which it would have ended anyway.
UINT smoothNextDelay(DWORD now) {
    const DWORD untilHoldEnd = s.holdEndTick - now;
    const bool resting = s.restUntilHoldEnd && untilHoldEnd <= s.holdEndTick - s.startTick;
    return delayToSmoothTick(now, resting ? s.holdEndTick : now);
}

void CALLBACK smoothTick(HWND, UINT, UINT_PTR timerId, DWORD time) {
    if (!s.active)
        return;
    const std::int32_t slide = s.slidesStarted;
    smoothPhases(time);
    // A tick that started the next slide left that slide's timer running.
    if (!s.active || s.slidesStarted != slide || s.timerId != timerId)
        return;
    SetTimer(nullptr, timerId, smoothNextDelay(GetTickCount()), smoothTick);
}

// The slide after it may fade in from the ended slide's last frame.
void endSmoothSlide() {
    releaseResampling();
    s.subX = s.subY = 0;
    endSlideForFade(s.currentSlide->next ? *s.currentSlide->next : *s.firstSlide);
}

constexpr PhaseClock classicClock{classicFirstDelay, phaseTick, eraseSlide};
constexpr PhaseClock smoothClock{smoothFirstDelay, smoothTick, endSmoothSlide};
const PhaseClock* phaseClock = &classicClock;

void killSlideTimer() {
    if (s.timerId)
        KillTimer(nullptr, s.timerId);
    s.timerId = 0;
}

// The slide after the one on screen: the first follows the last.
SlideRecord* followingSlide() {
    return s.currentSlide->next ? s.currentSlide->next : s.firstSlide;
}

}  // namespace

bool smoothPlayback() {
    return phaseClock == &smoothClock;
}

void styleTick(DWORD time) {
    if (!s.active)
        return;
    if (smoothPlayback()) {
        smoothPhases(time);
    } else {
        s.prevX = s.posX;
        s.prevY = s.posY;
        runPhases(time, classicSteps);
    }
}

UINT delayToStyleTick(DWORD now) {
    return smoothPlayback() ? smoothNextDelay(now) : static_cast<UINT>(s.periodMs);
}

void usePlaybackStyle(PlaybackStyle style, std::int32_t framesPerSecond) {
    phaseClock = style == PlaybackStyle::smooth ? &smoothClock : &classicClock;
    smoothFramesPerSecond = framesPerSecond > 0 ? framesPerSecond : 1;
}

UINT delayToNextFrame(DWORD start, DWORD now, std::int32_t framesPerSecond) {
    const std::uint64_t rate = static_cast<std::uint64_t>(framesPerSecond > 0 ? framesPerSecond : 1);
    const std::uint64_t since = now - start;
    std::uint64_t frame = since * rate / 1000 + 1;
    while (frame * 1000 / rate <= since)
        ++frame;
    return static_cast<UINT>(frame * 1000 / rate - since);
}

UINT delayToBlankTick(DWORD now, DWORD after, double blankMs, double periodMs) {
    // Tick k at blankMs + (k + 1/8) periodMs: the first after after.
    const double from = static_cast<double>(static_cast<std::int32_t>(after - now));
    const double blank = blankMs - static_cast<double>(now);
    const double offset = periodMs / 8;
    const double k = std::floor((from - blank - offset) / periodMs) + 1;
    const double delay = std::ceil(blank + k * periodMs + offset);
    return delay < 1.0 ? 1u : static_cast<UINT>(delay);
}

std::int32_t phaseLengthMs(double seconds) {
    const std::int32_t ms = truncToInt(seconds * 1000.0);
    return ms < 0 ? 0 : ms;
}

int startSlide(SlideRecord* slide, HWND window, std::int32_t areaWidth, std::int32_t areaHeight,
               double displayScale, std::int32_t periodMs, std::int32_t startIndex, ShowHeader* header) {
    s.window = window;
    s.screenDC = GetDC(window);
    RECT client{};
    GetClientRect(window, &client);
    s.clipRegion = CreateRectRgnIndirect(&client);
    SelectClipRgn(s.screenDC, s.clipRegion);

    s.areaWidth = areaWidth;
    s.areaHeight = areaHeight;
    s.displayScale = displayScale;
    s.periodMs = periodMs;
    s.header = header;

    if (s.slidesStarted == 0) {
        s.firstSlide = slide;
        s.currentSlide = slide;
        for (std::int32_t i = 0; s.currentSlide->next && i < startIndex; ++i)
            s.currentSlide = s.currentSlide->next;
        s.slideIndex = startIndex;
    } else {
        s.currentSlide = slide;
    }

    if (s.slideIndex == 0) {
        if (header->backgroundSoundSize != 0)
            playSoundFile(header->backgroundSoundPath);
        if (header->musicSize != 0) {
            stopMusic();
            playMusic(window, header->musicPath);
        }
    }

    s.bounceDX = 2;
    s.bounceDY = 2;
    ++s.slidesStarted;

    SlideRecord& current = *s.currentSlide;
    prepareSurface(current);
    prepareSurfaceAhead(*followingSlide());
    decodeEffectNames();
    placeSlide();

    s.inDurationMs = phaseLengthMs(current.inSeconds);
    s.holdDurationMs = phaseLengthMs(current.holdSeconds);
    s.outDurationMs = phaseLengthMs(current.outSeconds);
    s.startTick = GetTickCount();
    s.inEndTick = s.startTick + static_cast<DWORD>(s.inDurationMs);
    s.holdEndTick = s.inEndTick + static_cast<DWORD>(s.holdDurationMs);
    s.outEndTick = s.holdEndTick + static_cast<DWORD>(s.outDurationMs);
    s.active = true;
    s.blackBrush = CreateSolidBrush(0);

    s.timerId = SetTimer(nullptr, 0, phaseClock->firstDelay(), phaseClock->tick);
    if (s.timerId == 0)
        return 0;
    if (current.soundSize != 0)
        playSoundFile(current.soundPath);
    return 1;
}

void CALLBACK phaseTick(HWND, UINT, UINT_PTR, DWORD time) {
    if (!s.active)
        return;
    s.prevX = s.posX;
    s.prevY = s.posY;
    runPhases(time, classicSteps);
}

void advanceSlide() {
    killSlideTimer();
    s.active = false;
    releaseSurface();
    phaseClock->endSlide();
    deleteBlackBrush();
    giveBackSlideObjects();
    s.slideIndex = s.currentSlide->next ? s.slideIndex + 1 : 0;
    startSlide(followingSlide(), s.window, s.areaWidth, s.areaHeight, s.displayScale, s.periodMs, 0, s.header);
}

void stopShow() {
    killSlideTimer();
    eraseSlide();
    deleteBlackBrush();
    s.active = false;
    s.slidesStarted = 0;
    releaseSurface();
    dropNextSurface();
    dropFadeFrames();
    releaseResampling();
    s.subX = s.subY = 0;
    giveBackSlideObjects();
    stopMusic();
    s.slideIndex = 0;
    s.holdDrawnSlide = s.pathStepsSlide = 0;
}
