// The effect names a slide may carry, in code order: the name at index i has
// code i + 1. Names are matched exactly, whole text and case-sensitive.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 11> inEffectNames = {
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

inline constexpr std::array<std::string_view, 11> outEffectNames = {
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
};
