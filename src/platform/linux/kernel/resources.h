// The program's resources on Linux, compiled at build time from the same
// resource script that the Windows build compiles (src/resources/vellumine.rc).
#pragma once

#include <string>
#include <vector>

#include "platform/linux/types.h"

// Window style bits as the resource script uses them, with Windows' values.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define DS_MODALFRAME 0x0080u
#define ES_LEFT 0x0000u
#define ES_MULTILINE 0x0004u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define SS_LEFT 0x0000u
#define SS_BLACKFRAME 0x0007u
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define CBS_DROPDOWNLIST 0x0003u
#define WS_VSCROLL 0x00200000u

struct DialogControl {
    int id;
    std::string className;  // "STATIC", "EDIT" or "BUTTON"
    std::string text;
    int x, y, width, height;  // dialog units
    DWORD style;
};

struct DialogTemplate {
    int id;
    int x, y, width, height;  // dialog units
    DWORD style;
    std::string caption;
    std::string fontName;
    int fontPoints;
    std::vector<DialogControl> controls;  // template order, which is the tab order
};

// The string table entry, or null when there is none.
const char* resourceString(UINT id);
// The dialog template, or null when there is none.
const DialogTemplate* resourceDialog(int id);
