// Modal dialogs from the resource script's templates, the Windows way: dialog
// units from the dialog font, controls at their positions, template order as
// tab order, the default button, Enter, Escape and the close box, and the
// dialog item services. Shown with GTK 3 on a display; without one a driver
// (the tests) stands in for the user. Controls are platform windows, so
// their procedures can be replaced and their drawing contexts drawn on.
#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/host/host.h"
#include "platform/linux/internal.h"
#include "platform/linux/kernel/resources.h"

namespace {

constexpr WORD bnClicked = 0x0000;
constexpr WORD enChange = 0x0300;
constexpr DWORD staticKindMask = 0x1F;
constexpr DWORD buttonKindMask = 0x0F;
// The interior of a frame: the dialog's face colour where no theme says otherwise.
constexpr std::uint32_t defaultFace = 0xF0F0F0;

enum class ItemKind { label, frame, edit, multiLineEdit, button };

struct Dialog;

struct DialogItem {
    Dialog* dialog = nullptr;
    HWND window = nullptr;
    int id = 0;
    ItemKind kind = ItemKind::label;
    DWORD style = 0;
    RECT rect{};  // pixels, in the dialog's client area
    std::string text;
    GtkWidget* widget = nullptr;  // the part that takes the focus and the text
    GtkWidget* placed = nullptr;  // the part that stands in the dialog
    bool painting = false;        // a WM_PAINT of the item is under way
};

struct Dialog {
    HWND window = nullptr;
    const DialogTemplate* description = nullptr;
    DLGPROC procedure = nullptr;
    PangoFontDescription* font = nullptr;
    POINT units{};  // the dialog base units in pixels
    std::string caption;
    std::vector<std::unique_ptr<DialogItem>> items;
    DialogItem* focus = nullptr;
    std::uint32_t face = defaultFace;
    bool ended = false;
    INT_PTR result = 0;
    bool settingText = false;  // the program sets a widget's text: no typing rules
    GtkWidget* gtkWindow = nullptr;
};

std::vector<Dialog*> openDialogs;
DialogDriver driver;

WPARAM makeWParam(int low, WORD high) {
    return static_cast<WPARAM>(static_cast<WORD>(low)) | static_cast<WPARAM>(high) << 16;
}

// Windows' MulDiv: the product over the divisor, rounded half away from zero.
int mulDiv(int value, int numerator, int denominator) {
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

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

ItemKind kindOf(const DialogControl& control) {
    if (control.className == "BUTTON")
        return ItemKind::button;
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

// ---- the dialog font ----

PangoFontDescription* makeFont(const DialogTemplate& description) {
    PangoFontDescription* font = pango_font_description_new();
    // "Helv" and its kin are Windows' names for the plain sans-serif face.
    std::string families = description.fontName + ",Helvetica,Sans";
    pango_font_description_set_family(font, families.c_str());
    // Windows asks for -MulDiv(points, 96, 72) pixels: the em height.
    pango_font_description_set_absolute_size(font, mulDiv(description.fontPoints, 96, 72) * PANGO_SCALE);
    return font;
}

int textWidth(PangoFontDescription* font, const std::string& text) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    g_object_unref(context);
    return width;
}

// As Windows does: the average width of the 52 letters, rounded, and the
// font's height (ascent plus descent).
POINT baseUnits(PangoFontDescription* font) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
    LONG height = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics)) +
                  PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    int letters = textWidth(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(letters / 26 + 1) / 2, height};
}

// Of the typed text, the characters that still fit in a single-line edit box
// without automatic horizontal scrolling, inserted at byte offset at.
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
        if (textWidth(item.dialog->font, candidate) > available)
            break;
        kept += character;
        offset = next;
    }
    return kept;
}

// ---- control windows ----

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

// Frames draw on their own pixels at every paint, as Windows sends WM_PAINT at
// every exposure; the other controls are drawn by GTK. A paint that shows a
// message box is not entered again from that box's own exposures.
void paintItem(DialogItem& item) {
    if (item.kind != ItemKind::frame || item.painting)
        return;
    item.painting = true;
    SendMessageA(item.window, WM_PAINT, 0, 0);
    item.painting = false;
}

// The dialog and its controls are platform windows: their procedures can be
// replaced, and GetDC gives a context on their own pixels. Input reaches them
// through the dialog, never through the platform's own input rules.
HWND createItemWindow(int width, int height, WNDPROC procedure) {
    return platform::createWindow(width, height, procedure, platform::WindowMode::preview);
}

// ---- GTK ----

std::string mnemonicText(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            result += '&';
            ++i;
        } else if (text[i] == '&') {
            result += '_';
        } else if (text[i] == '_') {
            result += "__";
        } else {
            result += text[i];
        }
    }
    return result;
}

void showText(DialogItem& item) {
    if (!item.widget)
        return;
    item.dialog->settingText = true;
    switch (item.kind) {
        case ItemKind::edit:
            gtk_entry_set_text(GTK_ENTRY(item.widget), item.text.c_str());
            break;
        case ItemKind::multiLineEdit:
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(item.widget)), item.text.c_str(),
                                     -1);
            break;
        case ItemKind::button:
            gtk_button_set_label(GTK_BUTTON(item.widget), mnemonicText(item.text).c_str());
            break;
        case ItemKind::label:
            gtk_label_set_text_with_mnemonic(GTK_LABEL(item.widget), mnemonicText(item.text).c_str());
            break;
        case ItemKind::frame:
            break;
    }
    item.dialog->settingText = false;
}

void takeTypedText(DialogItem* item, std::string text) {
    if (item->dialog->settingText || text == item->text)
        return;
    item->text = std::move(text);
    command(item->dialog, item->id, enChange, item->window);
}

void onEntryChanged(GtkEditable* editable, gpointer data) {
    takeTypedText(static_cast<DialogItem*>(data), gtk_entry_get_text(GTK_ENTRY(editable)));
}

void onBufferChanged(GtkTextBuffer* buffer, gpointer data) {
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    takeTypedText(static_cast<DialogItem*>(data), text);
    g_free(text);
}

void onEntryInsert(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    if (item->dialog->settingText)
        return;
    std::string current = gtk_entry_get_text(GTK_ENTRY(editable));
    std::size_t at =
        static_cast<std::size_t>(g_utf8_offset_to_pointer(current.c_str(), *position) - current.c_str());
    std::string typed(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    std::string kept = keepWhatFits(*item, current, at, typed);
    if (kept.size() == typed.size())
        return;
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (!kept.empty()) {
        g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(&onEntryInsert), data);
        gtk_editable_insert_text(editable, kept.c_str(), static_cast<gint>(kept.size()), position);
        g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(&onEntryInsert), data);
    }
    gtk_widget_error_bell(GTK_WIDGET(editable));
}

void onButtonClicked(GtkButton*, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    command(item->dialog, item->id, bnClicked, item->window);
}

gboolean onFrameDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    paintItem(*item);
    FrameView view = windowPixels(item->window);
    if (!view.pixels)
        return FALSE;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(view.pixels)), CAIRO_FORMAT_RGB24,
        view.width, view.height, view.stride * 4);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    return TRUE;
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    item->dialog->focus = item;
    return FALSE;
}

// Moving the focus into an edit box selects its whole text, as the dialog
// manager does.
void focusItem(DialogItem* item) {
    item->dialog->focus = item;
    if (!item->widget)
        return;
    gtk_widget_grab_focus(item->widget);
    if (item->kind == ItemKind::edit)
        gtk_editable_select_region(GTK_EDITABLE(item->widget), 0, -1);
    if (item->kind == ItemKind::multiLineEdit) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(item->widget));
        GtkTextIter start;
        GtkTextIter end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gtk_text_buffer_select_range(buffer, &start, &end);
    }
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

gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* dialog = static_cast<Dialog*>(data);
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))
        return FALSE;
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            pressKey(dialog, DialogKey::enter);
            return TRUE;
        case GDK_KEY_Escape:
            pressKey(dialog, DialogKey::escape);
            return TRUE;
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
            pressKey(dialog, event->state & GDK_SHIFT_MASK ? DialogKey::shiftTab : DialogKey::tab);
            return TRUE;
        case GDK_KEY_ISO_Left_Tab:
            pressKey(dialog, DialogKey::shiftTab);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    closeDialogBox(static_cast<Dialog*>(data)->window);
    return TRUE;
}

// The theme's padding and minimum sizes would not fit the template's boxes:
// the widgets get the dialog font and Windows' spare frames.
void applyDialogStyle(GtkWidget* window, const Dialog& dialog) {
    gchar* family = g_strdup(pango_font_description_get_family(dialog.font));
    char css[1024];
    std::snprintf(css, sizeof css,
                  "* { font-family: %s; font-size: %dpx; }\n"
                  "entry, button, scrolledwindow, textview { min-height: 0; min-width: 0; }\n"
                  "entry { padding: 0 1px; border-radius: 0; }\n"
                  "button { padding: 0; }\n"
                  "scrolledwindow, scrolledwindow frame { border-radius: 0; }\n"
                  "textview text { padding: 0 1px; }\n",
                  family, pango_font_description_get_size(dialog.font) / PANGO_SCALE);
    g_free(family);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void makeWidget(DialogItem& item) {
    switch (item.kind) {
        case ItemKind::label: {
            GtkWidget* label = gtk_label_new(nullptr);
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
            gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
            item.widget = item.placed = label;
            break;
        }
        case ItemKind::frame: {
            item.placed = gtk_drawing_area_new();
            g_signal_connect(item.placed, "draw", G_CALLBACK(onFrameDraw), &item);
            break;
        }
        case ItemKind::edit: {
            GtkWidget* entry = gtk_entry_new();
            gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
            gtk_entry_set_max_width_chars(GTK_ENTRY(entry), 1);
            gtk_entry_set_has_frame(GTK_ENTRY(entry), (item.style & WS_BORDER) != 0);
            g_signal_connect(entry, "insert-text", G_CALLBACK(onEntryInsert), &item);
            g_signal_connect(entry, "changed", G_CALLBACK(onEntryChanged), &item);
            item.widget = item.placed = entry;
            break;
        }
        case ItemKind::multiLineEdit: {
            GtkWidget* view = gtk_text_view_new();
            gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
            gtk_text_view_set_editable(GTK_TEXT_VIEW(view), (item.style & ES_READONLY) == 0);
            g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed",
                             G_CALLBACK(onBufferChanged), &item);
            // No scroll bar, and a box that keeps its size whatever the text.
            GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                           GTK_POLICY_EXTERNAL);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller),
                                                item.style & WS_BORDER ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
            gtk_container_add(GTK_CONTAINER(scroller), view);
            item.widget = view;
            item.placed = scroller;
            break;
        }
        case ItemKind::button: {
            GtkWidget* button = gtk_button_new_with_mnemonic("");
            gtk_widget_set_can_default(button, TRUE);
            g_signal_connect(button, "clicked", G_CALLBACK(onButtonClicked), &item);
            item.widget = item.placed = button;
            break;
        }
    }
    gtk_widget_set_size_request(item.placed, item.rect.right - item.rect.left,
                                item.rect.bottom - item.rect.top);
    if (item.widget) {
        gtk_widget_set_can_focus(item.widget, isTabStop(item));
        g_signal_connect(item.widget, "focus-in-event", G_CALLBACK(onFocusIn), &item);
    }
}

void buildWindow(Dialog& dialog, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    dialog.gtkWindow = window;
    applyDialogStyle(window, dialog);
    gtk_window_set_title(GTK_WINDOW(window), dialog.caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_move(GTK_WINDOW(window), mulDiv(dialog.description->x, dialog.units.x, 4),
                    mulDiv(dialog.description->y, dialog.units.y, 8));
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, width, height);
    gtk_container_add(GTK_CONTAINER(window), fixed);

    for (auto& item : dialog.items) {
        makeWidget(*item);
        gtk_fixed_put(GTK_FIXED(fixed), item->placed, item->rect.left, item->rect.top);
        showText(*item);
        if (isDefaultButton(*item))
            gtk_window_set_default(GTK_WINDOW(window), item->widget);
    }
    // A label's mnemonic moves the focus to the next control that takes it.
    for (std::size_t i = 0; i < dialog.items.size(); ++i) {
        if (dialog.items[i]->kind != ItemKind::label)
            continue;
        for (std::size_t j = i + 1; j < dialog.items.size(); ++j) {
            if (isTabStop(*dialog.items[j]) && dialog.items[j]->widget) {
                gtk_label_set_mnemonic_widget(GTK_LABEL(dialog.items[i]->widget), dialog.items[j]->widget);
                break;
            }
        }
    }
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), &dialog);
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), &dialog);

    GdkRGBA colour{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_background_color(gtk_widget_get_style_context(window), GTK_STATE_FLAG_NORMAL,
                                           &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (colour.alpha > 0) {
        auto channel = [](double value) { return static_cast<std::uint32_t>(value * 255.0 + 0.5); };
        dialog.face = channel(colour.red) << 16 | channel(colour.green) << 8 | channel(colour.blue);
    }
}

bool displayAvailable() {
    static const bool available = gtk_init_check(nullptr, nullptr);
    return available;
}

// Parses a whole text as a decimal number: blanks around it, a minus sign only
// when signed, at least one digit, nothing else, and within the type's range.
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

}  // namespace

// ---- the dialog services ----

INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC procedure, LPARAM initParam) {
    const DialogTemplate* description = resourceDialog(LOWORD(reinterpret_cast<UINT_PTR>(templateName)));
    if (!description || !procedure)
        return -1;
    bool driven = static_cast<bool>(driver);
    if (!driven && !displayAvailable()) {
        std::fprintf(stderr, "No display for the dialog\n");
        return -1;
    }

    Dialog dialog;
    dialog.description = description;
    dialog.procedure = procedure;
    dialog.caption = description->caption;
    dialog.font = makeFont(*description);
    dialog.units = baseUnits(dialog.font);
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
                             item->kind == ItemKind::frame ? &blackFrameProc : &DefWindowProcA);
        dialog.items.push_back(std::move(item));
    }
    openDialogs.push_back(&dialog);
    if (!driven)
        buildWindow(dialog, width, height);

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
            gtk_widget_show_all(dialog.gtkWindow);
            if (first && setFocus)
                focusItem(first);
            while (!dialog.ended)
                gtk_main_iteration();
        }
    }

    if (dialog.gtkWindow) {
        gtk_widget_destroy(dialog.gtkWindow);
        while (gtk_events_pending())
            gtk_main_iteration();
    }
    std::erase(openDialogs, &dialog);
    for (auto& item : dialog.items)
        DestroyWindow(item->window);
    DestroyWindow(dialog.window);
    pango_font_description_free(dialog.font);
    return dialog.result;
}

BOOL WINAPI EndDialog(HWND window, INT_PTR result) {
    Dialog* dialog = dialogOf(window);
    if (!dialog)
        return FALSE;
    dialog->ended = true;
    dialog->result = result;
    if (dialog->gtkWindow)
        gtk_widget_hide(dialog->gtkWindow);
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
        if (dialog->gtkWindow)
            gtk_window_set_title(GTK_WINDOW(dialog->gtkWindow), value);
        return TRUE;
    }
    DialogItem* item = itemOfWindow(window);
    if (!item)
        return FALSE;
    item->text = value;
    showText(*item);
    if (isEdit(*item))
        command(item->dialog, item->id, enChange, item->window);
    return TRUE;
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

// ---- what the tests drive ----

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

void typeIntoDialogItem(HWND dialog, int id, const std::string& text) {
    DialogItem* item = itemOf(dialog, id);
    if (!item || !isEdit(*item) || (item->style & ES_READONLY))
        return;
    std::string kept = keepWhatFits(*item, item->text, item->text.size(), text);
    if (kept.empty())
        return;
    item->text += kept;
    showText(*item);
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
