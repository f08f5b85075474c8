// The frames the fades of smooth playback blend: the last frame of the slide
// before, kept for a Cross Fade of the slide after it, and the new slide's
// first frame (the slide on black) that it fades into.
//
// The frames are window-sized bitmaps in playbackState, made from the screen's
// context; everything here runs on the window's thread.
#pragma once

#include "show/showfile.h"

// At the end of a slide in smooth playback: when next comes in by Cross Fade,
// keeps the window as it is for it to fade from; otherwise blackens the slide
// with the extra column and row of its resampled motion.
void endSlideForFade(const SlideRecord& next);

// Draws the Cross Fade at fraction 0 < f <= 1: the kept frame and the new
// slide on black, each channel (new * a + old * (255 - a) + 127) / 255 with
// a = trunc(255 f). Without a kept frame the fade starts from black.
void drawCrossFade(double f);

// After the in phase: the window becomes the new slide on black, in case the
// last fade step stopped short of it, and the frames are given back.
void finishCrossFade();

// Gives the frames back, if there are any.
void dropFadeFrames();
