// The settings dialog driven without a display: the interval setting through
// OK, Cancel, Enter and Escape, the show's texts, the logo in its frame and
// the temporary file, and the dialog services it runs on. The test links with
// the platform's GetTempPathA wrapped, so that it can give a temporary
// directory longer than the dialog's buffer, as Windows may (the platform
// itself passes such a TMPDIR over).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/linux/host/host.h"
#include "platform/linux/user/dialogdriver.h"
#include "platform/linux/user/messagebox.h"
#include "resource.h"
#include "shell/config.h"
#include "show/showtest.h"

namespace {
// When not empty, the temporary directory GetTempPathA gives.
std::string givenTempPath;
}  // namespace

extern "C" {
// The names follow the linker's --wrap convention: a call to GetTempPathA lands in
// __wrap_GetTempPathA, while __real_GetTempPathA reaches the platform's own function. Both need C
// linkage, because the linker matches these exact unmangled names.
DWORD WINAPI __real_GetTempPathA(DWORD bufferLength, LPSTR buffer);

// Stands in for GetTempPathA in the whole test program. While givenTempPath is empty the platform
// answers; otherwise the given path is returned under the same contract as on Windows.
DWORD WINAPI __wrap_GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    if (givenTempPath.empty())
        return __real_GetTempPathA(bufferLength, buffer);
    // The two returns count differently, as in the Windows call: a buffer that is too small stays
    // untouched and the result is the size needed with the terminating null, while success gives
    // the length without it. A path of 3 characters fits a buffer of 4 and returns 3; with a
    // buffer of 3 it returns 4. A caller tells failure by a result larger than its buffer.
    if (givenTempPath.size() + 1 > bufferLength)
        return static_cast<DWORD>(givenTempPath.size() + 1);
    std::memcpy(buffer, givenTempPath.c_str(), givenTempPath.size() + 1);
    return static_cast<DWORD>(givenTempPath.size());
}
}

namespace {

INT_PTR CALLBACK configureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

// Reads in binary, so that \r\n in a settings file is compared byte for byte. A file that cannot
// be opened gives "", the same as an empty one; where a test must know that no file was written,
// it asks exists() instead.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement, before a dialog opened afterwards reads the file.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// The stride counts pixels, not bytes, and may differ from the width, so rows must be stepped by
// it. The cast keeps the product from being computed in int. Nothing is checked: x and y must lie
// inside the view.
std::uint32_t pixelAt(const FrameView& view, int x, int y) {
    return view.pixels[static_cast<std::size_t>(y) * view.stride + x];
}
// Pixels hold red in bits 16 to 23 and green in bits 8 to 15. The shift binds tighter than the
// mask: 0x00C86432 gives red 0xC8 = 200 and green 0x64 = 100.
int red(std::uint32_t pixel) {
    return static_cast<int>(pixel >> 16 & 0xFF);
}
int green(std::uint32_t pixel) {
    return static_cast<int>(pixel >> 8 & 0xFF);
}

// Gives a test its own Windows directory, for the settings file and the installed show, and its
// own temporary directory. A test writes its files first, then calls run() with a driver that
// works the open dialog, and checks the captured values and the files once the dialog has ended.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings and the show are placed in this directory, so the variable has to be set
        // before a dialog opens.
        setenv("VELLUMINE_WINDIR", windows.path().c_str(), 1);
        setMessageBoxMode(MessageBoxMode::standardError);
        // The record of message boxes outlives a single test, so it is cleared here; otherwise the
        // checks for no box, or for exactly one, would count those of earlier tests.
        clearRecordedMessageBoxes();
    }
    void TearDown() override {
        // The driver is shared state and its lambda refers to locals of the finished test body, so
        // it must not stay installed.
        setDialogDriver(nullptr);
        unsetenv("VELLUMINE_WINDIR");
        // Runs after the body of each test on this fixture, and so checks the removal of the
        // logo's file on every way out of the dialog they take. A test that puts something of its
        // own into temp has to remove it before it ends.
        EXPECT_EQ(temp.entries(), std::vector<std::string>{}) << "the dialog left temporary files";
    }

    std::string settings() const { return windows.file("control.ini"); }
    void installShow(const TestShow& show) const { writeBytes(windows.file("Vellumine.DAT"), show.bytes()); }

    // Installs the driver and runs the modal dialog. DialogBoxParamA returns only once the dialog
    // has ended, so the drivers finish with a key or the close box. Texts, pixels and window
    // procedures must be read inside the driver, as the dialog's window is gone afterwards. The
    // result is 1 for OK and 0 for Cancel.
    INT_PTR run(const std::function<void(HWND)>& driver) {
        setDialogDriver(driver);
        return DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(DLG_SCRNSAVECONFIGURE), nullptr,
                               &configureDialog, 0);
    }

    PrivateTempDir windows{false};  // made before temp, so not inside it
    PrivateTempDir temp{true};
};

// Sets logoKind but leaves the logo's bytes alone, so a show from here has no logo until the
// caller fills show.logo. The texts are cut to their header fields, terminator included, and "%s"
// keeps a percent sign in them from being taken as a format.
TestShow showWithTexts(const char* creator, const char* copyright) {
    TestShow show;
    std::snprintf(show.header.creatorText, sizeof show.header.creatorText, "%s", creator);
    std::snprintf(show.header.copyrightText, sizeof show.header.copyrightText, "%s", copyright);
    show.header.logoKind = 1;
    return show;
}

// ---- the setting ----

struct SettingCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores only.
    const char* name;
    const char* before;   // the settings file, or null when there is none
    const char* shown;    // what the interval box shows at first
    // Null and "" differ: null keeps the text shown, "" empties the box, which OK then stores as
    // 0.
    const char* entered;  // what the box is set to before the key, or null to leave it
    DialogKey key;
    INT_PTR result;
    const char* after;  // the settings file afterwards, or null when there is none
};

class SettingTest : public DialogTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingTest, ShowsAndStoresTheInterval) {
    const SettingCase& c = GetParam();
    // The fixture's directory is new for each parameter, so without this step there is no settings
    // file at all.
    if (c.before)
        writeText(settings(), c.before);
    std::string shown;
    INT_PTR result = run([&](HWND dialog) {
        shown = dialogItemText(dialog, IDC_INTERVAL);
        if (c.entered)
            SetDlgItemTextA(dialog, IDC_INTERVAL, c.entered);
        pressDialogKey(dialog, c.key);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(result, c.result);
    // The two outcomes need different checks, because readText() gives "" for a missing file too.
    if (c.after) {
        EXPECT_EQ(readText(settings()), c.after);
    } else {
        EXPECT_FALSE(exists(settings()));
    }
}

// The literals join to one text, so the section's name is whole in the file. It sets several
// traps: the name and the key differ in case from what the dialog writes, another section has a
// Speed of its own, the lines end in \r\n and the last has no line end. 70000 does not fit 16
// bits, so the box shows 70000 - 65536 = 4464.
const char* const otherSections =
    "; kept as it is\r\n[Desktop]\r\nSpeed=7\r\n\r\n[screen "
    "saver.quillmoor]\r\nColour=3\r\nSPEED=70000\r\n\r\n"
    "[Tail]\r\nx=1";

// OK writes Speed even when the box was left alone, which is how NoFile gains the default 50,
// "120ms" becomes 120 and 70000 becomes 4464. A new key goes after the last key of its section,
// before the blank line (NoKey). An existing key is replaced in place, keeping its spelling, its
// line end and everything around it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingTest,
    ::testing::Values(
        SettingCase{"NoFile", nullptr, "50", nullptr, DialogKey::enter, 1,
                    "[Screen Saver.Quillmoor]\nSpeed=50\n"},
        SettingCase{"NoFileCancelled", nullptr, "50", "120", DialogKey::escape, 0, nullptr},
        SettingCase{"NoKey", "[Screen Saver.Quillmoor]\nOther=1\n\n[Next]\n", "50", nullptr, DialogKey::enter,
                    1, "[Screen Saver.Quillmoor]\nOther=1\nSpeed=50\n\n[Next]\n"},
        SettingCase{"Entered120", "[Screen Saver.Quillmoor]\nSpeed=50\n", "50", "120", DialogKey::enter, 1,
                    "[Screen Saver.Quillmoor]\nSpeed=120\n"},
        SettingCase{"Empty", "[Screen Saver.Quillmoor]\nSpeed=50\n", "50", "", DialogKey::enter, 1,
                    "[Screen Saver.Quillmoor]\nSpeed=0\n"},
        SettingCase{"NotANumber", "[Screen Saver.Quillmoor]\nSpeed=50\n", "50", "abc", DialogKey::enter, 1,
                    "[Screen Saver.Quillmoor]\nSpeed=0\n"},
        SettingCase{"LeadingDigitsOnly", "[Screen Saver.Quillmoor]\nSpeed=120ms\n", "120", nullptr,
                    DialogKey::enter, 1, "[Screen Saver.Quillmoor]\nSpeed=120\n"},
        SettingCase{"Low16Bits", otherSections, "4464", nullptr, DialogKey::enter, 1,
                    "; kept as it is\r\n[Desktop]\r\nSpeed=7\r\n\r\n[screen saver.quillmoor]\r\nColour=3\r\n"
                    "SPEED=4464\r\n\r\n[Tail]\r\nx=1"},
        SettingCase{"CancelWritesNothing", otherSections, "4464", "120", DialogKey::escape, 0,
                    otherSections}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// ---- the show to play ----

// The "Show:" line names the show that plays: the Windows directory's, or the
// one the settings chose, whose texts the dialog then shows. Choose... asks
// for another; OK stores it under "Show", Cancel stores nothing.
TEST_F(DialogTest, TheShowLineNamesTheShowAndChooseStoresAnother) {
    installShow(showWithTexts("Installed", "(c) Installed"));
    PrivateTempDir shows{false};
    writeBytes(shows.file("Holiday.DAT"), showWithTexts("Pat", "(c) Pat").bytes());
    const std::string chosen = "[Screen Saver.Quillmoor]\nShow=" + shows.file("Holiday.DAT") + "\n";
    // The expected files also fix the order of writing: with no file, Speed comes before Show,
    // while a Show already there keeps its place and Speed is added below it. The last case
    // changes the line on screen and then cancels, so the file must remain exactly as it was.
    const struct {
        const char* name;
        std::string before;   // the settings file, "" for none
        std::string shown;    // what the line shows at first
        const char* creator;  // the texts of that show
        std::string picked;   // what the chooser gives, "" for cancelled
        DialogKey key;
        std::string after;  // the settings file afterwards
    } cases[] = {
        {"none chosen", "", windows.file("Vellumine.DAT"), "Installed", "", DialogKey::enter,
         "[Screen Saver.Quillmoor]\nSpeed=50\n"},
        {"a show chosen", chosen, shows.file("Holiday.DAT"), "Pat", "", DialogKey::enter,
         "[Screen Saver.Quillmoor]\nShow=" + shows.file("Holiday.DAT") + "\nSpeed=50\n"},
        {"a folder picked", "", windows.file("Vellumine.DAT"), "Installed", shows.path(), DialogKey::enter,
         "[Screen Saver.Quillmoor]\nSpeed=50\nShow=" + shows.path() + "\n"},
        {"picked, then cancelled", chosen, shows.file("Holiday.DAT"), "Pat", shows.path(), DialogKey::escape,
         chosen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the file left by the case before must go first. Removing
        // a file that does not exist is no error here.
        std::filesystem::remove(settings());
        if (!c.before.empty())
            writeText(settings(), c.before);
        std::string shown, creator, afterChoice, offered;
        // Takes the place of the real chooser and notes where it was asked to start. Returning ""
        // means that the user cancelled, and the line must then keep its earlier text.
        setShowChooser([&](const std::string& current) {
            offered = current;
            return c.picked;
        });
        run([&](HWND dialog) {
            shown = dialogItemText(dialog, IDC_SHOW);
            // Read before the button is clicked, so it belongs to the show named at first and not
            // to the one picked.
            creator = dialogItemText(dialog, IDC_CREATOR);
            clickDialogButton(dialog, IDC_CHOOSE_SHOW);
            afterChoice = dialogItemText(dialog, IDC_SHOW);
            pressDialogKey(dialog, c.key);
        });
        // The chooser is shared state and refers to variables of this pass of the loop, so it is
        // taken out before they end.
        setShowChooser(nullptr);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(creator, c.creator);
        EXPECT_EQ(offered, c.shown) << "the chooser starts at the current choice";
        EXPECT_EQ(afterChoice, c.picked.empty() ? c.shown : c.picked);
        EXPECT_EQ(readText(settings()), c.after);
    }
}

// The Monitors choice: it shows the stored value (primary without one), and
// OK writes the value chosen, and only when the choice changed.
TEST_F(DialogTest, TheMonitorsChoiceShowsAndStoresTheSetting) {
    // The choices count from 0: primary, each, mirror, span. The stored word is matched without
    // regard to case ("Mirror" shows 2), and an unknown one ("sideways") shows primary. Without a
    // change of choice no Monitors line is added, as the second case shows; with one, the new word
    // replaces the old in place or follows Speed.
    const struct {
        const char* before;  // the settings file, or null when there is none
        int shown;           // the choice shown at first
        int chosen;          // the choice made before the key, or -1 to leave it
        DialogKey key;
        const char* after;  // the settings file afterwards
    } cases[] = {
        {nullptr, 0, 1, DialogKey::enter, "[Screen Saver.Quillmoor]\nSpeed=50\nMonitors=each\n"},
        {nullptr, 0, -1, DialogKey::enter, "[Screen Saver.Quillmoor]\nSpeed=50\n"},
        {"[Screen Saver.Quillmoor]\nMonitors=Mirror\n", 2, 3, DialogKey::enter,
         "[Screen Saver.Quillmoor]\nMonitors=span\nSpeed=50\n"},
        {"[Screen Saver.Quillmoor]\nMonitors=span\n", 3, -1, DialogKey::enter,
         "[Screen Saver.Quillmoor]\nMonitors=span\nSpeed=50\n"},
        {"[Screen Saver.Quillmoor]\nMonitors=span\n", 3, 0, DialogKey::enter,
         "[Screen Saver.Quillmoor]\nMonitors=primary\nSpeed=50\n"},
        {"[Screen Saver.Quillmoor]\nMonitors=sideways\n", 0, 2, DialogKey::enter,
         "[Screen Saver.Quillmoor]\nMonitors=mirror\nSpeed=50\n"},
        {"[Screen Saver.Quillmoor]\nMonitors=span\n", 3, 1, DialogKey::escape,
         "[Screen Saver.Quillmoor]\nMonitors=span\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(settings());
        if (c.before)
            writeText(settings(), c.before);
        // -2 is neither a choice nor CB_ERR (-1), so the check also fails if the driver never ran.
        LRESULT shown = -2, count = 0;
        run([&](HWND dialog) {
            shown = SendDlgItemMessageA(dialog, IDC_MONITORS, CB_GETCURSEL, 0, 0);
            count = SendDlgItemMessageA(dialog, IDC_MONITORS, CB_GETCOUNT, 0, 0);
            if (c.chosen >= 0)
                chooseInDialogItem(dialog, IDC_MONITORS, c.chosen);
            pressDialogKey(dialog, c.key);
        });
        const std::string what = c.before ? c.before : "(no file)";
        EXPECT_EQ(shown, c.shown) << what;
        EXPECT_EQ(count, 4) << what;
        EXPECT_EQ(readText(settings()), c.after) << what << " choosing " << c.chosen;
    }
}

TEST_F(DialogTest, TheCloseBoxCancels) {
    writeText(settings(), "[Screen Saver.Quillmoor]\nSpeed=80\n");
    // 300 is entered first, so that a close box which stored the setting would be noticed; the
    // file must still say 80.
    INT_PTR result = run([](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_INTERVAL, "300");
        closeDialogBox(dialog);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readText(settings()), "[Screen Saver.Quillmoor]\nSpeed=80\n");
}

// Nine tabs from the interval box pass the eight other controls and come round to it again.
// Shift+Tab then steps back to the smooth box, and two more tabs go by way of the interval box to
// OK, where Enter ends the dialog with 1.
TEST_F(DialogTest, EnterPressesTheFocusedButtonAndTabFollowsTheTemplate) {
    std::vector<int> order;
    INT_PTR result = run([&](HWND dialog) {
        order.push_back(dialogFocusId(dialog));
        for (int i = 0; i < 9; ++i) {
            pressDialogKey(dialog, DialogKey::tab);
            order.push_back(dialogFocusId(dialog));
        }
        pressDialogKey(dialog, DialogKey::shiftTab);
        order.push_back(dialogFocusId(dialog));
        pressDialogKey(dialog, DialogKey::tab);
        pressDialogKey(dialog, DialogKey::tab);
        order.push_back(dialogFocusId(dialog));
        pressDialogKey(dialog, DialogKey::enter);
    });
    EXPECT_EQ(order, (std::vector<int>{IDC_INTERVAL, IDOK, IDCANCEL, IDC_CREATOR, IDC_COPYRIGHT, IDC_MONITORS,
                                       IDC_SHOW, IDC_CHOOSE_SHOW, IDC_SMOOTH, IDC_INTERVAL, IDC_SMOOTH, IDOK}));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(exists(settings()));
}

// Two tabs lead from the interval box to Cancel. Enter there must press the focused button and not
// the default one, which it presses when the interval box has the focus.
TEST_F(DialogTest, EnterOnCancelWritesNothing) {
    INT_PTR result = run([](HWND dialog) {
        pressDialogKey(dialog, DialogKey::tab);
        pressDialogKey(dialog, DialogKey::tab);
        pressDialogKey(dialog, DialogKey::enter);
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(exists(settings()));
}

// The interval box has no automatic horizontal scrolling: typing stops at
// what fits, and OK stores what the box holds.
TEST_F(DialogTest, TypingStopsWhenTheBoxIsFull) {
    std::string kept;
    run([&](HWND dialog) {
        // The box starts with the default 50, which would otherwise take up room and mix with the
        // typed digits.
        SetDlgItemTextA(dialog, IDC_INTERVAL, "");
        typeIntoDialogItem(dialog, IDC_INTERVAL, "1234567890123");
        kept = dialogItemText(dialog, IDC_INTERVAL);
        pressDialogKey(dialog, DialogKey::enter);
    });
    // How many digits fit depends on the font, so only bounds are checked: at least two went in,
    // and fewer than the thirteen typed. The lower bound also stops the test before std::stoul
    // could throw on an empty text.
    ASSERT_GE(kept.size(), 2u);
    EXPECT_LT(kept.size(), 13u);
    EXPECT_EQ(std::string("1234567890123").substr(0, kept.size()), kept);
    // OK stores the low 16 bits of the number. If the box kept "1234", Speed is 1234; if it kept
    // "123456", Speed is 123456 - 65536 = 57920.
    EXPECT_EQ(readText(settings()),
              "[Screen Saver.Quillmoor]\nSpeed=" + std::to_string(std::stoul(kept) & 0xFFFF) + "\n");
}

// ---- the show's texts and logo ----

TEST_F(DialogTest, NoShowFileLeavesTheBoxesEmpty) {
    std::string caption, creator, copyright;
    LONG_PTR frameProc = 0;
    std::uint32_t centre = 0, corner = 0;
    INT_PTR result = run([&](HWND dialog) {
        caption = dialogCaption(dialog);
        creator = dialogItemText(dialog, IDC_CREATOR);
        copyright = dialogItemText(dialog, IDC_COPYRIGHT);
        HWND frame = GetDlgItem(dialog, IDC_LOGO_FRAME);
        // The frame's window procedure tells whether a logo is in use: it becomes logoFrameProc
        // only when there is a logo to draw.
        frameProc = GetWindowLongPtrA(frame, GWLP_WNDPROC);
        FrameView view = windowPixels(frame);
        centre = pixelAt(view, view.width / 2, view.height / 2);
        corner = pixelAt(view, 0, 0);
        pressDialogKey(dialog, DialogKey::enter);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(caption, "Vellumine");
    EXPECT_EQ(creator, "");
    EXPECT_EQ(copyright, "");
    EXPECT_NE(frameProc, reinterpret_cast<LONG_PTR>(&logoFrameProc));
    EXPECT_EQ(corner, 0x000000u) << "the black frame";
    EXPECT_NE(centre, 0x000000u);
    EXPECT_EQ(readText(settings()), "[Screen Saver.Quillmoor]\nSpeed=50\n");
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

// The show's header has logoKind set while its logo has no bytes. That must count as no logo: no
// temporary file, no replaced window procedure and no error box.
TEST_F(DialogTest, ShowWithoutLogoShowsItsTextsOnly) {
    installShow(showWithTexts("Pat Example", "(c) 2026 Example Shows"));
    std::string creator, copyright;
    std::vector<std::string> during;
    LONG_PTR frameProc = 0;
    run([&](HWND dialog) {
        creator = dialogItemText(dialog, IDC_CREATOR);
        copyright = dialogItemText(dialog, IDC_COPYRIGHT);
        during = temp.entries();
        frameProc = GetWindowLongPtrA(GetDlgItem(dialog, IDC_LOGO_FRAME), GWLP_WNDPROC);
        pressDialogKey(dialog, DialogKey::escape);
    });
    EXPECT_EQ(creator, "Pat Example");
    EXPECT_EQ(copyright, "(c) 2026 Example Shows");
    EXPECT_TRUE(during.empty()) << "no temporary file without a logo";
    EXPECT_NE(frameProc, reinterpret_cast<LONG_PTR>(&logoFrameProc));
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(DialogTest, TheLogoFillsItsFrameWidthAndItsFileGoesAtTheEnd) {
    TestShow show = showWithTexts("Creator", "Copyright");
    // The picture is 6 to 1 and the frame, 228 by 57 dialog units, about 4 to 1, so the width
    // limits the scale and free rows remain above and below.
    show.logo = makeJpeg(120, 20);  // wider than the frame's shape
    installShow(show);
    std::vector<std::string> during;
    LONG_PTR frameProc = 0;
    FrameView view;
    std::vector<std::uint32_t> pixels;
    run([&](HWND dialog) {
        during = temp.entries();
        HWND frame = GetDlgItem(dialog, IDC_LOGO_FRAME);
        frameProc = GetWindowLongPtrA(frame, GWLP_WNDPROC);
        view = windowPixels(frame);
        // The view points at the window's own pixels, which must not be used after the dialog
        // ends. They are copied here, and view.pixels is turned to the copy below, while width,
        // height and stride stay valid.
        pixels.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.stride) * view.height);
        pressDialogKey(dialog, DialogKey::enter);
    });
    ASSERT_EQ(during.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with "JUC".
    EXPECT_EQ(during[0].rfind("JUC", 0), 0u);
    EXPECT_EQ(during[0].substr(during[0].size() - 8), ".TMP.jpg")
        << "the placeholder is gone, the logo is there";
    EXPECT_EQ(frameProc, reinterpret_cast<LONG_PTR>(&logoFrameProc));
    view.pixels = pixels.data();

    // Fitted to the width and centred vertically: rows above and below keep
    // the frame's face, the logo's quadrants stand where they belong.
    const int dh = static_cast<int>(static_cast<double>(view.width) / 120 * 20);
    const int top = view.height / 2 - dh / 2;
    // Row 1, just inside the black border, supplies the face colour below. It has to lie above the
    // logo and be another row than top - 1, or the comparison would prove nothing.
    ASSERT_GT(top, 2);
    std::uint32_t face = pixelAt(view, view.width / 2, 1);
    EXPECT_NE(face, 0u);
    EXPECT_EQ(pixelAt(view, view.width / 2, top - 1), face);
    EXPECT_EQ(pixelAt(view, view.width / 2, top + dh), face);
    // An eighth of the way in from two opposite corners is well inside a quadrant, away from edges
    // that JPEG and scaling blur. The limits are wide because JPEG does not keep exact colours.
    std::uint32_t topLeft = pixelAt(view, view.width / 8, top + dh / 8);
    std::uint32_t bottomRight = pixelAt(view, view.width * 7 / 8, top + dh * 7 / 8);
    EXPECT_GT(red(topLeft), 150);
    EXPECT_GT(green(topLeft), 150);
    EXPECT_LT(red(bottomRight), 90);
    EXPECT_LT(green(bottomRight), 100);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

// The logo's file goes when the platform asks (a signal ends the process
// while the dialog is open), and when the dialog is destroyed without OK or
// Cancel; the dialog stays usable after either.
TEST_F(DialogTest, TheLogosFileGoesWhenAskedAndWhenTheDialogIsDestroyed) {
    TestShow show = showWithTexts("Creator", "Copyright");
    show.logo = makeJpeg(120, 20);
    installShow(show);
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "asked");
        std::vector<std::string> before, after;
        std::string creator;
        const INT_PTR result = run([&](HWND dialog) {
            before = temp.entries();
            if (destroyed)
                ScreenSaverConfigureDialog(dialog, WM_DESTROY, 0, 0);
            else
                discardLogoFile();
            after = temp.entries();
            // By now the file is gone, so this checks that a repeated call does no harm, and the
            // later end of the dialog removes nothing twice.
            discardLogoFile();
            creator = dialogItemText(dialog, IDC_CREATOR);
            pressDialogKey(dialog, DialogKey::enter);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(before.size(), 1u);
        EXPECT_EQ(after, std::vector<std::string>{});
        EXPECT_EQ(creator, "Creator");
    }
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

// A temporary directory whose path does not fit the dialog's 256 characters
// (a missing one is passed over for /tmp by GetTempPathA itself).
TEST_F(DialogTest, WithoutATemporaryDirectoryTheLogoGoesToTheCurrentOne) {
    TestShow show = showWithTexts("Creator", "Copyright");
    show.logo = makeJpeg(120, 20);
    installShow(show);
    PrivateTempDir current(false);
    // The current directory belongs to the whole process. It is put back below before the private
    // one is deleted, so that later tests do not run in a directory that is gone.
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(current.path());
    // 120 + 1 + 150 characters come to 271 even before the path of temp, which is more than 256.
    // Two levels are needed because one file name on Linux is usually limited to 255 bytes.
    const std::string tooLong = temp.file(std::string(120, 'a') + "/" + std::string(150, 'b'));
    std::filesystem::create_directories(tooLong);
    givenTempPath = tooLong + "/";
    std::vector<std::string> during;
    LONG_PTR frameProc = 0;
    run([&](HWND dialog) {
        during = current.entries();
        frameProc = GetWindowLongPtrA(GetDlgItem(dialog, IDC_LOGO_FRAME), GWLP_WNDPROC);
        pressDialogKey(dialog, DialogKey::escape);
    });
    // Looked at after the dialog has ended by Cancel: the logo's file must be gone from this
    // directory as well, which TearDown() does not check.
    std::vector<std::string> after = current.entries();
    std::filesystem::current_path(previous);
    // The variable is global, so a path left in it would reach the tests that follow. The
    // directories go next, since TearDown() expects temp to be empty. All this comes before the
    // first ASSERT, which leaves the function when it fails.
    givenTempPath.clear();
    std::filesystem::remove_all(temp.file(std::string(120, 'a')));
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].substr(during[0].size() - 8), ".TMP.jpg");
    EXPECT_EQ(frameProc, reinterpret_cast<LONG_PTR>(&logoFrameProc));
    EXPECT_TRUE(after.empty());
}

TEST_F(DialogTest, ALogoThatDoesNotDecodeLeavesTheFrameEmptyAndTheDialogUsable) {
    TestShow show = showWithTexts("Creator", "Copyright");
    show.logo = Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8};
    installShow(show);
    std::size_t boxesAfterInit = 0;
    std::uint32_t centre = 0;
    run([&](HWND dialog) {
        // One box must have been shown by the time the driver starts. The two paints after it must
        // not try the broken logo again and bring up another.
        boxesAfterInit = recordedMessageBoxes().size();
        paintDialogItems(dialog);
        paintDialogItems(dialog);
        FrameView view = windowPixels(GetDlgItem(dialog, IDC_LOGO_FRAME));
        centre = pixelAt(view, view.width / 2, view.height / 2);
        SetDlgItemTextA(dialog, IDC_INTERVAL, "75");
        pressDialogKey(dialog, DialogKey::enter);
    });
    // Stops here when there is no box, since the next line reads the first one.
    ASSERT_EQ(boxesAfterInit, 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].caption, "JPEG error");
    EXPECT_EQ(recordedMessageBoxes().size(), 1u) << "no box at the later paints";
    EXPECT_NE(centre, 0u);
    EXPECT_EQ(readText(settings()), "[Screen Saver.Quillmoor]\nSpeed=75\n");
}

// ---- the dialog services ----

// The check box shows Smooth as the file has it; OK writes it only when the
// box was turned over, Cancel never.
TEST_F(DialogTest, TheSmoothCheckBoxShowsAndStoresTheSetting) {
    // Only a turned box is written: two clicks leave Smooth as it was, and an untouched box adds
    // no line. Any such write follows Speed, or replaces the value in place. The stored 7 shows
    // that a value other than 1 also counts as checked.
    const struct {
        const char* name;
        const char* before;  // null: no file
        bool shown;
        int clicks;
        DialogKey key;
        const char* after;  // null: no file
    } cases[] = {
        {"unset, left", nullptr, false, 0, DialogKey::enter, "[Screen Saver.Quillmoor]\nSpeed=50\n"},
        {"unset, checked", nullptr, false, 1, DialogKey::enter, "[Screen Saver.Quillmoor]\nSpeed=50\nSmooth=1\n"},
        {"set, unchecked", "[Screen Saver.Quillmoor]\nSmooth=7\n", true, 1, DialogKey::enter,
         "[Screen Saver.Quillmoor]\nSmooth=0\nSpeed=50\n"},
        {"set, twice", "[Screen Saver.Quillmoor]\nSmooth=1\n", true, 2, DialogKey::enter,
         "[Screen Saver.Quillmoor]\nSmooth=1\nSpeed=50\n"},
        {"checked, cancelled", nullptr, false, 1, DialogKey::escape, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(settings().c_str());
        if (c.before)
            writeText(settings(), c.before);
        // 99 is no state of a check box, so a driver that never ran cannot pass for checked or
        // unchecked.
        UINT shown = 99, after = 99;
        run([&](HWND dialog) {
            shown = IsDlgButtonChecked(dialog, IDC_SMOOTH);
            for (int i = 0; i < c.clicks; ++i)
                clickDialogItem(dialog, IDC_SMOOTH);
            after = IsDlgButtonChecked(dialog, IDC_SMOOTH);
            pressDialogKey(dialog, c.key);
        });
        EXPECT_EQ(shown, c.shown ? static_cast<UINT>(BST_CHECKED) : static_cast<UINT>(BST_UNCHECKED));
        // An odd number of clicks turns the box over. From checked, one click gives true != true,
        // which is unchecked; two give true != false, still checked.
        EXPECT_EQ(after == BST_CHECKED, c.shown != (c.clicks % 2 == 1));
        if (c.after) {
            EXPECT_EQ(readText(settings()), c.after);
        } else {
            EXPECT_FALSE(exists(settings()));
        }
    }
}

TEST_F(DialogTest, ControlsStandAtTheirTemplatePositions) {
    struct Place {
        int id, x, y, width, height;
    };
    // Places and sizes in dialog units, a quarter of the base width across and an eighth of the
    // base height down.
    const Place places[] = {{IDC_INTERVAL_LABEL, 147, 148, 55, 8},
                            {IDC_INTERVAL, 202, 145, 17, 12},
                            {IDOK, 11, 150, 49, 16},
                            {IDCANCEL, 73, 150, 49, 16},
                            {IDC_CREATOR, 53, 74, 185, 29},
                            {IDC_COPYRIGHT, 53, 112, 185, 29},
                            {IDC_LOGO_FRAME, 13, 7, 228, 57},
                            {IDC_SMOOTH, 11, 210, 200, 10}};
    run([&](HWND dialog) {
        POINT units = dialogBaseUnits(dialog);
        // An 8-point sans-serif face: Windows' own gives 6 by 13.
        EXPECT_GE(units.x, 5);
        EXPECT_LE(units.x, 9);
        EXPECT_GE(units.y, 11);
        EXPECT_LE(units.y, 16);
        // Computes du * units.x / 4, rounded to the nearest pixel with halves going up. With a
        // base width of 6, 17 units are 25.5 pixels: (17 * 6 * 2 + 4) / 8 = 26. Downwards it is du
        // * units.y / 8: with a base height of 13, 12 units are 19.5, and (12 * 13 * 2 + 8) / 16 =
        // 20.
        auto pixelsX = [&](int du) { return (du * units.x * 2 + 4) / 8; };
        auto pixelsY = [&](int du) { return (du * units.y * 2 + 8) / 16; };
        for (const Place& place : places) {
            SCOPED_TRACE(place.id);
            RECT rect = dialogItemRect(dialog, place.id);
            EXPECT_EQ(rect.left, pixelsX(place.x));
            EXPECT_EQ(rect.top, pixelsY(place.y));
            // Width and height are rounded on their own and not taken from a rounded right or
            // bottom edge, which could differ by a pixel.
            EXPECT_EQ(rect.right - rect.left, pixelsX(place.width));
            EXPECT_EQ(rect.bottom - rect.top, pixelsY(place.height));
            RECT client;
            ASSERT_TRUE(GetClientRect(GetDlgItem(dialog, place.id), &client));
            // The client area must be as large as the control itself, so a border takes no room
            // away from it.
            EXPECT_EQ(client.right, rect.right - rect.left);
            EXPECT_EQ(client.bottom, rect.bottom - rect.top);
        }
        EXPECT_EQ(GetDlgItem(dialog, 4711), nullptr);
        pressDialogKey(dialog, DialogKey::escape);
    });
}

TEST_F(DialogTest, DialogItemNumbers) {
    struct NumberCase {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    // Spaces around the number are passed over, but other characters, an empty text, a space
    // inside or a value out of range make the whole text fail, with 0 and FALSE. A signed value
    // comes back as its 32 bits: -1 as 0xFFFFFFFF and -2147483648 as 0x80000000. Only the flag
    // tells a real 0 from a failure.
    const NumberCase cases[] = {
        {"0", FALSE, 0, TRUE},
        {"  42 ", FALSE, 42, TRUE},
        {"4294967295", FALSE, 4294967295u, TRUE},
        {"4294967296", FALSE, 0, FALSE},
        {"-1", FALSE, 0, FALSE},
        {"-1", TRUE, 0xFFFFFFFFu, TRUE},
        {"2147483648", TRUE, 0, FALSE},
        {"-2147483648", TRUE, 0x80000000u, TRUE},
        {"12abc", FALSE, 0, FALSE},
        {"", FALSE, 0, FALSE},
        {"abc", FALSE, 0, FALSE},
        {"1 2", FALSE, 0, FALSE},
    };
    run([&](HWND dialog) {
        for (const NumberCase& c : cases) {
            SCOPED_TRACE(c.text);
            SetDlgItemTextA(dialog, IDC_INTERVAL, c.text);
            // 2 is neither TRUE nor FALSE, so the check fails if the call leaves the flag
            // unwritten.
            BOOL translated = 2;
            EXPECT_EQ(GetDlgItemInt(dialog, IDC_INTERVAL, &translated, c.isSigned), c.value);
            EXPECT_EQ(translated, c.translated);
        }
        // The same 32 bits are written both ways: signed they read -5, unsigned 4294967296 - 5 =
        // 4294967291.
        SetDlgItemInt(dialog, IDC_INTERVAL, static_cast<UINT>(-5), TRUE);
        EXPECT_EQ(dialogItemText(dialog, IDC_INTERVAL), "-5");
        SetDlgItemInt(dialog, IDC_INTERVAL, static_cast<UINT>(-5), FALSE);
        EXPECT_EQ(dialogItemText(dialog, IDC_INTERVAL), "4294967291");
        pressDialogKey(dialog, DialogKey::escape);
    });
}

}  // namespace
