// The video platform's counts for tests and benchmarks (vfw.cpp).
#pragma once

// What the video platform has done since the process started, for tests and
// benchmarks of its decoding cost: packets of the video stream handed to the
// decoder, frames that came out of it, seeks backwards, and DrawDib contexts
// open now.
struct VideoDecodeCounts {
    long packetsRead = 0;
    long framesDecoded = 0;
    long seeks = 0;
    int drawContexts = 0;
};
const VideoDecodeCounts& videoDecodeCounts();
