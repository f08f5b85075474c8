// Fuzzes the picture decoder: any bytes as a JPEG file, decoded and released,
// and checked: a check must say and decide what the whole decode does, and
// anything else stops the fuzzer.
#include <cstdlib>
#include <cstring>

#include "fuzzsupport.h"
#include "picture/decoder.h"

namespace {

bool sameWords(const DecoderMessages& a, const DecoderMessages& b) {
    if (a.count != b.count || a.rowsMade != b.rowsMade)
        return false;
    for (int i = 0; i < a.count; ++i) {
        if ((a.messages[i].caption == nullptr) != (b.messages[i].caption == nullptr) ||
            (a.messages[i].caption && std::strcmp(a.messages[i].caption, b.messages[i].caption) != 0) ||
            std::strcmp(a.messages[i].text, b.messages[i].text) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorkspace& workspace = fuzzWorkspace();
    std::string path = workspace.writeInput(data, size, "picture.jpg");
    auto* slide = new SlideRecord{};
    std::snprintf(slide->mediaPath, sizeof slide->mediaPath, "%s", path.c_str());
    decodePicture(*slide);
    std::free(slide->pixels);
    slide->pixels = nullptr;
    if (slide->picturePalette)
        DeleteObject(slide->picturePalette);

    const PixelCharge charge{std::uint64_t{1} << 40};
    DecoderMessages whole{}, check{};
    SlideRecord* checked = new SlideRecord{};
    std::memcpy(checked->mediaPath, slide->mediaPath, sizeof checked->mediaPath);
    const int wholeResult = decodePictureQuietly(*slide, whole, &charge, DecodeDepth::whole);
    const int checkResult = decodePictureQuietly(*checked, check, &charge, DecodeDepth::check);
    if (wholeResult != checkResult || !sameWords(whole, check) ||
        slide->pictureHeader.biWidth != checked->pictureHeader.biWidth ||
        slide->pictureHeader.biHeight != checked->pictureHeader.biHeight)
        std::abort();
    std::free(slide->pixels);
    std::free(checked->pixels);
    delete checked;
    delete slide;
    forgetMessages();
    return 0;
}
