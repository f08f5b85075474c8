// What the video plugin (video.cpp, on FFmpeg) gives the AVIFile functions
// (vfw.cpp): each function as its Windows name has it, without the arguments
// the subset ignores.
#pragma once

#include "platform/linux/vfw/vfw.h"

namespace platform {

// What the plugin has decoded since it was loaded.
struct AviDecodeCounts {
    long packetsRead = 0;
    long framesDecoded = 0;
    long seeks = 0;
};

struct AviService {
    void (*init)();
    HRESULT (*fileOpen)(PAVIFILE* file, LPCSTR path, UINT mode);
    HRESULT (*fileGetStream)(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index);
    ULONG (*fileRelease)(PAVIFILE file);
    HRESULT (*streamInfo)(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);
    LONG (*streamStart)(PAVISTREAM stream);
    LONG (*streamLength)(PAVISTREAM stream);
    ULONG (*streamRelease)(PAVISTREAM stream);
    PGETFRAME (*getFrameOpen)(PAVISTREAM stream);
    LPVOID (*getFrame)(PGETFRAME reader, LONG position);
    HRESULT (*getFrameClose)(PGETFRAME reader);
    const AviDecodeCounts* counts;
};

}  // namespace platform
