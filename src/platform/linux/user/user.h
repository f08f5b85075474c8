// Window, message, timer, dialog and message-box services of the USER side.
#pragma once

#include "platform/linux/types.h"

// C linkage, as on Windows: the names can be wrapped and looked up as they are.
extern "C" {

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

// What WM_CREATE's lParam points to: the window's creation, with the value
// its creator passed for it.
struct CREATESTRUCTA {
    // The creator's own value, to be cast back to the type that was passed in.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, as in the Windows structure; an initializer
    // without field names has to follow that order.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// The numbers are those of the Windows headers.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Never reaches a window from the queue: PostMessageA turns it into the quit flag and the exit
// code.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_NCACTIVATE 0x0086
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_SETCURSEL 0x014E
#define CB_ERR (-1)
#define CBN_SELCHANGE 1
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_RBUTTONDOWN 0x0204
#define WM_MBUTTONDOWN 0x0207
#define WM_MOUSEWHEEL 0x020A

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17

// A box's type combines one value from each group. The buttons are a number in the low four bits
// and the icon a number in the next four, so mask before comparing: 0x24 gives 0x04 (MB_YESNO)
// under MB_TYPEMASK and 0x20 (MB_ICONQUESTION) under MB_ICONMASK. The icons are not single flags:
// 0x30 is the exclamation, not hand and question together.
#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_YESNO 0x00000004
#define MB_TYPEMASK 0x0000000F
#define MB_ICONHAND 0x00000010
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020
#define MB_ICONEXCLAMATION 0x00000030
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0
#define MB_APPLMODAL 0x00000000
#define MB_SYSTEMMODAL 0x00001000
#define MB_TASKMODAL 0x00002000
// The answers of a message box. The GTK box also uses them as its response numbers; being
// positive, they can't collide with GTK's own, which are negative.
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// The one index that SetWindowLongPtrA and GetWindowLongPtrA serve; they return 0 for others.
#define GWLP_WNDPROC (-4)

// Each successful call is counted on the window and needs a ReleaseDC with the same window and
// context.
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
int WINAPI GetSystemMetrics(int index);
// The rectangle is ignored: the whole window is marked for painting. The paint itself comes from a
// later turn of the loop, not from this call.
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
// Queues the message and returns at once, whereas SendMessageA runs the window's procedure before
// it returns.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI CallWindowProcA(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns the procedure it replaces, which the new one can pass to CallWindowProcA for messages it
// doesn't handle.
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
void WINAPI PostQuitMessage(int exitCode);

// A timer without a window: the service picks a non-zero identifier and calls
// the procedure on the window thread with the tick count of the moment.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure);
// Needs the same window and id that SetTimer was given. For a window's timer that is the caller's
// own id, not SetTimer's result, which is just 1.
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

// Dialog services used by the configuration dialog.
HWND WINAPI GetDlgItem(HWND dialog, int id);
BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                               LPARAM initParam);

}  // extern "C"
