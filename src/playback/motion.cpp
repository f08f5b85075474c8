// The motion paths of the hold phase and drawMoved, which redraws the slide at
// its new position and blackens what it uncovered.
//
// Straight and diagonal paths place the slide by formula from the elapsed
// fraction c; Bounce, Diamond and Square move a fixed 2 pixels per tick.
#include <array>

#include "playback/drawing.h"
#include "playback/effects.h"
#include "playback/state.h"
#include "show/effectnames.h"

namespace {

PlaybackState& s = playbackState;

std::int32_t rangeX() {
    return s.areaWidth - s.slideWidth;
}
std::int32_t rangeY() {
    return s.areaHeight - s.slideHeight;
}

// The four interpolations the straight and diagonal paths share.
std::int32_t towardsFarX(double c) {
    return truncToInt((rangeX() - s.startX) * c + s.startX);
}
std::int32_t towardsFarY(double c) {
    return truncToInt((rangeY() - s.startY) * c + s.startY);
}
std::int32_t towardsZeroX(double c) {
    return truncToInt(s.startX - s.startX * c);
}
std::int32_t towardsZeroY(double c) {
    return truncToInt(s.startY - s.startY * c);
}

void moveNone(double) {}
void moveToTop(double c) {
    s.posY = truncToInt((1.0 - c) * s.startY);
}
void moveToBottom(double c) {
    s.posY = towardsFarY(c);
}
void moveToLeft(double c) {
    s.posX = truncToInt((1.0 - c) * s.startX);
}
void moveToRight(double c) {
    s.posX = towardsFarX(c);
}

void moveBounce(double) {
    s.posX += s.bounceDX;
    s.posY += s.bounceDY;
    if (s.posX < 0 || s.posX > rangeX())
        s.bounceDX = -s.bounceDX;
    if (s.posY < 0 || s.posY > rangeY())
        s.bounceDY = -s.bounceDY;
}

// Top centre, middle left, bottom centre, middle right; a stage change is a
// tick without movement.
void moveDiamond(double) {
    const double w = rangeX();
    const double h = rangeY();
    const double d = w / 2;
    const double hy = h / 2;
    const std::int32_t middle = half(rangeX());
    switch (s.motionStage) {
        case 1:
            if (s.posX <= 0) {
                s.motionStage = 2;
            } else {
                s.posX -= 2;
                s.posY = truncToInt(((d - s.posX) / d) * hy);
            }
            break;
        case 2:
            if (s.posX >= middle) {
                s.motionStage = 3;
            } else {
                s.posX += 2;
                s.posY = truncToInt((s.posX / d) * hy + hy);
            }
            break;
        case 3:
            if (s.posX >= rangeX()) {
                s.motionStage = 4;
            } else {
                s.posX += 2;
                s.posY = truncToInt(h - ((s.posX - d) / d) * hy);
            }
            break;
        case 4:
            if (s.posX <= d) {
                s.motionStage = 1;
            } else {
                s.posX -= 2;
                s.posY = truncToInt(((s.posX - d) / d) * hy);
            }
            break;
        default:
            break;
    }
}

// Counter-clockwise around the window's edge.
void moveSquare(double) {
    switch (s.motionStage) {
        case 1:
            if (s.posX > 0) {
                s.posX -= 2;
            } else {
                s.motionStage = 2;
            }
            break;
        case 2:
            if (s.posY < rangeY()) {
                s.posY += 2;
            } else {
                s.motionStage = 3;
            }
            break;
        case 3:
            if (s.posX < rangeX()) {
                s.posX += 2;
            } else {
                s.motionStage = 4;
            }
            break;
        case 4:
            if (s.posY > 0) {
                s.posY -= 2;
            } else {
                s.motionStage = 1;
            }
            break;
        default:
            break;
    }
}

void moveDownLeftToRight(double c) {
    s.posX = towardsFarX(c), s.posY = towardsFarY(c);
}
void moveUpLeftToRight(double c) {
    s.posX = towardsFarX(c), s.posY = towardsZeroY(c);
}
void moveDownRightToLeft(double c) {
    s.posX = towardsZeroX(c), s.posY = towardsFarY(c);
}
void moveUpRightToLeft(double c) {
    s.posX = towardsZeroX(c), s.posY = towardsZeroY(c);
}

// The formula paths' positions as the classic functions above work them out,
// before truncation; the axis a path does not move stays at its start.
void placeToTop(double c, double& x, double& y) {
    x = s.startX, y = (1.0 - c) * s.startY;
}
void placeToBottom(double c, double& x, double& y) {
    x = s.startX, y = (rangeY() - s.startY) * c + s.startY;
}
void placeToLeft(double c, double& x, double& y) {
    x = (1.0 - c) * s.startX, y = s.startY;
}
void placeToRight(double c, double& x, double& y) {
    x = (rangeX() - s.startX) * c + s.startX, y = s.startY;
}
void placeDownLeftToRight(double c, double& x, double& y) {
    x = (rangeX() - s.startX) * c + s.startX, y = (rangeY() - s.startY) * c + s.startY;
}
void placeUpLeftToRight(double c, double& x, double& y) {
    x = (rangeX() - s.startX) * c + s.startX, y = s.startY - s.startY * c;
}
void placeDownRightToLeft(double c, double& x, double& y) {
    x = s.startX - s.startX * c, y = (rangeY() - s.startY) * c + s.startY;
}
void placeUpRightToLeft(double c, double& x, double& y) {
    x = s.startX - s.startX * c, y = s.startY - s.startY * c;
}

constexpr std::array<MotionEntry, motionNames.size()> table{{
    {motionNames[0], moveNone, false},
    {motionNames[1], moveToTop, false, MotionClock::byFraction, placeToTop},
    {motionNames[2], moveToBottom, false, MotionClock::byFraction, placeToBottom},
    {motionNames[3], moveToLeft, false, MotionClock::byFraction, placeToLeft},
    {motionNames[4], moveToRight, false, MotionClock::byFraction, placeToRight},
    {motionNames[5], moveBounce, false, MotionClock::byClassicTick},
    {motionNames[6], moveDiamond, true, MotionClock::byClassicTick},
    {motionNames[7], moveSquare, true, MotionClock::byClassicTick},
    {motionNames[8], moveDownLeftToRight, false, MotionClock::byFraction, placeDownLeftToRight},
    {motionNames[9], moveUpLeftToRight, false, MotionClock::byFraction, placeUpLeftToRight},
    {motionNames[10], moveDownRightToLeft, false, MotionClock::byFraction, placeDownRightToLeft},
    {motionNames[11], moveUpRightToLeft, false, MotionClock::byFraction, placeUpRightToLeft},
}};

}  // namespace

std::span<const MotionEntry> motionPaths() {
    return table;
}

void placeBetweenClassicTicks(const MotionEntry& path, std::int32_t elapsedMs, double& x, double& y) {
    const std::int32_t period = s.periodMs > 0 ? s.periodMs : 1;
    const std::int32_t sinceStart = elapsedMs + s.inDurationMs;
    // Classic ticks fall at multiples of the period from the slide's start;
    // the last one of the in phase is step 0 of the path.
    const std::int32_t inTicks = s.inDurationMs / period;
    const std::int32_t step = sinceStart / period - inTicks;
    if (s.pathStepsSlide != s.slidesStarted) {
        s.pathStepsSlide = s.slidesStarted;
        s.pathStepsTaken = 0;
        s.pathFromX = s.pathToX = s.startX;
        s.pathFromY = s.pathToY = s.startY;
    }
    // The path's own state (stage, bounce direction) follows its classic
    // steps, one at a time, up to the step after this moment.
    while (s.pathStepsTaken < step + 1) {
        s.pathFromX = s.pathToX, s.pathFromY = s.pathToY;
        s.posX = s.pathToX, s.posY = s.pathToY;
        path.move(s.holdFraction);
        s.pathToX = s.posX, s.pathToY = s.posY;
        ++s.pathStepsTaken;
    }
    const double f = static_cast<double>(sinceStart - (inTicks + step) * period) / period;
    x = s.pathFromX + (s.pathToX - s.pathFromX) * f;
    y = s.pathFromY + (s.pathToY - s.pathFromY) * f;
}

void drawMoved() {
    const std::int32_t w = s.slideWidth;
    const std::int32_t h = s.slideHeight;
    drawSlideInPlace(s.posX, s.posY, s.holdFraction);
    if (s.posX > s.prevX) {
        fillBlack(s.prevX, s.prevY, s.posX, s.prevY + h);
    } else {
        fillBlack(s.posX + w, s.prevY, s.prevX + w, s.prevY + h);
    }
    if (s.posY > s.prevY) {
        fillBlack(s.prevX, s.prevY, s.prevX + w, s.posY);
    } else {
        fillBlack(s.prevX, s.posY + h, s.prevX + w, s.prevY + h);
    }
}

void drawMovedSmooth() {
    const std::int32_t w = s.slideWidth + 1;
    const std::int32_t h = s.slideHeight + 1;
    drawSlideResampled(s.posX, s.posY, s.subX, s.subY, s.holdFraction);
    if (s.posX > s.prevX) {
        fillBlack(s.prevX, s.prevY, s.posX, s.prevY + h);
    } else {
        fillBlack(s.posX + w, s.prevY, s.prevX + w, s.prevY + h);
    }
    if (s.posY > s.prevY) {
        fillBlack(s.prevX, s.prevY, s.prevX + w, s.posY);
    } else {
        fillBlack(s.prevX, s.posY + h, s.prevX + w, s.prevY + h);
    }
}
