// The effect names a slide may carry, in code order: the name at index i has
// code i + 1. Names are matched exactly, whole text and case-sensitive.
// "Cross Fade" and "Fade Out" are drawn only in smooth playback; classic
// plays them as "None".
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 12> inEffectNames = {
    "None",
    "Zoom In",
    "Pixel In",
    "Left Horizontal Wipe In",
    "Centre Horizontal Wipe In",
    "Right Horizontal Wipe In",
    "Top Vertical Wipe In",
    "Centre Vertical Wipe In",
    "Bottom Vertical Wipe In",
    "Horizontal Blind In",
    "Vertical Blind In",
    "Cross Fade",
};

inline constexpr std::array<std::string_view, 12> motionNames = {
    "None",
    "To Top",
    "To Bottom",
    "To Left",
    "To Right",
    "Bounce",
    "Diamond",
    "Square",
    "Diagonal Down Left To Right",
    "Diagonal Up Left To Right",
    "Diagonal Down Right To Left",
    "Diagonal Up Right To Left",
};

inline constexpr std::array<std::string_view, 12> outEffectNames = {
    "None",
    "Zoom Out",
    "Pixel Out",
    "Left Horizontal Wipe Out",
    "Centre Horizontal Wipe Out",
    "Right Horizontal Wipe Out",
    "Top Vertical Wipe Out",
    "Centre Vertical Wipe Out",
    "Bottom Vertical Wipe Out",
    "Horizontal Blind Out",
    "Vertical Blind Out",
    "Fade Out",
};

// Whether the effect of that name is drawn only in smooth playback, classic
// playing it as "None".
inline constexpr bool drawnOnlyWhenSmooth(std::string_view name) {
    return name == inEffectNames[11] || name == outEffectNames[11];
}
