// The view of a modal dialog on a display, with GTK 3: the dialog's window,
// a widget for each control at its place, the dialog font and the keys that
// the dialog manager's rules (dialogrules.cpp) take over from GTK. Part of the
// GTK plugin; the USER side reaches it through its table (DialogView).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "platform/linux/plugins/gtk/gtkdisplay.h"
#include "platform/linux/user/dialog.h"
#include "platform/linux/user/dialogdriver.h"
#include "platform/linux/user/windows.h"

namespace platform {

// Each control keeps a record of its GTK widgets, and the handlers tied to those widgets carry the
// control's own address as data. Building makes the window's record, then each widget, then fills
// in its text. Running shows the window and enters the modal loop. User input goes from GTK's
// signals to the dialog rules, and the show functions carry the program's changes back to the
// widgets. Both directions share the settingText flag, which tells the handlers that a change is
// the program's. Destruction lets GTK finish its events before the records are freed.
struct ItemWidgets {
    GtkWidget* widget = nullptr;  // the part that takes the focus and the text
    GtkWidget* placed = nullptr;  // the part that stands in the dialog
};

// The record outlives its window: onDestroy clears the pointer when GTK destroys the window, while
// the record stays until destroyDialogView. Code that touches the window therefore tests both the
// view and this pointer.
struct DialogWindow {
    GtkWidget* window = nullptr;
    // Set only while showText and showCheck run. It is a plain flag, not a count, so the end of
    // either function clears it.
    bool settingText = false;  // the program sets a widget's text: no typing rules
};

struct DialogFont {
    PangoFontDescription* description = nullptr;
};

namespace {

// Null before the widgets are made, after they are freed, and for a frame, which has only a placed
// part. The show functions take null as nothing to do.
GtkWidget* widgetOf(const DialogItem& item) {
    return item.widgets ? item.widgets->widget : nullptr;
}

bool settingText(const DialogItem& item) {
    return item.dialog->view && item.dialog->view->settingText;
}

// Turns Windows' mnemonic marks into GTK's. A doubled ampersand is a literal one, a single one
// becomes the underscore before the mnemonic letter, and an underscore in the text is doubled so
// that GTK shows it. So "&Save_as && go" becomes "_Save__as & go".
std::string mnemonicText(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            result += '&';
            // Steps over the second ampersand of the pair, which would otherwise be read as a
            // mnemonic mark of its own.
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

void onEntryChanged(GtkEditable* editable, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    if (!settingText(*item))
        takeTypedText(item, gtk_entry_get_text(GTK_ENTRY(editable)));
}

void onBufferChanged(GtkTextBuffer* buffer, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    if (settingText(*item))
        return;
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // GTK hands over a newly allocated copy of the whole text, which is freed below once
    // takeTypedText has returned.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    takeTypedText(item, text);
    g_free(text);
}

// Runs before GTK puts the text in, so typing and pasting can be cut down first. If keepWhatFits
// returns as many bytes as were typed, GTK's own insertion goes ahead. Otherwise that insertion is
// stopped, the kept part is inserted here and the bell sounds.
void onEntryInsert(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    if (settingText(*item))
        return;
    std::string current = gtk_entry_get_text(GTK_ENTRY(editable));
    // GTK counts the position in characters, the string in bytes. With "é1" and position 2 the
    // offset is 3, since the accented letter takes two bytes in UTF-8.
    std::size_t at =
        static_cast<std::size_t>(g_utf8_offset_to_pointer(current.c_str(), *position) - current.c_str());
    // A negative length means that the text ends at its null byte; otherwise it need not end in
    // one, so the length must be obeyed.
    std::string typed(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    std::string kept = keepWhatFits(*item, current, at, typed);
    if (kept.size() == typed.size())
        return;
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (!kept.empty()) {
        // The insertion below emits insert-text again. With this handler blocked, the kept part is
        // not checked a second time; onEntryChanged is not blocked and still reports the new text.
        // The call also moves position past what it inserted, which the first emission's caller
        // reads back.
        g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(&onEntryInsert), data);
        gtk_editable_insert_text(editable, kept.c_str(), static_cast<gint>(kept.size()), position);
        g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(&onEntryInsert), data);
    }
    gtk_widget_error_bell(GTK_WIDGET(editable));
}

void onComboChanged(GtkComboBox* combo, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    if (item->dialog->view->settingText)
        return;
    // Stored before the command goes out, so that whoever handles it finds the new choice in the
    // item. GTK gives -1 when no entry is active.
    item->selected = gtk_combo_box_get_active(combo);
    command(item->dialog, item->id, CBN_SELCHANGE, item->window);
}

void onButtonClicked(GtkButton*, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    command(item->dialog, item->id, bnClicked, item->window);
}

void onCheckToggled(GtkToggleButton* button, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    // GTK has already flipped the button when this runs. A click on an unchecked box arrives with
    // the button active and checked false, so toggleCheckBox is called; if both agree already,
    // there is nothing to pass on.
    if (item->dialog->view->settingText || gtk_toggle_button_get_active(button) == item->checked)
        return;
    toggleCheckBox(item);
}

gboolean onFrameDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    // The item paints into its window's frame first, and the window is looked up only afterwards,
    // so the pointer used below is not one from before the painting.
    paintItem(*item);
    Window* window = liveWindow(item->window);
    if (!window)
        return FALSE;
    Surface& frame = window->frame;
    // The surface borrows the frame's pixels without copying them, at four bytes a pixel and with
    // no padding between rows. It is destroyed before the handler returns, so it does not outlast
    // the pixel buffer. RGB24 ignores the top byte of each pixel.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.pixels.data()),
                                            CAIRO_FORMAT_RGB24, frame.width, frame.height, frame.width * 4);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    return TRUE;
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    // Keeps the dialog's idea of the focus in step with GTK's, however the focus moved: by a
    // click, a mnemonic or showFocus. Returning FALSE lets GTK do its own focus work as well.
    item->dialog->focus = item;
    return FALSE;
}

// Moving the focus into an edit box selects its whole text, as the dialog

gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* dialog = static_cast<Dialog*>(data);
    // Keys held with Ctrl or Alt stay with GTK, which needs them for mnemonics and for editing
    // shortcuts such as copy and paste.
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
        // Shift+Tab commonly arrives as this key symbol instead of Tab with the shift bit, so both
        // forms lead to the same step backwards.
        case GDK_KEY_ISO_Left_Tab:
            pressKey(dialog, DialogKey::shiftTab);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* dialog = static_cast<Dialog*>(data);
    command(dialog, IDCANCEL, bnClicked, GetDlgItem(dialog->window, IDCANCEL));
    // TRUE keeps GTK from destroying the window by itself. The close box only sends the Cancel
    // command, and what follows is up to the dialog.
    return TRUE;
}

// Another client destroyed the window (or the dialog's end did): with no
// window left the dialog ends as by its close box, and if that did not end
// it, as after Cancel.
void onDestroy(GtkWidget*, gpointer data) {
    auto* dialog = static_cast<Dialog*>(data);
    // Cleared before the command below, because the handling of it may come back to showCaption or
    // hideDialogView, which use the window only if this pointer is set.
    dialog->view->window = nullptr;
    if (dialog->ended)
        return;
    command(dialog, IDCANCEL, bnClicked, GetDlgItem(dialog->window, IDCANCEL));
    if (!dialog->ended) {
        dialog->ended = true;
        dialog->result = 0;
    }
}

// The theme's padding and minimum sizes would not fit the template's boxes:
// the widgets get the dialog font and Windows' spare frames.
void applyDialogStyle(GtkWidget* window, const Dialog& dialog) {
    // The name is really a comma-separated list of families, as makeDialogFont built it, and goes
    // into the style sheet unquoted so that it stays a list of fallbacks there.
    gchar* family = g_strdup(pango_font_description_get_family(dialog.font->description));
    char css[1024];
    std::snprintf(css, sizeof css,
                  "* { font-family: %s; font-size: %dpx; }\n"
                  "entry, button, scrolledwindow, textview { min-height: 0; min-width: 0; }\n"
                  "entry { padding: 0 1px; border-radius: 0; }\n"
                  "button { padding: 0; }\n"
                  "scrolledwindow, scrolledwindow frame { border-radius: 0; }\n"
                  "textview text { padding: 0 1px; }\n",
                  family, pango_font_description_get_size(dialog.font->description) / PANGO_SCALE);
    g_free(family);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so this one can go while the style stays
    // in force.
    g_object_unref(provider);
}

// The handlers get the item's address, so the item must stay where it is for as long as its
// widgets live. The dialog's list holds pointers to its items, so growing the list does not move
// them.
void makeWidget(DialogItem& item) {
    auto* widgets = new ItemWidgets;
    item.widgets = widgets;
    switch (item.kind) {
        case ItemKind::label: {
            GtkWidget* label = gtk_label_new(nullptr);
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
            gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
            widgets->widget = widgets->placed = label;
            break;
        }
        case ItemKind::frame: {
            // A frame leaves widget null: it takes neither text nor focus, and its contents come
            // from onFrameDraw.
            widgets->placed = gtk_drawing_area_new();
            g_signal_connect(widgets->placed, "draw", G_CALLBACK(onFrameDraw), &item);
            break;
        }
        case ItemKind::edit: {
            GtkWidget* entry = gtk_entry_new();
            // An entry asks by default for room for many characters, which could make it wider
            // than the template's box. One character lets the size request below decide.
            gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
            gtk_entry_set_max_width_chars(GTK_ENTRY(entry), 1);
            gtk_entry_set_has_frame(GTK_ENTRY(entry), (item.style & WS_BORDER) != 0);
            g_signal_connect(entry, "insert-text", G_CALLBACK(onEntryInsert), &item);
            g_signal_connect(entry, "changed", G_CALLBACK(onEntryChanged), &item);
            widgets->widget = widgets->placed = entry;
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
            widgets->widget = view;
            widgets->placed = scroller;
            break;
        }
        case ItemKind::button: {
            // Made with an empty mnemonic label so that the button reads underscores as mnemonic
            // marks; showText sets the real label later.
            GtkWidget* button = gtk_button_new_with_mnemonic("");
            // GTK accepts a widget as the window's default only if it has this property, and
            // buildDialogView may choose this button.
            gtk_widget_set_can_default(button, TRUE);
            g_signal_connect(button, "clicked", G_CALLBACK(onButtonClicked), &item);
            widgets->widget = widgets->placed = button;
            break;
        }
        case ItemKind::comboBox: {
            GtkWidget* combo = gtk_combo_box_text_new();
            g_signal_connect(combo, "changed", G_CALLBACK(onComboChanged), &item);
            widgets->widget = widgets->placed = combo;
            break;
        }
        case ItemKind::checkBox: {
            GtkWidget* box = gtk_check_button_new_with_mnemonic("");
            g_signal_connect(box, "toggled", G_CALLBACK(onCheckToggled), &item);
            widgets->widget = widgets->placed = box;
            break;
        }
    }
    // A drop-down list's template height takes in its open list; closed, it
    // is one line high.
    gtk_widget_set_size_request(widgets->placed, item.rect.right - item.rect.left,
                                item.kind == ItemKind::comboBox ? -1 : item.rect.bottom - item.rect.top);
    // The focus handler goes on the inner part, so for a multi-line edit it is the text view and
    // not the scroller around it that reports the focus.
    if (widgets->widget) {
        gtk_widget_set_can_focus(widgets->widget, isTabStop(item));
        g_signal_connect(widgets->widget, "focus-in-event", G_CALLBACK(onFocusIn), &item);
    }
}

DialogFont* makeDialogFont(const DialogTemplate& description) {
    PangoFontDescription* font = pango_font_description_new();
    // "Helv" and its kin are Windows' names for the plain sans-serif face.
    std::string families = description.fontName + ",Helvetica,Sans";
    pango_font_description_set_family(font, families.c_str());
    // Windows asks for -MulDiv(points, 96, 72) pixels: the em height.
    pango_font_description_set_absolute_size(font, mulDiv(description.fontPoints, 96, 72) * PANGO_SCALE);
    return new DialogFont{font};
}

void freeDialogFont(DialogFont* font) {
    pango_font_description_free(font->description);
    delete font;
}

// Measures with a context of its own from the default font map, so it needs no window and works
// before the view is built.
int textWidth(const DialogFont* font, const std::string& text) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font->description);
    pango_layout_set_text(layout, text.c_str(), -1);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    g_object_unref(context);
    return width;
}

POINT baseUnits(const DialogFont* font) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font->description, nullptr);
    LONG height = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics)) +
                  PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    int letters = textWidth(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average letter width, rounded to the nearest pixel by halving a doubled average: 52
    // letters that take 338 pixels give 338 / 26 = 13, then (13 + 1) / 2 = 7.
    return {(letters / 26 + 1) / 2, height};
}

bool dialogDisplayAvailable() {
    return gtkDisplayReady();
}

void showText(DialogItem& item);

void buildDialogView(Dialog& dialog, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The view must exist before the first showText below, which sets the flag in it.
    dialog.view = new DialogWindow{window};
    applyDialogStyle(window, dialog);
    gtk_window_set_title(GTK_WINDOW(window), dialog.caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    // Template positions count quarters of the horizontal base unit and eighths of the vertical
    // one. With units of 6 by 13, a template position of 20, 16 becomes 30, 26 in pixels.
    gtk_window_move(GTK_WINDOW(window), mulDiv(dialog.description->x, dialog.units.x, 4),
                    mulDiv(dialog.description->y, dialog.units.y, 8));
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, width, height);
    gtk_container_add(GTK_CONTAINER(window), fixed);

    for (auto& item : dialog.items) {
        makeWidget(*item);
        gtk_fixed_put(GTK_FIXED(fixed), item->widgets->placed, item->rect.left, item->rect.top);
        showText(*item);
        if (isDefaultButton(*item))
            gtk_window_set_default(GTK_WINDOW(window), item->widgets->widget);
    }
    // A label's mnemonic moves the focus to the next control that takes it.
    for (std::size_t i = 0; i < dialog.items.size(); ++i) {
        if (dialog.items[i]->kind != ItemKind::label)
            continue;
        for (std::size_t j = i + 1; j < dialog.items.size(); ++j) {
            // Frames have no widget and are passed over: for a label, a frame and an edit box in
            // that order, the label's mnemonic goes to the edit box if that is a tab stop. The
            // search ends at the first match.
            if (isTabStop(*dialog.items[j]) && widgetOf(*dialog.items[j])) {
                gtk_label_set_mnemonic_widget(GTK_LABEL(widgetOf(*dialog.items[i])),
                                              widgetOf(*dialog.items[j]));
                break;
            }
        }
    }
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), &dialog);
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), &dialog);
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), &dialog);

    GdkRGBA colour{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_background_color(gtk_widget_get_style_context(window), GTK_STATE_FLAG_NORMAL,
                                           &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (colour.alpha > 0) {
        // Maps 0 to 1 onto 0 to 255, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128. The three
        // channels are packed as red, green, blue from the high byte down.
        auto channel = [](double value) { return static_cast<std::uint32_t>(value * 255.0 + 0.5); };
        dialog.face = channel(colour.red) << 16 | channel(colour.green) << 8 | channel(colour.blue);
    }
}

void runDialogView(Dialog& dialog, DialogItem* initialFocus) {
    gtk_widget_show_all(dialog.view->window);
    if (initialFocus)
        focusItem(initialFocus);
    runModalLoop(dialog.ended);
}

void hideDialogView(Dialog& dialog) {
    if (dialog.view && dialog.view->window)
        gtk_widget_hide(dialog.view->window);
}

void destroyDialogView(Dialog& dialog) {
    if (!dialog.view)
        return;
    // Destroying the window takes its child widgets with it and runs onDestroy, which clears the
    // pointer. It is already null if something else destroyed the window first.
    if (dialog.view->window)
        gtk_widget_destroy(dialog.view->window);
    // Events still queued may run handlers that read the items and the view, so they are worked
    // off before either record is deleted.
    while (gtk_events_pending())
        gtk_main_iteration();
    for (auto& item : dialog.items) {
        delete item->widgets;
        item->widgets = nullptr;
    }
    delete dialog.view;
    dialog.view = nullptr;
}

// GTK's predefined responses are negative, so a positive number cannot be mistaken for one of
// them.
constexpr gint useFolderResponse = 1;

// Runs the chooser until it is answered. Cancelling or closing it leaves choice untouched, so
// choice has to come in empty for false to mean that nothing was picked.
bool chooseShow(Dialog& owner, const std::string& current, std::string& choice) {
    GtkWindow* parent = owner.view && owner.view->window ? GTK_WINDOW(owner.view->window) : nullptr;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        "Choose a show file or a folder of photos", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "Use this _folder", useFolderResponse, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    if (!current.empty()) {
        // A folder is opened to show what is in it, while a file is selected within its own
        // folder.
        if (g_file_test(current.c_str(), G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(files, current.c_str());
        else
            gtk_file_chooser_set_filename(files, current.c_str());
    }
    const gint response = gtk_dialog_run(GTK_DIALOG(chooser));
    gchar* chosen = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(files)
                    : response == useFolderResponse ? gtk_file_chooser_get_current_folder(files)
                                                    : nullptr;
    if (chosen)
        choice = chosen;
    g_free(chosen);
    gtk_widget_destroy(chooser);
    while (gtk_events_pending())
        gtk_main_iteration();
    return !choice.empty();
}

void showCaption(Dialog& dialog) {
    if (dialog.view && dialog.view->window)
        gtk_window_set_title(GTK_WINDOW(dialog.view->window), dialog.caption.c_str());
}

void showText(DialogItem& item) {
    GtkWidget* widget = widgetOf(item);
    if (!widget)
        return;
    // GTK's setters emit their change signals before they return. Without the flag, the program's
    // own text would pass through the typing rules and be reported as typed.
    item.dialog->view->settingText = true;
    switch (item.kind) {
        case ItemKind::edit:
            gtk_entry_set_text(GTK_ENTRY(widget), item.text.c_str());
            break;
        case ItemKind::multiLineEdit:
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), item.text.c_str(), -1);
            break;
        case ItemKind::button:
        case ItemKind::checkBox:
            gtk_button_set_label(GTK_BUTTON(widget), mnemonicText(item.text).c_str());
            break;
        case ItemKind::label:
            gtk_label_set_text_with_mnemonic(GTK_LABEL(widget), mnemonicText(item.text).c_str());
            break;
        case ItemKind::comboBox:
            // Emptying the list can emit a change with no active entry. The flag matters here:
            // onComboChanged would otherwise store -1 in item.selected, and the last step would
            // then select nothing.
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget));
            for (const std::string& choice : item.choices)
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), choice.c_str());
            gtk_combo_box_set_active(GTK_COMBO_BOX(widget), item.selected);
            break;
        case ItemKind::frame:
            break;
    }
    item.dialog->view->settingText = false;
}

void showFocus(DialogItem& item) {
    GtkWidget* widget = widgetOf(item);
    if (!widget)
        return;
    gtk_widget_grab_focus(widget);
    // The selection is made after the focus is grabbed, since grabbing can change an entry's
    // selection. An end of -1 means the end of the text.
    if (item.kind == ItemKind::edit)
        gtk_editable_select_region(GTK_EDITABLE(widget), 0, -1);
    if (item.kind == ItemKind::multiLineEdit) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start;
        GtkTextIter end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // The first position given is where the cursor goes, so the whole text is selected with
        // the cursor at its start.
        gtk_text_buffer_select_range(buffer, &start, &end);
    }
}

void showCheck(DialogItem& item) {
    GtkWidget* widget = widgetOf(item);
    if (!widget)
        return;
    // Setting a different state emits toggled at once; the flag stops onCheckToggled from taking
    // that for a click and toggling the item again.
    item.dialog->view->settingText = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), item.checked);
    item.dialog->view->settingText = false;
}

}  // namespace

// The plugin's one entry: the view as the USER side calls it.
extern "C" [[gnu::visibility("default")]] const DialogView vellumineDialogView = {
    .makeDialogFont = makeDialogFont,
    .freeDialogFont = freeDialogFont,
    .textWidth = textWidth,
    .baseUnits = baseUnits,
    .dialogDisplayAvailable = dialogDisplayAvailable,
    .buildDialogView = buildDialogView,
    .runDialogView = runDialogView,
    .hideDialogView = hideDialogView,
    .destroyDialogView = destroyDialogView,
    .showCaption = showCaption,
    .showText = showText,
    .showFocus = showFocus,
    .chooseShow = chooseShow,
    .showCheck = showCheck,
};

}  // namespace platform
