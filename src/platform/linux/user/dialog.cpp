// Modal dialogs from the resource script's templates, the Windows way: dialog
// units from the dialog font, controls at their positions, and the dialog item
// services. Shown by the view (dialogview.cpp) on a display; without one a
// driver (the tests) stands in for the user. The dialog manager's rules are in
// dialogrules.cpp. Controls are platform windows, so their procedures can be
// replaced and their drawing contexts drawn on.
#include "platform/linux/user/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/linux/kernel/plugins.h"
#include "platform/linux/user/dialogdriver.h"
#include "platform/linux/kernel/plugincalls.h"
#include "platform/linux/user/plugincalls.h"
#include "platform/linux/user/windows.h"

using namespace platform;

namespace {

std::vector<Dialog*> openDialogs;
DialogDriver driver;
ShowChooser showChooser;

Dialog* dialogOf(HWND window) {
    for (Dialog* dialog : openDialogs) {
        if (window && dialog->window == window)
            return dialog;
    }
    return nullptr;
}

DialogItem* itemOf(HWND dialogWindow, int id) {
    Dialog* dialog = dialogOf(dialogWindow);
    if (!dialog)
        return nullptr;
    for (auto& item : dialog->items) {
        if (item->id == id)
            return item.get();
    }
    return nullptr;
}

DialogItem* itemOfWindow(HWND window) {
    for (Dialog* dialog : openDialogs) {
        for (auto& item : dialog->items) {
            if (window && item->window == window)
                return item.get();
        }
    }
    return nullptr;
}

// The procedure of a static black frame: the dialog's face inside, a black
// line of one pixel around it.
LRESULT CALLBACK blackFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT)
        return DefWindowProcA(window, message, wParam, lParam);
    DialogItem* item = itemOfWindow(window);
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    HBRUSH face =
        CreateSolidBrush(item ? RGB(item->dialog->face >> 16, item->dialog->face >> 8, item->dialog->face)
                              : RGB(0xF0, 0xF0, 0xF0));
    FillRect(dc, &client, face);
    DeleteObject(face);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT edges[] = {{0, 0, client.right, 1},
                    {0, client.bottom - 1, client.right, client.bottom},
                    {0, 0, 1, client.bottom},
                    {client.right - 1, 0, client.right, client.bottom}};
    for (const RECT& edge : edges)
        FillRect(dc, &edge, black);
    ReleaseDC(window, dc);
    return 0;
}

// The procedure of a drop-down list: its choices, added in turn, and the one
// chosen, as the list's messages keep them.
LRESULT CALLBACK comboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogItem* item = itemOfWindow(window);
    if (!item)
        return DefWindowProcA(window, message, wParam, lParam);
    LRESULT result = 0;
    switch (message) {
        case CB_ADDSTRING:
            item->choices.emplace_back(reinterpret_cast<const char*>(lParam));
            result = static_cast<LRESULT>(item->choices.size()) - 1;
            break;
        case CB_SETCURSEL: {
            // A number out of the list clears the choice and says so.
            const int chosen = static_cast<int>(wParam);
            const bool known = chosen >= 0 && chosen < static_cast<int>(item->choices.size());
            item->selected = known ? chosen : -1;
            result = known ? chosen : CB_ERR;
            break;
        }
        case CB_GETCURSEL:
            return item->selected;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(item->choices.size());
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
    if (item->widgets)
        dialogView()->showText(*item);
    return result;
}

// The dialog and its controls are platform windows: their procedures can be
// replaced, and GetDC gives a context on their own pixels. Input reaches them
// through the dialog, never through the platform's own input rules.
HWND createItemWindow(int width, int height, WNDPROC procedure) {
    return platform::createWindow(width, height, procedure, platform::WindowMode::preview);
}

}  // namespace

namespace {

// The dialog manager's calls for the dialogs' view in the plugin, in plain C.
bool isTabStopOf(const DialogItem* item) {
    return isTabStop(*item);
}

bool isDefaultButtonOf(const DialogItem* item) {
    return isDefaultButton(*item);
}

std::size_t keepWhatFitsOf(const DialogItem* item, const char* current, std::size_t at, const char* typed,
                           char* out, std::size_t room) {
    const std::string kept = keepWhatFits(*item, current, at, typed);
    if (room > 0) {
        const std::size_t copied = std::min(kept.size(), room - 1);
        std::memcpy(out, kept.data(), copied);
        out[copied] = '\0';
    }
    return kept.size();
}

void takeTypedTextOf(DialogItem* item, const char* text) {
    takeTypedText(item, text);
}

void pressKeyOf(Dialog* dialog, int key) {
    pressKey(dialog, static_cast<DialogKey>(key));
}

void paintItemOf(DialogItem* item) {
    paintItem(*item);
}

void fillDialogPluginCalls() {
    fillUserPluginCalls();
    VelluminePlatformCalls& calls = pluginCalls();
    calls.getDlgItem = GetDlgItem;
    calls.mulDiv = mulDiv;
    calls.isTabStop = isTabStopOf;
    calls.isDefaultButton = isDefaultButtonOf;
    calls.command = command;
    calls.keepWhatFits = keepWhatFitsOf;
    calls.takeTypedText = takeTypedTextOf;
    calls.focusItem = focusItem;
    calls.pressKey = pressKeyOf;
    calls.paintItem = paintItemOf;
}

}  // namespace

const DialogView* platform::dialogView() {
    static const DialogView* view =
        (fillDialogPluginCalls(), pluginTable<DialogView>("gtk.so", "vellumineDialogView", "dialogs on GTK 3"));
    return view;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC procedure, LPARAM initParam) {
    const DialogTemplate* description = resourceDialog(LOWORD(reinterpret_cast<UINT_PTR>(templateName)));
    if (!description || !procedure)
        return -1;
    const DialogView* view = dialogView();
    if (!view)
        return -1;
    bool driven = static_cast<bool>(driver);
    if (!driven && !view->dialogDisplayAvailable()) {
        std::fprintf(stderr, "No display for the dialog\n");
        return -1;
    }

    Dialog dialog;
    dialog.description = description;
    dialog.procedure = procedure;
    dialog.caption = description->caption;
    dialog.font = view->makeDialogFont(*description);
    dialog.units = view->baseUnits(dialog.font);
    int width = mulDiv(description->width, dialog.units.x, 4);
    int height = mulDiv(description->height, dialog.units.y, 8);
    dialog.window = createItemWindow(width, height, &DefWindowProcA);
    for (const DialogControl& control : description->controls) {
        auto item = std::make_unique<DialogItem>();
        item->dialog = &dialog;
        item->id = control.id;
        item->kind = kindOf(control);
        item->style = control.style;
        item->text = control.text;
        item->rect.left = mulDiv(control.x, dialog.units.x, 4);
        item->rect.top = mulDiv(control.y, dialog.units.y, 8);
        item->rect.right = item->rect.left + mulDiv(control.width, dialog.units.x, 4);
        item->rect.bottom = item->rect.top + mulDiv(control.height, dialog.units.y, 8);
        item->window =
            createItemWindow(item->rect.right - item->rect.left, item->rect.bottom - item->rect.top,
                             item->kind == ItemKind::frame      ? &blackFrameProc
                             : item->kind == ItemKind::comboBox ? &comboBoxProc
                                                                : &DefWindowProcA);
        dialog.items.push_back(std::move(item));
    }
    openDialogs.push_back(&dialog);
    if (!driven)
        view->buildDialogView(dialog, width, height);

    DialogItem* first = nullptr;
    for (auto& item : dialog.items) {
        if (!first && isTabStop(*item))
            first = item.get();
    }
    INT_PTR setFocus = procedure(dialog.window, WM_INITDIALOG,
                                 reinterpret_cast<WPARAM>(first ? first->window : nullptr), initParam);
    if (setFocus && first && !dialog.ended)
        focusItem(first);

    if (!dialog.ended) {
        if (driven) {
            for (auto& item : dialog.items)
                paintItem(*item);
            driver(dialog.window);
            if (!dialog.ended)
                closeDialogBox(dialog.window);
            if (!dialog.ended)
                dialog.result = -1;
        } else {
            view->runDialogView(dialog, first && setFocus ? first : nullptr);
        }
    }

    view->destroyDialogView(dialog);
    std::erase(openDialogs, &dialog);
    for (auto& item : dialog.items)
        DestroyWindow(item->window);
    DestroyWindow(dialog.window);
    view->freeDialogFont(dialog.font);
    return dialog.result;
}

BOOL WINAPI EndDialog(HWND window, INT_PTR result) {
    Dialog* dialog = dialogOf(window);
    if (!dialog)
        return FALSE;
    dialog->ended = true;
    dialog->result = result;
    dialogView()->hideDialogView(*dialog);
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
    DialogItem* item = itemOf(dialog, id);
    return item ? item->window : nullptr;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
    const char* value = text ? text : "";
    if (Dialog* dialog = dialogOf(window)) {
        dialog->caption = value;
        dialogView()->showCaption(*dialog);
        return TRUE;
    }
    DialogItem* item = itemOfWindow(window);
    if (!item)
        return FALSE;
    item->text = value;
    dialogView()->showText(*item);
    if (isEdit(*item))
        command(item->dialog, item->id, enChange, item->window);
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    char text[16];
    if (isSigned) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    } else {
        std::snprintf(text, sizeof text, "%u", value);
    }
    return SetDlgItemTextA(dialog, id, text);
}

UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    DialogItem* item = itemOf(dialog, id);
    long long value = 0;
    if (!item || !parseNumber(item->text, isSigned, value))
        return 0;
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(value);
}

bool askForShow(HWND owner, const char* current, char* path, std::size_t size) {
    std::string choice;
    const std::string start = current ? current : "";
    if (driver) {
        choice = showChooser ? showChooser(start) : std::string();
    } else {
        Dialog* open = dialogOf(owner);
        const DialogView* view = dialogView();
        if (!open || !view || !open->view || !view->chooseShow(*open, start, choice))
            choice.clear();
    }
    if (choice.empty() || choice.size() + 1 > size)
        return false;
    std::memcpy(path, choice.c_str(), choice.size() + 1);
    return true;
}

// ---- what the tests drive ----

void setShowChooser(ShowChooser chooser) {
    showChooser = std::move(chooser);
}

void setDialogDriver(DialogDriver newDriver) {
    driver = std::move(newDriver);
}

void pressDialogKey(HWND dialog, DialogKey key) {
    if (Dialog* open = dialogOf(dialog))
        pressKey(open, key);
}

void closeDialogBox(HWND dialog) {
    if (Dialog* open = dialogOf(dialog))
        command(open, IDCANCEL, bnClicked, GetDlgItem(dialog, IDCANCEL));
}

void clickDialogButton(HWND dialog, int id) {
    DialogItem* item = itemOf(dialog, id);
    if (item && item->kind == ItemKind::button)
        command(item->dialog, id, bnClicked, item->window);
}

void chooseInDialogItem(HWND dialog, int id, int choice) {
    DialogItem* item = itemOf(dialog, id);
    if (!item || item->kind != ItemKind::comboBox || choice < 0 ||
        choice >= static_cast<int>(item->choices.size()))
        return;
    item->selected = choice;
    dialogView()->showText(*item);
    command(item->dialog, item->id, CBN_SELCHANGE, item->window);
}

void typeIntoDialogItem(HWND dialog, int id, const std::string& text) {
    DialogItem* item = itemOf(dialog, id);
    if (!item || !isEdit(*item) || (item->style & ES_READONLY))
        return;
    std::string kept = keepWhatFits(*item, item->text, item->text.size(), text);
    if (kept.empty())
        return;
    item->text += kept;
    dialogView()->showText(*item);
    command(item->dialog, item->id, enChange, item->window);
}

std::string dialogItemText(HWND dialog, int id) {
    DialogItem* item = itemOf(dialog, id);
    return item ? item->text : std::string();
}

std::string dialogCaption(HWND dialog) {
    Dialog* open = dialogOf(dialog);
    return open ? open->caption : std::string();
}

int dialogFocusId(HWND dialog) {
    Dialog* open = dialogOf(dialog);
    return open && open->focus ? open->focus->id : 0;
}

RECT dialogItemRect(HWND dialog, int id) {
    DialogItem* item = itemOf(dialog, id);
    return item ? item->rect : RECT{0, 0, 0, 0};
}

POINT dialogBaseUnits(HWND dialog) {
    Dialog* open = dialogOf(dialog);
    return open ? open->units : POINT{0, 0};
}

void paintDialogItems(HWND dialog) {
    Dialog* open = dialogOf(dialog);
    if (!open)
        return;
    for (auto& item : open->items)
        paintItem(*item);
}
