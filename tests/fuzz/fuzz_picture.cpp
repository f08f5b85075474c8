// Fuzzes the picture decoder: any bytes as a JPEG file, decoded and released.
#include <cstdlib>
#include <cstring>

#include "fuzzsupport.h"
#include "picture/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorkspace& workspace = fuzzWorkspace();
    std::string path = workspace.writeInput(data, size, "picture.jpg");
    auto* slide = new SlideRecord{};
    std::snprintf(slide->mediaPath, sizeof slide->mediaPath, "%s", path.c_str());
    decodePicture(*slide);
    std::free(slide->pixels);
    if (slide->picturePalette)
        DeleteObject(slide->picturePalette);
    delete slide;
    forgetMessages();
    return 0;
}
