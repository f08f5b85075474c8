// Making a show file from a manifest (packing.cpp): the records and the media
// of the show, then the file itself, front to back. vellumine-show pack and
// the player's shows made from folders (foldershow.cpp) share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "media.h"
#include "platform/linux/convert/convert.h"
#include "show/showfile.h"

// A field of the manifest and what is wrong with it.
struct PackError {
    std::string field;
    std::string message;
};
// Thrown when the rules' embedded call asked to stop.
struct PackStopped {};

// One medium to embed: where it comes from (offset bytes into that file), its
// size in bytes and, when it was converted, the bytes themselves (otherwise
// the file is copied).
struct Medium {
    std::filesystem::path path;
    std::int32_t size = 0;
    std::vector<std::uint8_t> converted;
    std::uint64_t offset = 0;
};

// How a manifest is read.
struct ManifestRules {
    bool allowUnknownNames = false;
    bool allowEmpty = false;
    ConvertOptions convert;
    // Who says the converters' notes and warnings on standard error.
    std::string speaker = "vellumine-show pack";
    // Asked before a medium is converted: true when it gives the medium as
    // made before (a show's cache), with its type.
    std::function<bool(const std::filesystem::path& path, Medium& medium, MediaType& type)> kept;
    // Told after each medium converted; false stops the build (PackStopped).
    std::function<bool(const std::filesystem::path& path)> embedded;
    // A slide whose picture or video cannot be read or converted is left out
    // (said in leftOut) rather than failing the show: a folder's slides are
    // the files that happen to be there, a manifest's are what was asked for.
    bool leaveOutBadMedia = false;
    std::vector<std::string>* leftOut = nullptr;
    // A video whose sound track cannot be converted plays without it; each
    // is said here (null: only warned of).
    std::vector<std::string>* soundless = nullptr;
};

// Reads the manifest (paths relative to base) into the show's header, slide
// records and media, in file order; throws PackError for what is wrong.
void buildShow(const nlohmann::ordered_json& manifest, const std::filesystem::path& base,
               const ManifestRules& rules, ShowHeader& header, std::vector<SlideRecord>& slides,
               std::vector<Medium>& media);

// The show's records and media, front to back, into out. error names what
// failed. offsets, when given, gets each medium's place in the file.
bool writeShow(std::FILE* out, const ShowHeader& header, const std::vector<SlideRecord>& slides,
               const std::vector<Medium>& media, std::string& error,
               std::vector<std::uint64_t>* offsets = nullptr);
