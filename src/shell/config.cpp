// The configuration dialog's procedure, its one setting and the logo frame.
#include "shell/config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/decoder.h"
#include "resources/resource.h"
#include "shell/saver.h"
#include "show/loader.h"

char settingsFile[13];
std::uint16_t speed;
ShowHeader dialogHeader;
SlideRecord logoRecord;

namespace {

WNDPROC previousFrameProc;

void releasePicture(SlideRecord& logo) {
    std::free(logo.pixels);
    if (logo.picturePalette)
        DeleteObject(logo.picturePalette);
    logo.pixels = nullptr;
    logo.pixelsSize = 0;
    logo.picturePalette = nullptr;
    logo.pictureHeader = {};
    std::memset(logo.colourTable, 0, sizeof logo.colourTable);
}

// The dialog is ending: the logo's file and picture are not needed any more,
// and nothing else would remove the file.
void releaseLogo() {
    if (logoRecord.mediaPath[0])
        DeleteFileA(logoRecord.mediaPath);
    logoRecord.mediaPath[0] = '\0';
    releasePicture(logoRecord);
}

bool hasPicture(const SlideRecord& logo) {
    return logo.pixels && logo.pictureHeader.biWidth > 0 && logo.pictureHeader.biHeight > 0;
}

// Makes the logo's temporary file name in header.logoPath: the system's unique
// name with its placeholder removed again, then ".jpg".
int makeLogoPath(ShowHeader& header) {
    char directory[256];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory)
        std::strcpy(directory, ".");
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(directory, "JUC", 0, name) == 0)
        return 0;
    DeleteFileA(name);
    if (std::strlen(name) + std::strlen(".jpg") >= sizeof header.logoPath)
        return 0;
    std::strcpy(header.logoPath, name);
    std::strcat(header.logoPath, ".jpg");
    return 1;
}

void initDialog(HWND dialog) {
    speed = 0;
    dialogHeader = {};
    logoRecord = {};
    previousFrameProc = nullptr;

    LoadStringA(hMainInstance, IDS_SETTINGS_FILE, settingsFile, sizeof settingsFile);
    readSettings();
    SetDlgItemInt(dialog, IDC_INTERVAL, speed, FALSE);

    char name[256] = {};
    LoadStringA(hMainInstance, IDS_DESCRIPTION, name, sizeof name);
    SetWindowTextA(dialog, name);

    char showPath[showPathSize];
    buildShowPath(showPath);
    extractLogo(showPath, dialogHeader, logoRecord);
    SetDlgItemTextA(dialog, IDC_CREATOR, dialogHeader.creatorText);
    SetDlgItemTextA(dialog, IDC_COPYRIGHT, dialogHeader.copyrightText);

    if (dialogHeader.logoSize > 0) {
        // A logo that did not decode leaves no picture behind, so the frame
        // shows only its own black frame instead of an error at every paint.
        if (decodePicture(logoRecord) == 0)
            releasePicture(logoRecord);
        HWND frame = GetDlgItem(dialog, IDC_LOGO_FRAME);
        previousFrameProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&logoFrameProc)));
    }
}

}  // namespace

void readSettings() {
    speed = static_cast<std::uint16_t>(
        GetPrivateProfileIntA(settingsSection, speedKey, defaultSpeed, settingsFile));
}

void writeSetting(const char* section, const char* key, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    WritePrivateProfileStringA(section, key, text, settingsFile);
}

int extractLogo(const char* showPath, ShowHeader& header, SlideRecord& logo) {
    std::FILE* file = std::fopen(showPath, "rb");
    if (!file)
        return 0;
    std::uint8_t bytes[showHeaderSize] = {};
    std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    (void)got;  // a shorter file leaves the rest of the header zero
    parseShowHeader(bytes, header);

    if (header.logoSize > 0) {
        if (!makeLogoPath(header)) {
            std::fclose(file);
            return 0;
        }
        // Created exclusively: the placeholder is gone by now, so in a shared
        // temporary directory the name could already be someone else's link.
        HANDLE created =
            CreateFileA(header.logoPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            header.logoPath[0] = '\0';
            std::fclose(file);
            return 0;
        }
        CloseHandle(created);
        copyPayload(header.logoPath, file, header.logoSize);
    }
    std::memcpy(logo.mediaPath, header.logoPath, sizeof logo.mediaPath);
    std::fclose(file);
    return 1;
}

LRESULT CALLBACK logoFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        CallWindowProcA(previousFrameProc, frame, message, wParam, lParam);
        paintLogo(frame, logoRecord);
        return 0;
    }
    return CallWindowProcA(previousFrameProc, frame, message, wParam, lParam);
}

void paintLogo(HWND frame, const SlideRecord& logo) {
    if (!hasPicture(logo))
        return;
    RECT client;
    GetClientRect(frame, &client);
    int cw = client.right;
    int ch = client.bottom;
    if (cw <= 0 || ch <= 0)
        return;
    int w = logo.pictureHeader.biWidth;
    int h = logo.pictureHeader.biHeight;

    double frameAspect = static_cast<double>(cw) / ch;
    double logoAspect = static_cast<double>(w) / h;
    bool frameWider = frameAspect > logoAspect;
    double scale = frameWider ? static_cast<double>(ch) / h : static_cast<double>(cw) / w;
    int dw = static_cast<int>(std::trunc(scale * w));
    int dh = static_cast<int>(std::trunc(scale * h));
    int x = frameWider ? cw / 2 - dw / 2 : 0;
    int y = frameWider ? 0 : ch / 2 - dh / 2;

    HDC dc = GetDC(frame);
    SelectPalette(dc, logo.picturePalette, FALSE);
    RealizePalette(dc);
    HBITMAP bitmap =
        CreateDIBitmap(dc, &logo.pictureHeader, CBM_INIT, logo.pixels, pictureInfo(logo), DIB_RGB_COLORS);
    if (!bitmap) {
        MessageBoxA(frame, "Unable to create bitmap for display", "ERROR!", MB_OK | MB_ICONERROR);
        ReleaseDC(frame, dc);
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    SelectPalette(memory, logo.picturePalette, FALSE);
    UnrealizeObject(logo.picturePalette);
    RealizePalette(memory);
    SelectObject(memory, bitmap);
    SetStretchBltMode(dc, COLORONCOLOR);
    if (!StretchBlt(dc, x, y, dw, dh, memory, 0, 0, w, h, SRCCOPY)) {
        MessageBoxA(frame, "Unable to map display", "ERROR!", MB_OK | MB_ICONERROR);
    }
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(frame, dc);
}

BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        initDialog(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
        speed = static_cast<std::uint16_t>(GetDlgItemInt(dialog, IDC_INTERVAL, nullptr, FALSE));
        writeSetting(settingsSection, speedKey, speed);
        EndDialog(dialog, 1);
        releaseLogo();
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        releaseLogo();
        return TRUE;
    }
    return FALSE;
}
