// What the video writer plugin (videowriter.cpp, on FFmpeg) gives the frame
// writer: openFrameVideo, writeFrameVideo and closeFrameVideo of host.h.
#pragma once

#include "platform/linux/host/host.h"

namespace platform {

struct VideoWriterService {
    FrameVideoWriter* (*open)(const std::string& path, int width, int height, int framesPerSecond);
    bool (*write)(FrameVideoWriter* writer, const FrameView& frame);
    bool (*close)(FrameVideoWriter* writer);
};

}  // namespace platform
