// The Linux build reads the same resource script as Windows: the string table
// and the configuration dialog as the script states them.
#include <gtest/gtest.h>

#include "platform/linux/kernel/resources.h"
#include "resource.h"

TEST(Resources, StringTable) {
    ASSERT_NE(resourceString(IDS_DESCRIPTION), nullptr);
    EXPECT_STREQ(resourceString(IDS_DESCRIPTION), "Vellumine");
    EXPECT_STREQ(resourceString(IDS_SETTINGS_FILE), "control.ini");
    EXPECT_EQ(resourceString(4711), nullptr);
}

TEST(Resources, ConfigurationDialog) {
    const DialogTemplate* dialog = resourceDialog(DLG_SCRNSAVECONFIGURE);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->x, 34);
    EXPECT_EQ(dialog->y, 32);
    EXPECT_EQ(dialog->width, 255);
    // 174, a row for the Monitors choice and one for the show to play.
    EXPECT_EQ(dialog->height, 210);
    EXPECT_EQ(dialog->fontName, "Helv");
    EXPECT_EQ(dialog->fontPoints, 8);
    EXPECT_TRUE(dialog->style & WS_CAPTION);
    EXPECT_TRUE(dialog->style & WS_SYSMENU);

    struct Expected {
        int id;
        const char* className;
        const char* text;
        int x, y, width, height;
        DWORD required;
        DWORD absent;
    };
    const Expected expected[] = {
        {50, "STATIC", "&Time interval:", 147, 148, 55, 8, 0, 0},
        {101, "EDIT", "", 202, 145, 17, 12, WS_BORDER | WS_TABSTOP, ES_AUTOHSCROLL | ES_MULTILINE},
        {-1, "STATIC", "ms", 223, 148, 12, 10, 0, 0},
        {1, "BUTTON", "OK", 11, 150, 49, 16, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
        {2, "BUTTON", "Cancel", 73, 150, 49, 16, WS_TABSTOP, BS_DEFPUSHBUTTON},
        {-1, "STATIC", "Created By:", 9, 74, 44, 9, WS_GROUP, 0},
        {1001, "EDIT", "", 53, 74, 185, 29, ES_MULTILINE | ES_READONLY | WS_BORDER | WS_TABSTOP,
         ES_AUTOHSCROLL},
        {-1, "STATIC", "Copyright:", 9, 112, 38, 9, WS_GROUP, 0},
        {1002, "EDIT", "", 53, 112, 185, 29, ES_MULTILINE | ES_READONLY | WS_BORDER | WS_TABSTOP,
         ES_AUTOHSCROLL},
        {1003, "STATIC", "", 13, 7, 228, 57, SS_BLACKFRAME, 0},
        {51, "STATIC", "&Monitors:", 9, 175, 38, 9, WS_GROUP, 0},
        {1004, "COMBOBOX", "", 53, 173, 120, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
        {1010, "STATIC", "Show:", 9, 193, 38, 9, WS_GROUP, 0},
        {1011, "EDIT", "", 53, 191, 130, 12, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP,
         ES_MULTILINE},
        {1012, "BUTTON", "C&hoose...", 189, 190, 49, 14, WS_TABSTOP, BS_DEFPUSHBUTTON},
    };
    ASSERT_EQ(dialog->controls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const DialogControl& control = dialog->controls[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.text);
        EXPECT_EQ(control.id, want.id);
        EXPECT_EQ(control.className, want.className);
        EXPECT_EQ(control.text, want.text);
        EXPECT_EQ(control.x, want.x);
        EXPECT_EQ(control.y, want.y);
        EXPECT_EQ(control.width, want.width);
        EXPECT_EQ(control.height, want.height);
        EXPECT_EQ(control.style & want.required, want.required);
        EXPECT_EQ(control.style & want.absent, 0u);
    }
}
