// The profile functions by Windows' rules: where a bare file name lives, how
// names match, lines end and values read, and that writing one key keeps the
// rest of the file byte for byte, goes through a symbolic link to its target,
// tells the user when it cannot be made, and leaves no temporary file, not
// even when a signal comes in the middle of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"
#include "show/showtest.h"

namespace {

namespace fs = std::filesystem;

// Profile calls run against real files in temporary directories, and the tests compare the bytes,
// directory entries and recorded message boxes that result. The fixture points VELLUMINE_WINDIR at
// its own directory, where the bare name control.ini then lives; tests that need another layout
// set the variable again before they call. The box record outlasts a single call, so failure cases
// clear it first. Work that needs another user, or that ends by a signal, runs in a forked child,
// and the parent judges it by its exit status, a pipe and the files left behind.
constexpr const char* section = "Screen Saver.Quillmoor";

// Binary mode and a copy of the whole buffer keep carriage returns and byte order marks, so
// callers can compare exact bytes. A file that cannot be opened reads as an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller goes on. Earlier contents are cut off.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Directory iteration has no fixed order, so the names are sorted to make them comparable with a
// sorted list.
std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The fallback 50 stands for a key that was not found; a key that is there but has no leading
// digits gives 0 instead.
UINT readSpeed() {
    return GetPrivateProfileIntA(section, "Speed", 50, "control.ini");
}

// Builds the text of the box without its caption. Callers put "Error: " in front to match what
// messages() returns.
std::string saveFailure(const std::string& path, const std::string& reason) {
    return "Unable to save the settings to " + path + ": " + reason + ".";
}

// The test framework builds a new fixture for each test, so every test gets its own Windows
// directory and starts with an empty box record. Loops over several cases inside one test do not
// get this and must reset what they use themselves.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        useWindowsDirectory(windows);
        setMessageBoxMode(MessageBoxMode::standardError);
        clearRecordedMessageBoxes();
    }
    void TearDown() override { unsetenv("VELLUMINE_WINDIR"); }
    // setenv copies the path, and the 1 lets it replace the value that SetUp put there. Call this
    // before the profile call that should see the directory.
    static void useWindowsDirectory(const PrivateTempDir& directory) {
        setenv("VELLUMINE_WINDIR", directory.path().c_str(), 1);
    }
    std::string file() const { return windows.file("control.ini"); }
    // The texts of the message boxes shown since the test began.
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        // Caption and text are joined into one string, so a comparison covers both, and an empty
        // list means that nothing was reported.
        for (const MessageBoxRecord& box : recordedMessageBoxes())
            texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    PrivateTempDir windows{false};
};

struct ReadCase {
    const char* name;
    const char* file;  // null: no file
    UINT expected;
};

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReadsTheLeadingDigitsOrTheDefault) {
    // A null text leaves the file out altogether, while an empty text makes a file of no bytes;
    // both must lead to the default.
    if (GetParam().file)
        writeText(file(), GetParam().file);
    EXPECT_EQ(readSpeed(), GetParam().expected);
}

// The value 50 means not found, 0 means found without a number. "12ab3" stops at the a and gives
// 12, "-5" stops at the minus and gives 0, and quotes come off before the digits are read. 70000
// shows that values are not cut to 16 bits. When a section occurs twice, a key that stands only in
// the second one counts as missing. The case names become parts of the test names, so they must be
// unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(ReadCase{"NoFile", nullptr, 50}, ReadCase{"EmptyFile", "", 50},
                      ReadCase{"NoSection", "[Other]\nSpeed=9\n", 50},
                      ReadCase{"NoKey", "[Screen Saver.Quillmoor]\nSpeedy=9\n", 50},
                      ReadCase{"KeyOfAnotherSection", "[Screen Saver.Quillmoor]\n[Other]\nSpeed=9\n", 50},
                      ReadCase{"Plain", "[Screen Saver.Quillmoor]\nSpeed=120\n", 120},
                      ReadCase{"NamesIgnoreCase", "[SCREEN saver.QUILLMOOR]\nsPEED=120\n", 120},
                      ReadCase{"Blanks", "  [ Screen Saver.Quillmoor ]  \r\n  Speed  =  120  \r\n", 120},
                      ReadCase{"LeadingDigits", "[Screen Saver.Quillmoor]\nSpeed=12ab3\n", 12},
                      ReadCase{"NoDigits", "[Screen Saver.Quillmoor]\nSpeed=abc\n", 0},
                      ReadCase{"EmptyValue", "[Screen Saver.Quillmoor]\nSpeed=\n", 0},
                      ReadCase{"Negative", "[Screen Saver.Quillmoor]\nSpeed=-5\n", 0},
                      ReadCase{"Quoted", "[Screen Saver.Quillmoor]\nSpeed=\"77\"\n", 77},
                      ReadCase{"Large", "[Screen Saver.Quillmoor]\nSpeed=70000\n", 70000},
                      ReadCase{"FirstOfTwo", "[Screen Saver.Quillmoor]\nSpeed=1\nSpeed=2\n", 1},
                      ReadCase{"Commented", "[Screen Saver.Quillmoor]\n;Speed=1\n", 50},
                      ReadCase{"LastLineWithoutEnding", "[Screen Saver.Quillmoor]\nSpeed=33", 33},
                      ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Screen Saver.Quillmoor]\r\nSpeed=120\r\n", 120},
                      ReadCase{"CarriageReturnsAlone", "[Other]\rSpeed=9\r[Screen Saver.Quillmoor]\rSpeed=120\r",
                               120},
                      ReadCase{"MixedLineEnds", "[Other]\rSpeed=9\n[Screen Saver.Quillmoor]\r\nSpeed=120", 120},
                      ReadCase{"FirstOfTwoSections",
                               "[Screen Saver.Quillmoor]\nSpeed=1\n[Other]\n[screen saver.quillmoor]\nSpeed=2\n", 1},
                      ReadCase{"OnlyTheFirstOfTwoSectionsIsRead",
                               "[Screen Saver.Quillmoor]\nA=1\n[Screen Saver.Quillmoor]\nSpeed=2\n", 50}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Text values: quotes taken off, cut to the buffer, the default when the
// value is not there.
TEST_F(ProfileTest, ReadsATextValueOrTheDefault) {
    // The size includes the terminator, and the cut applies to the default as well: "mirror" in 4
    // bytes becomes "mir", "primary" in 3 becomes "pr". An empty value is a value, so it does not
    // bring the default.
    const struct {
        const char* file;  // null: no file
        DWORD size;
        const char* expected;
    } cases[] = {
        {nullptr, 16, "primary"},
        {"[Screen Saver.Quillmoor]\nMonitors=each\n", 16, "each"},
        {"[screen saver.quillmoor]\r\n  monitors =  Span  \r\n", 16, "Span"},
        {"[Screen Saver.Quillmoor]\nMonitors=\"mirror\"\n", 16, "mirror"},
        {"[Screen Saver.Quillmoor]\nMonitors='mirror'\n", 16, "mirror"},
        {"[Screen Saver.Quillmoor]\nMonitors=\n", 16, ""},
        {"[Screen Saver.Quillmoor]\nMonitors=mirror\n", 4, "mir"},
        {"[Other]\nMonitors=each\n", 16, "primary"},
        {"[Screen Saver.Quillmoor]\nSpeed=5\n", 3, "pr"},
    };
    for (const auto& c : cases) {
        // Removes the file of the case before, so that a case with a null file finds none wherever
        // it stands in the table.
        std::filesystem::remove(file());
        if (c.file)
            writeText(file(), c.file);
        char text[32];
        // Filled with x so that a terminator the call failed to write cannot be mistaken for one
        // that was there already.
        std::memset(text, 'x', sizeof text);
        const DWORD length = GetPrivateProfileStringA(section, "Monitors", "primary", text, c.size, "control.ini");
        EXPECT_STREQ(text, c.expected) << (c.file ? c.file : "(no file)");
        // The result counts the characters stored without the terminator, also when the value was
        // cut.
        EXPECT_EQ(length, std::strlen(c.expected));
    }
}

// One write and the exact file it must leave. Null has a different meaning in each field, and a
// null key goes with a null value.
struct WriteCase {
    const char* name;
    const char* before;  // null: no file
    const char* key;     // null: remove the section
    const char* value;   // null: remove the key
    const char* after;
};

class ProfileWriteTest : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileWriteTest, ChangesOnlyTheKey) {
    const WriteCase& c = GetParam();
    if (c.before)
        writeText(file(), c.before);
    EXPECT_TRUE(WritePrivateProfileStringA(section, c.key, c.value, "control.ini"));
    EXPECT_EQ(readText(file()), c.after);
    // Only a key that was set can be read back; after a removal the read would give the default,
    // so those cases rest on the bytes alone.
    if (c.key && std::strcmp(c.key, "Speed") == 0 && c.value) {
        EXPECT_EQ(readSpeed(), static_cast<UINT>(std::atoi(c.value))) << "what is written reads back";
    }
    EXPECT_EQ(windows.entries(), std::vector<std::string>{"control.ini"}) << "no temporary file is left";
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

// A replaced line keeps the spelling of its key but loses its blanks and trailing comment: "
// sPeEd = 70000 ; c" becomes "sPeEd=4464". A new line takes the line end the file already uses, or
// a newline where there is none to copy. A new key goes before the blank lines that close its
// section, and a last line without an end gets one before a new section follows. Removing a
// section takes its trailing blank line along.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"NewFile", nullptr, "Speed", "50", "[Screen Saver.Quillmoor]\nSpeed=50\n"},
        WriteCase{"NewSection", "[Other]\nA=1\n", "Speed", "50",
                  "[Other]\nA=1\n[Screen Saver.Quillmoor]\nSpeed=50\n"},
        WriteCase{"NewSectionAfterUnendedLine", "[Other]\nA=1", "Speed", "5",
                  "[Other]\nA=1\n[Screen Saver.Quillmoor]\nSpeed=5\n"},
        WriteCase{"NewKeyAtTheEndOfItsSection", "[Screen Saver.Quillmoor]\nA=1\n\n\n[Other]\nB=2\n", "Speed",
                  "50", "[Screen Saver.Quillmoor]\nA=1\nSpeed=50\n\n\n[Other]\nB=2\n"},
        WriteCase{
            "ReplacedKeepsItsSpellingAndTheRest",
            "; note\r\n[a]\r\nspeed=1\r\n[screen SAVER.quillmoor]\r\n x = 1 \r\n  sPeEd = 70000 ; "
            "c\r\n[b]\r\ny=2",
            "Speed", "4464",
            "; note\r\n[a]\r\nspeed=1\r\n[screen SAVER.quillmoor]\r\n x = 1 \r\nsPeEd=4464\r\n[b]\r\ny=2"},
        WriteCase{"NewKeyWithCrLf", "[Screen Saver.Quillmoor]\r\nA=1\r\n", "Speed", "7",
                  "[Screen Saver.Quillmoor]\r\nA=1\r\nSpeed=7\r\n"},
        WriteCase{"ByteOrderMarkStays", "\xEF\xBB\xBF[Screen Saver.Quillmoor]\r\nSpeed=1\r\n", "Speed", "50",
                  "\xEF\xBB\xBF[Screen Saver.Quillmoor]\r\nSpeed=50\r\n"},
        WriteCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", "Speed", "50",
                  "\xEF\xBB\xBF[Screen Saver.Quillmoor]\nSpeed=50\n"},
        WriteCase{"CarriageReturnsAlone", "[Screen Saver.Quillmoor]\rSpeed=1\r[b]\ry=2", "Speed", "50",
                  "[Screen Saver.Quillmoor]\rSpeed=50\r[b]\ry=2"},
        WriteCase{"NewKeyWithCarriageReturnsAlone", "[Screen Saver.Quillmoor]\rA=1\r[b]\r", "Speed", "50",
                  "[Screen Saver.Quillmoor]\rA=1\rSpeed=50\r[b]\r"},
        WriteCase{"NewSectionAfterALoneCarriageReturn", "[a]\rA=1\r", "Speed", "50",
                  "[a]\rA=1\r[Screen Saver.Quillmoor]\rSpeed=50\r"},
        WriteCase{"TheFirstOfTwoSections", "[Screen Saver.Quillmoor]\nA=1\n[Screen Saver.Quillmoor]\nSpeed=2\n",
                  "Speed", "50", "[Screen Saver.Quillmoor]\nA=1\nSpeed=50\n[Screen Saver.Quillmoor]\nSpeed=2\n"},
        WriteCase{"RemoveKey", "[Screen Saver.Quillmoor]\nA=1\nSpeed=2\nB=3\n", "Speed", nullptr,
                  "[Screen Saver.Quillmoor]\nA=1\nB=3\n"},
        WriteCase{"RemoveSection", "[x]\n1=1\n[Screen Saver.Quillmoor]\nA=1\n\n[y]\n2=2\n", nullptr, nullptr,
                  "[x]\n1=1\n[y]\n2=2\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, WritingKeepsTheFilesPermissions) {
    writeText(file(), "[Screen Saver.Quillmoor]\nSpeed=1\n");
    // 0640 differs from the 0644 that a newly made settings file gets, so a write that replaced
    // the file without carrying its mode over would show.
    ASSERT_EQ(chmod(file().c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA(section, "Speed", "2", "control.ini"));
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readSpeed(), 2u);
}

TEST_F(ProfileTest, AFullPathIsUsedAsItStands) {
    PrivateTempDir elsewhere(false);
    const std::string path = elsewhere.file("other.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "9", path.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("S", "K", 1, path.c_str()), 9u);
    // An empty Windows directory shows that the full path was not also looked up or written there.
    EXPECT_TRUE(windows.entries().empty());
}

// control.ini as a link (absolute, relative, a link to a link, or to a file
// yet to be made): the link stays, and its target is replaced beside itself.
TEST_F(ProfileTest, AWriteGoesThroughLinksToTheirTarget) {
    // Each case lists the links to make. The text of a link may start with {base}, which stands
    // for the temporary directory, as that path is known only at run time. A relative text is
    // resolved from the directory that holds the link.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // in the Windows directory: name, text
        bool targetExists;
    } cases[] = {
        {"absolute", {{"control.ini", "{base}/elsewhere/real.ini"}}, true},
        {"relative", {{"control.ini", "../elsewhere/real.ini"}}, true},
        {"chain", {{"control.ini", "hop.ini"}, {"hop.ini", "{base}/elsewhere/real.ini"}}, true},
        {"dangling", {{"control.ini", "../elsewhere/real.ini"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTempDir base(false);
        const fs::path windowsDir = base.file("windows");
        const fs::path elsewhere = base.file("elsewhere");
        fs::create_directory(windowsDir);
        fs::create_directory(elsewhere);
        setenv("VELLUMINE_WINDIR", windowsDir.c_str(), 1);
        const std::string target = elsewhere / "real.ini";
        std::vector<std::string> linkNames;
        // The pair is copied, not referenced, because the text is changed below while the table is
        // constant.
        for (auto [name, text] : c.links) {
            // 6 is the length of "{base}".
            if (text.starts_with("{base}"))
                text.replace(0, 6, base.path());
            ASSERT_EQ(symlink(text.c_str(), (windowsDir / name).c_str()), 0) << std::strerror(errno);
            linkNames.push_back(name);
        }
        std::sort(linkNames.begin(), linkNames.end());
        // The dangling case leaves the target out, so the write has to create it at the place the
        // link names.
        if (c.targetExists) {
            writeText(target, "[Other]\nA=1\n[Screen Saver.Quillmoor]\nSpeed=1\n");
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        }

        ASSERT_TRUE(WritePrivateProfileStringA(section, "Speed", "77", "control.ini"));
        EXPECT_EQ(readText(target), c.targetExists ? "[Other]\nA=1\n[Screen Saver.Quillmoor]\nSpeed=77\n"
                                                   : "[Screen Saver.Quillmoor]\nSpeed=77\n");
        // is_symlink looks at the name itself and does not follow it, so it would notice a regular
        // file put in place of the link.
        EXPECT_TRUE(fs::is_symlink(windowsDir / "control.ini")) << "the link was replaced";
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        // An existing target keeps its 0640, and one made by the write gets 0644. The mask drops
        // the file type bits.
        EXPECT_EQ(info.st_mode & 07777, c.targetExists ? 0640u : 0644u);
        EXPECT_EQ(readSpeed(), 77u);
        // Both directories are checked, since a leftover could lie beside the link or beside its
        // target.
        EXPECT_EQ(entriesOf(windowsDir), linkNames);
        EXPECT_EQ(entriesOf(elsewhere), std::vector<std::string>{"real.ini"});
        EXPECT_EQ(messages(), std::vector<std::string>{});
    }
}

// Writes that cannot be made fail and say why, and change nothing; a file
// that is not a regular one is neither read (a FIFO would keep the reader
// waiting) nor replaced.
TEST_F(ProfileTest, AWriteThatCannotBeMadeFailsAndSaysWhy) {
    // The failing path is the one the message must name. For a link into a missing directory that
    // is the target, missing/real.ini; for links that go round there is no target, so it is
    // control.ini itself.
    const struct {
        const char* name;
        std::function<void(const PrivateTempDir&)> make;
        const char* fileName;
        const char* failingPath;  // in the Windows directory
        const char* reason;
    } cases[] = {
        {"a file where a directory should be",
         [](const PrivateTempDir& d) { writeText(d.file("sub"), "a file"); }, "sub/control.ini",
         "sub/control.ini", "Not a directory"},
        {"a directory in its place", [](const PrivateTempDir& d) { fs::create_directory(d.file("control.ini")); },
         "control.ini", "control.ini", "it is not a regular file"},
        {"a FIFO in its place", [](const PrivateTempDir& d) { mkfifo(d.file("control.ini").c_str(), 0644); },
         "control.ini", "control.ini", "it is not a regular file"},
        {"links that go round",
         [](const PrivateTempDir& d) {
             // Each of the two links names the other, so following them never ends at a file.
             symlink("loop.ini", d.file("control.ini").c_str());
             symlink("control.ini", d.file("loop.ini").c_str());
         },
         "control.ini", "control.ini", "Too many levels of symbolic links"},
        {"a link into a missing directory",
         [](const PrivateTempDir& d) { symlink("missing/real.ini", d.file("control.ini").c_str()); },
         "control.ini", "missing/real.ini", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTempDir windowsDir(false);
        useWindowsDirectory(windowsDir);
        c.make(windowsDir);
        const std::vector<std::string> before = windowsDir.entries();
        // SetUp runs once for the whole test, so without this the boxes of the case before would
        // be counted here.
        clearRecordedMessageBoxes();
        EXPECT_FALSE(WritePrivateProfileStringA(section, "Speed", "9", c.fileName));
        // The read comes before the boxes are compared, so the single box expected also shows that
        // a read that finds nothing reports nothing.
        EXPECT_EQ(GetPrivateProfileIntA(section, "Speed", 1, c.fileName), 1u);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"Error: " + saveFailure(windowsDir.file(c.failingPath), c.reason)});
        for (const MessageBoxRecord& box : recordedMessageBoxes())
            EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(windowsDir.entries(), before);
    }
}

// A write as an ordinary user makes it: as root (which passes every
// permission check) in a child that has become nobody, the owner of the
// directory and its files. Gives whether it was written and the boxes shown.
std::pair<bool, std::vector<std::string>> writeAsOrdinaryUser(const PrivateTempDir& directory) {
    constexpr uid_t nobody = 65534;
    // Root would pass whatever the mode bits say. The directory and files are given to nobody, so
    // that the child is their owner and the owner bits decide.
    if (geteuid() == 0) {
        EXPECT_EQ(chown(directory.path().c_str(), nobody, nobody), 0);
        for (const std::string& name : directory.entries())
            EXPECT_EQ(chown(directory.file(name).c_str(), nobody, nobody), 0);
    }
    // The child's box record lives in its own memory after the fork, so the result has to come
    // back through a pipe.
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(1);
        clearRecordedMessageBoxes();
        // The report is one line with 1 or 0, then one line for each box. This relies on box texts
        // that hold no line break.
        std::string text = WritePrivateProfileStringA(section, "Speed", "9", "control.ini") ? "1" : "0";
        for (const MessageBoxRecord& box : recordedMessageBoxes())
            text += "\n" + box.caption + ": " + box.text;
        // _exit runs no destructors and no exit handlers, so the child does not clean up what the
        // parent still uses. A short write turns into a failing status.
        _exit(write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent must close its own writing end, or the loop below would never see the end of the
    // pipe.
    close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t count; (count = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    close(report[0]);
    int status = 0;
    // Waiting comes after the pipe has been read to its end; the other way round, a child blocked
    // on a full pipe would never exit.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // A child that ended before it reported leaves no lines, and then there is no first line to
    // take.
    if (lines.empty())
        return {false, {}};
    return {lines.front() == "1", std::vector<std::string>(lines.begin() + 1, lines.end())};
}

TEST_F(ProfileTest, AReadOnlyDirectoryOrFileSavesNothingAndSaysSo) {
    // In the read-only directory no new file can be made beside the settings. In the second case
    // the directory would allow a replacement, so the write has to respect the mode of the file
    // itself.
    const struct {
        const char* name;
        mode_t directoryMode;
        mode_t fileMode;
    } cases[] = {{"read-only directory", 0555, 0644}, {"read-only file", 0755, 0444}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTempDir windowsDir(false);
        useWindowsDirectory(windowsDir);
        const std::string settings = windowsDir.file("control.ini");
        writeText(settings, "[Screen Saver.Quillmoor]\nSpeed=1\n");
        ASSERT_EQ(chmod(settings.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(windowsDir.path().c_str(), c.directoryMode), 0);
        const auto [written, boxes] = writeAsOrdinaryUser(windowsDir);
        EXPECT_FALSE(written);
        EXPECT_EQ(boxes, std::vector<std::string>{"Error: " + saveFailure(settings, "Permission denied")});
        EXPECT_EQ(readText(settings), "[Screen Saver.Quillmoor]\nSpeed=1\n");
        EXPECT_EQ(windowsDir.entries(), std::vector<std::string>{"control.ini"});
        // Without write permission on the directory, an ordinary user could not delete the file in
        // it afterwards.
        chmod(windowsDir.path().c_str(), 0700);
    }
}

// What a write killed by SIGKILL (or a machine that stopped) leaves is
// removed by a later write once it is stale; a file that only looks like one,
// and another write's file of a moment ago, stay.
TEST_F(ProfileTest, StaleTemporaryFilesOfEarlierWritesAreRemoved) {
    PrivateTempDir elsewhere(false);
    // control.ini is a link here, so leftovers are looked for beside the target and under the
    // target's name, not beside the link.
    ASSERT_EQ(symlink(elsewhere.file("real.ini").c_str(), file().c_str()), 0);
    // A leftover is the target's name, a dot and six letters or digits, and it must be a regular
    // file and old. Ab12C is one short, Ab-2Cd has a hyphen, other.ini belongs to another file,
    // and the last entry is a link, so these stay although they are old.
    const struct {
        const char* name;
        bool link;
        bool old;
        bool removed;
    } files[] = {
        {"real.ini.Ab12Cd", false, true, true},
        {"real.ini.Zz9y8X", false, true, true},
        {"real.ini.Ef34Gh", false, false, false},  // a write in progress
        {"real.ini.Ab12C", false, true, false},
        {"real.ini.Ab-2Cd", false, true, false},
        {"real.ini.bak", false, true, false},
        {"other.ini.Ab12Cd", false, true, false},
        {"real.ini.Lk12Mn", true, true, false},
    };
    // Both the access and the modification time are set one hour, 3600 seconds, back.
    const timespec longAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    for (const auto& f : files) {
        const std::string path = elsewhere.file(f.name);
        if (f.link) {
            ASSERT_EQ(symlink("real.ini", path.c_str()), 0);
        } else {
            writeText(path, "half a settings file");
        }
        if (f.old) {
            // The flag sets the times of the link itself. Its target real.ini does not exist until
            // the write below, so following the link would fail.
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), longAgo, AT_SYMLINK_NOFOLLOW), 0);
        }
    }

    ASSERT_TRUE(WritePrivateProfileStringA(section, "Speed", "5", "control.ini"));
    // symlink_status does not follow links, so the link entry counts as present by its own name.
    for (const auto& f : files)
        EXPECT_EQ(!fs::exists(fs::symlink_status(elsewhere.file(f.name))), f.removed) << f.name;
    EXPECT_EQ(readSpeed(), 5u);
}

// SIGTERM, SIGINT or SIGHUP in the middle of a write (the dialog catches none
// of them and has threads of the display library besides its own) ends the
// process by that signal with the old or the new file in place, whole, and
// no temporary file beside it.
TEST_F(ProfileTest, ASignalDuringAWriteLeavesAWholeFileAndNothingElse) {
    // More than 1 MiB of other lines makes each write take longer, which gives the signal a better
    // chance to arrive in the middle of one.
    std::string filler = "[Filler]\n";
    for (int i = 0; filler.size() < (1 << 20); ++i)
        filler += "line" + std::to_string(i) + "=" + std::string(60, 'x') + "\n";
    // Gives the whole file for one speed. The Speed line is the only part that differs between
    // writes, so the number read back is enough to rebuild the expected file.
    auto contents = [&](unsigned speed) {
        return "[Screen Saver.Quillmoor]\nSpeed=" + std::to_string(speed) + "\n" + filler;
    };
    writeText(file(), contents(0));
    // The fixed seed repeats the same row of delays on every run, though where in a write the
    // signal lands still varies.
    std::mt19937 random(12345);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", round " + std::to_string(round));
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            pid_t child = fork();
            if (child == 0) {
                close(ready[0]);
                // A signal sent to the process may be delivered to any thread that does not block
                // it. This idle thread makes it possible that the signal arrives outside the
                // writing one.
                std::thread([] {
                    for (;;)
                        pause();
                }).detach();
                // The child writes speed 1, 2, 3 and so on without end; only the signal or a
                // failed report to the parent stops it.
                for (unsigned speed = 1;; ++speed) {
                    WritePrivateProfileStringA(section, "Speed", std::to_string(speed).c_str(), "control.ini");
                    // Reports once, after the first write is complete, so the signal cannot come
                    // before the child has saved anything.
                    if (speed == 1 && write(ready[1], "r", 1) != 1)
                        _exit(1);
                }
            }
            // With the parent's writing end closed, a child that dies early makes the read below
            // return 0 instead of waiting for ever.
            close(ready[1]);
            char byte = 0;
            ASSERT_EQ(read(ready[0], &byte, 1), 1);
            close(ready[0]);
            // A delay of 0 to 19999 microseconds spreads the signals over different moments of the
            // writes.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            kill(child, signal);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // The process must end by the signal itself; an ordinary exit, even after a proper
            // cleanup, does not count.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
            EXPECT_EQ(windows.entries(), std::vector<std::string>{"control.ini"});
            // How many writes were finished is unknown, so the file says which version it claims
            // to be and is then compared with the whole of that version.
            const UINT speed = readSpeed();
            // The first write was complete before the signal, so the starting value 0 can no
            // longer be there.
            EXPECT_GE(speed, 1u);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, each over 1
            // MiB, on a failure.
            EXPECT_TRUE(readText(file()) == contents(speed)) << "the file is not whole";
        }
    }
}

}  // namespace
