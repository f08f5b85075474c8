// The kinds of media a show embeds, told from a file's first bytes. Defined in
// commands/pack.cpp; the folder reader picks its slides with the same test.
#pragma once

#include <filesystem>

enum class MediaType { jpeg, avi, wav, midi, other };

MediaType sniff(const std::filesystem::path& path);
// "a JPEG picture", "an AVI video", ... "of no known type".
const char* typeName(MediaType type);

// Whether a file of this type can be a slide of a show made from a folder.
inline bool isSlideMedia(MediaType type) {
    return type == MediaType::jpeg || type == MediaType::avi;
}
