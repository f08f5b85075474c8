// What the converters' plugin (convert.so: medium.cpp and the converters it
// calls) gives convert.cpp: the functions of convert.h, one for one.
#pragma once

#include "platform/linux/convert/convert.h"

namespace platform {

struct ConvertService {
    EmbeddedMedium (*embed)(const std::string& path, MediumUse use, const ConvertOptions& options);
    MediumFacts (*tell)(const std::string& path);
    EmbeddedMedium (*soundTrack)(const std::string& path, double leadSeconds);
    PictureFacts (*describe)(const std::string& path);
};

}  // namespace platform
