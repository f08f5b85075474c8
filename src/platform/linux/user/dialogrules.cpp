// The dialog manager's rules, apart from any view: dialog units, control
// kinds, tab order, Enter and Escape, what fits in an edit box, and how
// GetDlgItemInt reads a number.
#include <cctype>

#include "platform/linux/user/dialog.h"
#include "platform/linux/user/dialogdriver.h"

namespace platform {

namespace {

constexpr DWORD staticKindMask = 0x1F;
constexpr DWORD buttonKindMask = 0x0F;

WPARAM makeWParam(int low, WORD high) {
    return static_cast<WPARAM>(static_cast<WORD>(low)) | static_cast<WPARAM>(high) << 16;
}

// Tab and Shift+Tab go through the tab stops in template order, round.
void moveFocus(Dialog* dialog, bool forward) {
    std::vector<DialogItem*> stops;
    for (auto& item : dialog->items) {
        if (isTabStop(*item))
            stops.push_back(item.get());
    }
    if (stops.empty())
        return;
    std::size_t count = stops.size();
    std::size_t at = forward ? count - 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (stops[i] == dialog->focus)
            at = i;
    }
    focusItem(stops[forward ? (at + 1) % count : (at + count - 1) % count]);
}

// Enter presses the focused push button, else the default one, else OK.
int enterTarget(const Dialog* dialog) {
    if (dialog->focus && dialog->focus->kind == ItemKind::button)
        return dialog->focus->id;
    for (auto& item : dialog->items) {
        if (isDefaultButton(*item))
            return item->id;
    }
    return IDOK;
}

}  // namespace

int mulDiv(int value, int numerator, int denominator) {
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

ItemKind kindOf(const DialogControl& control) {
    if (control.className == "BUTTON")
        return ItemKind::button;
    if (control.className == "COMBOBOX")
        return ItemKind::comboBox;
    if (control.className == "EDIT")
        return control.style & ES_MULTILINE ? ItemKind::multiLineEdit : ItemKind::edit;
    if ((control.style & staticKindMask) == SS_BLACKFRAME)
        return ItemKind::frame;
    return ItemKind::label;
}

bool isTabStop(const DialogItem& item) {
    return item.style & WS_TABSTOP;
}
bool isEdit(const DialogItem& item) {
    return item.kind == ItemKind::edit || item.kind == ItemKind::multiLineEdit;
}
bool isDefaultButton(const DialogItem& item) {
    return item.kind == ItemKind::button && (item.style & buttonKindMask) == BS_DEFPUSHBUTTON;
}

void command(Dialog* dialog, int id, WORD code, HWND control) {
    dialog->procedure(dialog->window, WM_COMMAND, makeWParam(id, code), reinterpret_cast<LPARAM>(control));
}

std::string keepWhatFits(const DialogItem& item, const std::string& current, std::size_t at,
                         const std::string& typed) {
    if (item.kind != ItemKind::edit || (item.style & ES_AUTOHSCROLL))
        return typed;
    // The text area: the box less its border and a margin of one pixel a side.
    int border = item.style & WS_BORDER ? 1 : 0;
    int available = item.rect.right - item.rect.left - 2 * border - 2;
    std::string kept;
    std::size_t offset = 0;
    while (offset < typed.size()) {
        std::size_t next = offset + 1;
        while (next < typed.size() && (static_cast<unsigned char>(typed[next]) & 0xC0) == 0x80)
            ++next;
        std::string character = typed.substr(offset, next - offset);
        std::string candidate = current.substr(0, at) + kept + character + current.substr(at);
        if (dialogView()->textWidth(item.dialog->font, candidate) > available)
            break;
        kept += character;
        offset = next;
    }
    return kept;
}

void takeTypedText(DialogItem* item, std::string text) {
    if (text == item->text)
        return;
    item->text = std::move(text);
    command(item->dialog, item->id, enChange, item->window);
}

// Moving the focus into an edit box selects its whole text, as the dialog
// manager does.
void focusItem(DialogItem* item) {
    item->dialog->focus = item;
    dialogView()->showFocus(*item);
}

void pressKey(Dialog* dialog, DialogKey key) {
    switch (key) {
        case DialogKey::enter: {
            int id = enterTarget(dialog);
            command(dialog, id, bnClicked, GetDlgItem(dialog->window, id));
            break;
        }
        case DialogKey::escape:
            command(dialog, IDCANCEL, bnClicked, GetDlgItem(dialog->window, IDCANCEL));
            break;
        case DialogKey::tab:
            moveFocus(dialog, true);
            break;
        case DialogKey::shiftTab:
            moveFocus(dialog, false);
            break;
    }
}

bool parseNumber(const std::string& text, bool isSigned, long long& value) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = isSigned && at < text.size() && text[at] == '-';
    if (negative)
        ++at;
    std::size_t digits = at;
    unsigned long long number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        number = number * 10 + static_cast<unsigned>(text[at] - '0');
        if (number > 0xFFFFFFFFull)
            return false;
        ++at;
    }
    if (at == digits)
        return false;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at != text.size())
        return false;
    value = negative ? -static_cast<long long>(number) : static_cast<long long>(number);
    if (isSigned && (value > 0x7FFFFFFFll || value < -0x80000000ll))
        return false;
    return true;
}

// Frames draw on their own pixels at every paint, as Windows sends WM_PAINT at
// every exposure; the other controls are drawn by the view. A paint that shows
// a message box is not entered again from that box's own exposures.
void paintItem(DialogItem& item) {
    if (item.kind != ItemKind::frame || item.painting)
        return;
    item.painting = true;
    SendMessageA(item.window, WM_PAINT, 0, 0);
    item.painting = false;
}

}  // namespace platform
