// Fixtures for the screen saver tests: flat-colour pictures, show files in a
// private Windows directory, and a private temporary directory.
#pragma once

#include <cstdint>
#include <string>

#include "../show/showtest.h"

// A JPEG of one colour at the highest quality, so that the colour survives
// compression and quantisation within a step or two.
Bytes makeFlatJpeg(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// A slide of a flat picture with the given effects, phases and placement.
TestSlide flatSlide(int width, int height, std::uint32_t rgb, const char* in, double inSeconds,
                    const char* motion, double holdSeconds, const char* out, double outSeconds,
                    int placement);

// Whether two 0xRRGGBB colours differ by at most tolerance in every channel.
bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance = 4);
