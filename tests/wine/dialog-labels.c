/* Measures the text labels of the settings dialog as Windows lays them out:
   it loads the dialog template from the .scr given as its argument, makes the
   dialog (hidden) with its own font, and prints one line per static control
   with text: "id width height textWidth textHeight text", the control's client
   size beside the size its text takes on a single line in the control's font,
   all in pixels. A label whose text is wider than the control is wrapped or cut
   by the static control. Built by dialog-labels.sh. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* The settings dialog's template number. */
#define SETTINGS_DIALOG 2003

static INT_PTR CALLBACK quietProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)dialog;
    (void)wParam;
    (void)lParam;
    return message == WM_INITDIALOG;
}

static BOOL CALLBACK measureLabel(HWND control, LPARAM unused) {
    (void)unused;
    char className[32], text[256];
    if (!GetClassNameA(control, className, sizeof className) || lstrcmpiA(className, "Static") != 0)
        return TRUE;
    LONG type = GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP)
        return TRUE;
    if (GetWindowTextA(control, text, sizeof text) <= 0)
        return TRUE;
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
    /* The static control draws with DrawText, which takes "&" as the
       underline of the next letter; measured the same way. */
    RECT needed = {0, 0, 0, 0};
    DrawTextA(dc, text, -1, &needed, DT_CALCRECT | DT_SINGLELINE | DT_LEFT | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    printf("%d %ld %ld %ld %ld %s\n", GetDlgCtrlID(control), (long)client.right, (long)client.bottom,
           (long)(needed.right - needed.left), (long)(needed.bottom - needed.top), text);
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dialog-labels PATH-OF-SCR\n");
        return 2;
    }
    HMODULE scr = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!scr) {
        fprintf(stderr, "%s cannot be loaded (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    HRSRC found = FindResourceA(scr, MAKEINTRESOURCEA(SETTINGS_DIALOG), (LPCSTR)RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(scr, found) : NULL;
    const DLGTEMPLATE* template = loaded ? (const DLGTEMPLATE*)LockResource(loaded) : NULL;
    if (!template) {
        fprintf(stderr, "%s has no settings dialog\n", argv[1]);
        return 1;
    }
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), template, NULL, quietProc, 0);
    if (!dialog) {
        fprintf(stderr, "the settings dialog cannot be made (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    EnumChildWindows(dialog, measureLabel, 0);
    fflush(stdout);
    DestroyWindow(dialog);
    FreeLibrary(scr);
    return 0;
}
