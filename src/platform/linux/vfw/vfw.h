// The AVIFile and DrawDib subset that video slides use, with Windows' types.
#pragma once

#include "platform/linux/types.h"

// C linkage, as on Windows: the names can be wrapped and looked up as they are.
extern "C" {

struct AviFileObject;
struct AviStreamObject;
struct AviFrameReader;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
using PGETFRAME = AviFrameReader*;

#define mmioFOURCC(c0, c1, c2, c3) \
    ((DWORD)(BYTE)(c0) | ((DWORD)(BYTE)(c1) << 8) | ((DWORD)(BYTE)(c2) << 16) | ((DWORD)(BYTE)(c3) << 24))
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')
#define OF_READ 0x00000000
#define AVIERR_OK 0
#define AVIERR_NODATA ((HRESULT)0x80044077)
#define AVIERR_FILEOPEN ((HRESULT)0x80044074)
#define AVIERR_FILEREAD ((HRESULT)0x80044071)
#define AVIERR_BADFORMAT ((HRESULT)0x80044066)

#pragma pack(push, 1)
struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
#pragma pack(pop)
static_assert(sizeof(AVISTREAMINFOA) == 140);

void WINAPI AVIFileInit();
void WINAPI AVIFileExit();
HRESULT WINAPI AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, void* handler);
HRESULT WINAPI AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index);
ULONG WINAPI AVIFileRelease(PAVIFILE file);
HRESULT WINAPI AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);
LONG WINAPI AVIStreamStart(PAVISTREAM stream);
LONG WINAPI AVIStreamLength(PAVISTREAM stream);
ULONG WINAPI AVIStreamRelease(PAVISTREAM stream);
PGETFRAME WINAPI AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted);
// A packed DIB (header, colour table, pixels) owned by the reader until the
// next call; null when the position has no frame.
LPVOID WINAPI AVIStreamGetFrame(PGETFRAME reader, LONG position);
HRESULT WINAPI AVIStreamGetFrameClose(PGETFRAME reader);

HDRAWDIB WINAPI DrawDibOpen();
BOOL WINAPI DrawDibClose(HDRAWDIB drawDib);
BOOL WINAPI DrawDibEnd(HDRAWDIB drawDib);
BOOL WINAPI DrawDibDraw(HDRAWDIB drawDib, HDC dc, int x, int y, int width, int height, LPBITMAPINFOHEADER header,
                        LPVOID bits, int sourceX, int sourceY, int sourceWidth, int sourceHeight, UINT flags);

}  // extern "C"
