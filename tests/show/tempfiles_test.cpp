// The platform's temporary names as the loader uses them: the directory from
// TMPDIR, JUC names created exclusively, and never through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

    std::string missing = tmp.file("missing");
    setenv("TMPDIR", missing.c_str(), 1);
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 0u);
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

}  // namespace
