// What the video writer plugin (videowriter.cpp, on FFmpeg) gives the frame
// writer: openFrameVideo, writeFrameVideo, writeFrameVideoSound and
// closeFrameVideo of host.h.
#pragma once

#include "platform/linux/host/host.h"

namespace platform {

struct VideoWriterService {
    FrameVideoWriter* (*open)(const std::string& path, int width, int height, int framesPerSecond,
                              int soundRate);
    bool (*write)(FrameVideoWriter* writer, const FrameView& frame);
    bool (*writeSound)(FrameVideoWriter* writer, const std::vector<std::int16_t>& stereoFrames);
    bool (*close)(FrameVideoWriter* writer);
};

}  // namespace platform
