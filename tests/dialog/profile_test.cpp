// The profile functions by Windows' rules: where a bare file name lives, how
// names match and values read, and that writing one key keeps the rest of the
// file byte for byte and leaves no temporary file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/winapi.h"
#include "show/showtest.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("VELLUMINE_WINDIR", windows.path().c_str(), 1); }
    void TearDown() override { unsetenv("VELLUMINE_WINDIR"); }
    std::string file() const { return windows.file("control.ini"); }

    PrivateTempDir windows{false};
};

struct ReadCase {
    const char* name;
    const char* file;  // null: no file
    UINT expected;
};

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReadsTheLeadingDigitsOrTheDefault) {
    if (GetParam().file)
        writeText(file(), GetParam().file);
    EXPECT_EQ(GetPrivateProfileIntA("Screen Saver.Quillmoor", "Speed", 50, "control.ini"),
              GetParam().expected);
}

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
                      ReadCase{"LastLineWithoutEnding", "[Screen Saver.Quillmoor]\nSpeed=33", 33}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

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
    EXPECT_TRUE(WritePrivateProfileStringA("Screen Saver.Quillmoor", c.key, c.value, "control.ini"));
    EXPECT_EQ(readText(file()), c.after);
    EXPECT_EQ(windows.entries(), std::vector<std::string>{"control.ini"}) << "no temporary file is left";
}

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
        WriteCase{"RemoveKey", "[Screen Saver.Quillmoor]\nA=1\nSpeed=2\nB=3\n", "Speed", nullptr,
                  "[Screen Saver.Quillmoor]\nA=1\nB=3\n"},
        WriteCase{"RemoveSection", "[x]\n1=1\n[Screen Saver.Quillmoor]\nA=1\n\n[y]\n2=2\n", nullptr, nullptr,
                  "[x]\n1=1\n[y]\n2=2\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, WritingKeepsTheFilesPermissions) {
    writeText(file(), "[Screen Saver.Quillmoor]\nSpeed=1\n");
    ASSERT_EQ(chmod(file().c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("Screen Saver.Quillmoor", "Speed", "2", "control.ini"));
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(GetPrivateProfileIntA("Screen Saver.Quillmoor", "Speed", 50, "control.ini"), 2u);
}

TEST_F(ProfileTest, AFullPathIsUsedAsItStands) {
    PrivateTempDir elsewhere(false);
    const std::string path = elsewhere.file("other.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "9", path.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("S", "K", 1, path.c_str()), 9u);
    EXPECT_TRUE(windows.entries().empty());
}

TEST_F(ProfileTest, AWriteThatCannotBeMadeFails) {
    writeText(windows.file("sub"), "a file where a directory should be");
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "9", "sub/control.ini"));
    EXPECT_EQ(GetPrivateProfileIntA("S", "K", 1, "sub/control.ini"), 1u);
    EXPECT_EQ(windows.entries(), std::vector<std::string>{"sub"});
}

}  // namespace
