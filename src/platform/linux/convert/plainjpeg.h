// JPEGs that go into a show as they are, told and checked without the
// converters' plugin, so that a folder of pictures that need no conversion
// never loads libvips or FFmpeg. Anything out of the ordinary about a file
// (a colour profile, an EXIF orientation other than upright, a marker or
// component layout that is not the common one, a warning of the JPEG
// library) leaves it to the plugin, which then says what it says today.
#pragma once

#include <optional>
#include <string>

#include "platform/linux/convert/convert.h"

// What the file holds when it is a JPEG (by its first bytes) whose header
// tells it is a picture within the converters' limits; nothing when the
// plugin must tell.
std::optional<MediumFacts> tellPlainJpeg(const std::string& path);

// The file as the show embeds it when it goes in byte for byte for the use
// and options: an upright 8-bit grey or RGB JPEG without a colour profile,
// within the size limit and the layout, whose every coefficient decodes
// without a word from the JPEG library. Nothing when the plugin must decide.
std::optional<EmbeddedMedium> embedPlainJpeg(const std::string& path, MediumUse use, const ConvertOptions& options);
