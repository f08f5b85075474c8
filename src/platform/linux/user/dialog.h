// Modal dialogs inside the USER side: the dialog and its controls as the
// dialog manager sees them, its rules (dialogrules.cpp), and the view that
// shows a dialog on a display (dialogview.cpp, GTK 3, in the GTK plugin). The dialog services
// themselves are in dialog.cpp. Everything runs on the window thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/kernel/resources.h"
#include "platform/linux/user/user.h"

enum class DialogKey;

namespace platform {

constexpr WORD bnClicked = 0x0000;
constexpr WORD enChange = 0x0300;
// The interior of a frame: the dialog's face colour where no theme says otherwise.
constexpr std::uint32_t defaultFace = 0xF0F0F0;

enum class ItemKind { label, frame, edit, multiLineEdit, button, comboBox };

struct Dialog;
struct ItemWidgets;   // the view's widgets of one control
struct DialogWindow;  // the view's window of one dialog
struct DialogFont;    // the dialog font, as the view measures text with it

struct DialogItem {
    Dialog* dialog = nullptr;
    HWND window = nullptr;
    int id = 0;
    ItemKind kind = ItemKind::label;
    DWORD style = 0;
    RECT rect{};  // pixels, in the dialog's client area
    std::string text;
    // A drop-down list's choices and the one chosen (-1: none).
    std::vector<std::string> choices;
    int selected = -1;
    ItemWidgets* widgets = nullptr;  // null without a view
    bool painting = false;           // a WM_PAINT of the item is under way
};

struct Dialog {
    HWND window = nullptr;
    const DialogTemplate* description = nullptr;
    DLGPROC procedure = nullptr;
    DialogFont* font = nullptr;
    POINT units{};  // the dialog base units in pixels
    std::string caption;
    std::vector<std::unique_ptr<DialogItem>> items;
    DialogItem* focus = nullptr;
    std::uint32_t face = defaultFace;
    bool ended = false;
    INT_PTR result = 0;
    DialogWindow* view = nullptr;  // null while a driver stands in for the user
};

// ---- the dialog manager's rules (dialogrules.cpp) ----

// Windows' MulDiv: the product over the divisor, rounded half away from zero.
int mulDiv(int value, int numerator, int denominator);
ItemKind kindOf(const DialogControl& control);
bool isTabStop(const DialogItem& item);
bool isEdit(const DialogItem& item);
bool isDefaultButton(const DialogItem& item);
// Sends WM_COMMAND with the control's identifier and notification code.
void command(Dialog* dialog, int id, WORD code, HWND control);
// Of the typed text, the characters that still fit in a single-line edit box
// without automatic horizontal scrolling, inserted at byte offset at.
std::string keepWhatFits(const DialogItem& item, const std::string& current, std::size_t at,
                         const std::string& typed);
// The user changed a control's text: the dialog hears EN_CHANGE.
void takeTypedText(DialogItem* item, std::string text);
// Moves the focus to the item; an edit box gets its whole text selected.
void focusItem(DialogItem* item);
// Enter, Escape, Tab and Shift+Tab, as the dialog manager handles them.
void pressKey(Dialog* dialog, DialogKey key);
// Parses a whole text as a decimal number: blanks around it, a minus sign only
// when signed, at least one digit, nothing else, and within the type's range.
bool parseNumber(const std::string& text, bool isSigned, long long& value);
// Sends WM_PAINT to a frame, unless one is under way.
void paintItem(DialogItem& item);

// ---- the view (dialogview.cpp, in the GTK plugin) ----

struct DialogView {
    DialogFont* (*makeDialogFont)(const DialogTemplate& description);
    void (*freeDialogFont)(DialogFont* font);
    int (*textWidth)(const DialogFont* font, const std::string& text);
    // As Windows does: the average width of the 52 letters, rounded, and the
    // font's height (ascent plus descent).
    POINT (*baseUnits)(const DialogFont* font);
    // Whether a display can show dialogs.
    bool (*dialogDisplayAvailable)();
    // Makes the dialog's window and the controls' widgets, not yet shown.
    void (*buildDialogView)(Dialog& dialog, int width, int height);
    // Shows the dialog and runs its events until it has ended.
    void (*runDialogView)(Dialog& dialog, DialogItem* initialFocus);
    void (*hideDialogView)(Dialog& dialog);
    void (*destroyDialogView)(Dialog& dialog);
    void (*showCaption)(Dialog& dialog);
    void (*showText)(DialogItem& item);
    void (*showFocus)(DialogItem& item);
    // GTK's file chooser over the dialog, at current ("" for none): a show
    // file opened, or the folder shown when "Use this folder" is pressed.
    // False when cancelled.
    bool (*chooseShow)(Dialog& owner, const std::string& current, std::string& choice);
};

// The view, loaded with the GTK plugin at the first dialog (the dialog font
// measures text even when a driver stands in for the user); null when the
// plugin cannot be loaded. Every open dialog has it.
const DialogView* dialogView();

}  // namespace platform
