// The dialogs' hooks for the tests (dialog.cpp): a driver in place of a
// user, and what it can do and see.
#pragma once

#include <functional>
#include <string>

#include "platform/linux/user/user.h"

// Dialogs without a display. While a driver is set, DialogBoxParamA builds the
// dialog without showing it, sends WM_INITDIALOG, paints its frames and calls
// the driver in place of a user; a dialog the driver leaves open is closed as
// by its close box. The functions below act on an open dialog, as its user
// would (keys, the close box, typing) or as a look at it.
using DialogDriver = std::function<void(HWND dialog)>;
void setDialogDriver(DialogDriver driver);
enum class DialogKey { enter, escape, tab, shiftTab };
void pressDialogKey(HWND dialog, DialogKey key);
void closeDialogBox(HWND dialog);
// Clicks the button with the identifier id.
void clickDialogButton(HWND dialog, int id);
// Types text at the end of an edit box: a box without automatic horizontal
// scrolling keeps only the characters that fit.
void typeIntoDialogItem(HWND dialog, int id, const std::string& text);
// Chooses the choice of that number in a drop-down list, as a click on it.
void chooseInDialogItem(HWND dialog, int id, int choice);
std::string dialogItemText(HWND dialog, int id);
std::string dialogCaption(HWND dialog);
// The identifier of the control with the focus, 0 when none has it.
int dialogFocusId(HWND dialog);
// A control's rectangle in pixels in the dialog's client area, and the dialog
// base units (pixels per 4 horizontal and 8 vertical dialog units).
RECT dialogItemRect(HWND dialog, int id);
POINT dialogBaseUnits(HWND dialog);
// Sends WM_PAINT to the dialog's frames, as an exposure of the dialog does.
void paintDialogItems(HWND dialog);
// While a driver is set, askForShow calls this in place of the file chooser,
// with the choice it starts at; "" means cancelled. Without one it cancels.
using ShowChooser = std::function<std::string(const std::string& current)>;
void setShowChooser(ShowChooser chooser);
