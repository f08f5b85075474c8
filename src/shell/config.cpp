// Placeholder until the settings dialog lands: OK and Cancel close it.
#include "platform/winapi.h"

BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, wParam == IDOK ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}
