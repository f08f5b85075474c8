// The kinds of media a show embeds, told from a file's first bytes. Defined in
// packing.cpp.
#pragma once

#include <filesystem>

enum class MediaType { jpeg, avi, wav, midi, other };

MediaType sniff(const std::filesystem::path& path);
// "a JPEG picture", "an AVI video", ... "of no known type".
const char* typeName(MediaType type);
