// The settings dialog on a real display, for the display test script:
//   dialog_check show PATH      writes a show with a logo and both texts to PATH
//   dialog_check run GEOMETRY   shows the dialog; once it is set up, writes the
//                               pixel rectangles of the frame and the two text
//                               boxes to GEOMETRY; exits with the dialog's result
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/user/dialogdriver.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"
#include "resource.h"
#include "show/showtest.h"

namespace {

const char* geometryPath = nullptr;

INT_PTR CALLBACK checkedDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        std::FILE* out = std::fopen(geometryPath, "w");
        if (out) {
            for (int id : {IDC_LOGO_FRAME, IDC_CREATOR, IDC_COPYRIGHT}) {
                RECT rect = dialogItemRect(dialog, id);
                std::fprintf(out, "%d %ld %ld %ld %ld\n", id, static_cast<long>(rect.left),
                             static_cast<long>(rect.top), static_cast<long>(rect.right - rect.left),
                             static_cast<long>(rect.bottom - rect.top));
            }
            std::fclose(out);
        }
    }
    return handled;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "show") == 0) {
        TestShow show;
        std::snprintf(show.header.creatorText, sizeof show.header.creatorText, "Created by Pat Example");
        std::snprintf(show.header.copyrightText, sizeof show.header.copyrightText,
                      "Copyright 2026 Example Shows");
        show.header.logoKind = 1;
        show.logo = makeJpeg(240, 40);
        writeBytes(argv[2], show.bytes());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "run") == 0) {
        geometryPath = argv[2];
        setMessageBoxMode(MessageBoxMode::standardError);
        return static_cast<int>(DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(DLG_SCRNSAVECONFIGURE),
                                                nullptr, &checkedDialog, 0));
    }
    std::fprintf(stderr, "usage: dialog_check show PATH | run GEOMETRY\n");
    return 2;
}
