// Where everything stands in a show file, worked out front to back the way the
// screen saver reads it, for the commands that inspect and unpack shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "show/showfile.h"

// One embedded medium: offset and size in bytes; complete when the file holds
// all of it.
struct LayoutItem {
    std::string fileName;  // a readable name for extraction, e.g. "slide-01-sound.wav"
    std::uint64_t offset = 0;
    std::int32_t size = 0;
    bool complete = false;
    bool readBySaver = true;  // false for the media of a slide of unknown kind
};

struct LayoutSlide {
    std::uint64_t recordOffset = 0;
    SlideRecord record{};
    std::optional<LayoutItem> media;
    std::optional<LayoutItem> sound;
};

struct ShowLayout {
    std::uint64_t fileSize = 0;
    ShowHeader header{};
    std::optional<LayoutItem> logo;
    std::optional<LayoutItem> backgroundSound;
    std::optional<LayoutItem> music;
    std::vector<LayoutSlide> slides;
    // Why reading stopped early: a record or a payload the file cuts short, or
    // a negative size. Empty for a sound file.
    std::string damage;
};

// Reads the records of the show at path. Returns false with error set when the
// file cannot be read at all.
bool readShowLayout(const std::string& path, ShowLayout& layout, std::string& error);

// "JPEG picture", "AVI video" or "unknown kind".
const char* kindName(std::int32_t kind);
