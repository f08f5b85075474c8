// The platform's temporary files as the loader uses them: the directory from
// TMPDIR, JUC names and media files created exclusively, never through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/winapi.h"
#include "showtest.h"

namespace {

TEST(TempFiles, TheDirectoryIsTmpdirWithATrailingSlash) {
    PrivateTempDir tmp;
    char buffer[512];
    DWORD length = GetTempPathA(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer, length), tmp.path() + "/");
    EXPECT_EQ(GetTempPathA(4, buffer), length + 1) << "too small a buffer asks for the size it needs";

    // A TMPDIR that is missing, a file, or too long to be one is passed over.
    writeBytes(tmp.file("file"), {1});
    for (const std::string& unusable : {tmp.file("missing"), tmp.file("file"), "/" + std::string(511, 'x')}) {
        setenv("TMPDIR", unusable.c_str(), 1);
        length = GetTempPathA(sizeof buffer, buffer);
        EXPECT_EQ(std::string(buffer, length), "/tmp/") << unusable.substr(0, 80);
    }
    setenv("TMPDIR", tmp.path().c_str(), 1);
    std::remove(tmp.file("file").c_str());
}

// A TMPDIR is taken while the longest media name made in it fits in a show's
// 255-character path field, and passed over for /tmp from one character more,
// however long (a folder of 245 to 511 characters used to be taken, and then
// no media file could be made in it).
TEST(TempFiles, ATmpdirTooLongForTheMediaNamesIsPassedOver) {
    PrivateTempDir tmp;
    const std::string fits = makeFolderOfLength(tmp.path(), 239);
    const struct {
        std::string tmpdir;
        std::string given;
    } cases[] = {
        {fits, fits + "/"},
        {fits + "/", fits + "/"},
        {fits + "//", "/tmp/"},
        {makeFolderOfLength(tmp.path(), 240), "/tmp/"},
        {makeFolderOfLength(tmp.path(), 245), "/tmp/"},
        {makeFolderOfLength(tmp.path(), 300), "/tmp/"},
        {makeFolderOfLength(tmp.path(), 511), "/tmp/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tmpdir.size()) + " characters");
        ASSERT_TRUE(std::filesystem::is_directory(c.tmpdir));
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        char directory[512];
        const DWORD length = GetTempPathA(sizeof directory, directory);
        EXPECT_EQ(std::string(directory, length), c.given);
        char name[MAX_PATH];
        ASSERT_EQ(GetTempFileNameA(directory, "JUC", 0xFFFF, name), 0xFFFFu);
        EXPECT_LE(std::strlen(name) + std::strlen(".jpg"), 255u) << name;
    }
    setenv("TMPDIR", tmp.path().c_str(), 1);
}

// Every JUC name is taken by a link to a victim file but one: that one is
// chosen, and no link is ever written through.
TEST(TempFiles, NamesAreCreatedExclusivelyAndNeverThroughALink) {
    PrivateTempDir work(false);
    PrivateTempDir tmp;
    std::string victim = work.file("victim");
    writeBytes(victim, {1, 2, 3});
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "JUC%X.TMP", number);
        if (number == 0xBEE)
            continue;
        ASSERT_EQ(symlink(victim.c_str(), tmp.file(name).c_str()), 0);
    }
    std::string directory = tmp.path() + "/";
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(directory.c_str(), "JUC", 0, name), 0xBEEu);
    EXPECT_EQ(std::string(name), tmp.file("JUCBEE.TMP"));
    struct stat info {};
    ASSERT_EQ(lstat(name, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(GetTempFileNameA(directory.c_str(), "JUC", 0, name), 0u) << "every name is taken";
    EXPECT_EQ(readBytes(victim), (Bytes{1, 2, 3}));
    EXPECT_TRUE(DeleteFileA(tmp.file("JUCBEE.TMP").c_str()));
    EXPECT_FALSE(DeleteFileA(tmp.file("JUCBEE.TMP").c_str()));
}

// CREATE_NEW, with which media files are made: a new name only, never an
// existing file, a link to one, or a link to where a file would be made.
TEST(TempFiles, CreateNewMakesOnlyNewFiles) {
    PrivateTempDir tmp;
    auto createNew = [](const std::string& path) {
        return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    };
    HANDLE made = createNew(tmp.file("new.wav"));
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(made));
    EXPECT_FALSE(CloseHandle(made)) << "a closed handle";
    EXPECT_EQ(std::filesystem::file_size(tmp.file("new.wav")), 0u);

    writeBytes(tmp.file("existing"), {4, 5});
    ASSERT_EQ(symlink(tmp.file("existing").c_str(), tmp.file("link").c_str()), 0);
    ASSERT_EQ(symlink(tmp.file("nowhere").c_str(), tmp.file("dangling").c_str()), 0);
    for (const char* name : {"new.wav", "existing", "link", "dangling"}) {
        EXPECT_EQ(createNew(tmp.file(name)), INVALID_HANDLE_VALUE) << name;
    }
    EXPECT_EQ(readBytes(tmp.file("existing")), (Bytes{4, 5}));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("nowhere")));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
