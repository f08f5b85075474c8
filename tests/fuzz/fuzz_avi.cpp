// Fuzzes the AVI reader behind the video operations: any bytes as an AVI
// file, opened, its frames drawn at several fractions in both ways, closed.
#include "fuzzsupport.h"
#include "playback/video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorkspace& workspace = fuzzWorkspace();
    std::string path = workspace.writeInput(data, size, "video.avi");
    static HDC dc = [] {
        HDC memory = CreateCompatibleDC(nullptr);
        SelectObject(memory, CreateCompatibleBitmap(memory, 64, 48));
        return memory;
    }();

    int slot = openVideo(path.c_str());
    if (slot < 0)
        return 0;
    if (openVideoStream(slot) == 0) {
        int width = videoFrameWidth(slot);
        int height = videoFrameHeight(slot);
        for (float fraction : {0.0f, 0.3f, 0.9999f, 1.0f, 0.1f}) {
            drawVideoFrame(dc, 0, 0, 64, 48, fraction, slot);
            drawVideoFramePart(dc, 5, 5, 20, 20, width / 4, height / 4, width / 2, height / 2, fraction,
                               slot);
        }
    }
    closeVideo();
    return 0;
}
