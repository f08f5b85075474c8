// The configuration dialog's procedure, its one setting and the logo frame.
#include "shell/config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/decoder.h"
#include "platform/monitorlayout.h"
#include "resources/resource.h"
#include "shell/saver.h"
#include "show/loader.h"

char settingsFile[13];
std::uint16_t speed;
ShowHeader dialogHeader;
SlideRecord logoRecord;
char dialogShowPath[256];
bool showPicked;

namespace {

// The dialog asks for the temporary directory into 256 characters; a longer
// one means the current directory, as when there is none.
constexpr DWORD dialogTempPathSize = 256;

WNDPROC previousFrameProc;

// The Monitors choice, in the order of MonitorsMode, and the value it showed
// at the start: OK writes the key only when the choice changed, so a dialog
// that was not asked about monitors leaves the settings file as it found it.
constexpr const char* monitorsChoices[] = {"The primary only", "Each its own show", "All the same (mirror)",
                                           "One show across all (span)"};
int monitorsShown = 0;

void showMonitorsChoice(HWND dialog) {
    char text[64] = {};
    GetPrivateProfileStringA(settingsSection, monitorsKey, monitorsModeNames[0], text, sizeof text, settingsFile);
    MonitorsMode mode = MonitorsMode::primary;
    parseMonitorsMode(text, mode);
    monitorsShown = static_cast<int>(mode);
    for (const char* choice : monitorsChoices)
        SendDlgItemMessageA(dialog, IDC_MONITORS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
    SendDlgItemMessageA(dialog, IDC_MONITORS, CB_SETCURSEL, static_cast<WPARAM>(monitorsShown), 0);
}

void storeMonitorsChoice(HWND dialog) {
    const LRESULT chosen = SendDlgItemMessageA(dialog, IDC_MONITORS, CB_GETCURSEL, 0, 0);
    if (chosen < 0 || chosen >= static_cast<LRESULT>(std::size(monitorsModeNames)) || chosen == monitorsShown)
        return;
    WritePrivateProfileStringA(settingsSection, monitorsKey, monitorsModeNames[chosen], settingsFile);
}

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
    discardLogoFile();
    releasePicture(logoRecord);
}

bool hasPicture(const SlideRecord& logo) {
    return logo.pixels && logo.pictureHeader.biWidth > 0 && logo.pictureHeader.biHeight > 0;
}

void initDialog(HWND dialog) {
    speed = 0;
    dialogHeader = {};
    logoRecord = {};
    previousFrameProc = nullptr;

    LoadStringA(hMainInstance, IDS_SETTINGS_FILE, settingsFile, sizeof settingsFile);
    readSettings();
    SetDlgItemInt(dialog, IDC_INTERVAL, speed, FALSE);
    showMonitorsChoice(dialog);

    char name[256] = {};
    LoadStringA(hMainInstance, IDS_DESCRIPTION, name, sizeof name);
    SetWindowTextA(dialog, name);

    char showPath[showPathSize];
    buildShowPath(showPath);
    chooseShow(showPath);
    std::memcpy(dialogShowPath, showPath, sizeof dialogShowPath);
    showPicked = false;
    SetDlgItemTextA(dialog, IDC_SHOW, dialogShowPath);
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
        // The dialog removes the placeholder at once; the logo's file goes
        // when the dialog ends (discardLogoFile).
        HANDLE created = INVALID_HANDLE_VALUE;
        if (!makeTempMediaFile(header.logoPath, ".jpg", created, Placeholder::removed, dialogTempPathSize)) {
            std::fclose(file);
            return 0;
        }
        copyPayload(header.logoPath, created, file, header.logoSize);
        CloseHandle(created);
    }
    std::memcpy(logo.mediaPath, header.logoPath, sizeof logo.mediaPath);
    std::fclose(file);
    return 1;
}

void discardLogoFile() {
    if (logoRecord.mediaPath[0])
        DeleteFileA(logoRecord.mediaPath);
    logoRecord.mediaPath[0] = '\0';
    dialogHeader.logoPath[0] = '\0';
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
    if (message == WM_COMMAND && wParam == IDC_CHOOSE_SHOW) {
        char picked[sizeof dialogShowPath];
        if (askForShow(dialog, dialogShowPath, picked, sizeof picked)) {
            std::memcpy(dialogShowPath, picked, sizeof dialogShowPath);
            showPicked = true;
            SetDlgItemTextA(dialog, IDC_SHOW, dialogShowPath);
        }
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
        speed = static_cast<std::uint16_t>(GetDlgItemInt(dialog, IDC_INTERVAL, nullptr, FALSE));
        writeSetting(settingsSection, speedKey, speed);
        storeMonitorsChoice(dialog);
        if (showPicked)
            WritePrivateProfileStringA(settingsSection, showKey, dialogShowPath, settingsFile);
        EndDialog(dialog, 1);
        releaseLogo();
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        releaseLogo();
        return TRUE;
    }
    // Destroyed without OK or Cancel (its display went away, another client
    // closed it): the logo's file goes all the same.
    if (message == WM_DESTROY)
        releaseLogo();
    return FALSE;
}
