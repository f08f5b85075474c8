/* A stand-in for the display settings, which host a screen saver's preview:
   it makes a window, prints its handle in decimal on standard output, and
   prints "preview" once a window of the screen saver's class titled
   "Preview" has become its child (child windows have no X window of their
   own, so the checks cannot see them). Runs until it is killed. Built by
   preview-parent.sh. */
#include <stdio.h>
#include <windows.h>

static LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static int seen = 0;
    if (message == WM_TIMER && !seen && FindWindowExA(window, NULL, "WindowsScreenSaverClass", "Preview")) {
        seen = 1;
        printf("preview\n");
        fflush(stdout);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main(void) {
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = hostProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    windowClass.lpszClassName = "PreviewHost";
    if (!RegisterClassA(&windowClass))
        return 1;
    HWND window = CreateWindowExA(0, "PreviewHost", "Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                                  240, NULL, NULL, windowClass.hInstance, NULL);
    if (!window || !SetTimer(window, 1, 100, NULL))
        return 1;
    printf("%lu\n", (unsigned long)(UINT_PTR)window);
    fflush(stdout);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
