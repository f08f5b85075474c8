// Kernel services on Linux: the command line in Windows form, global memory
// blocks and the string table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/kernel/commandline.h"
#include "platform/winapi.h"

namespace {

// Three separate areas are tested through calls a Windows program makes, and the tests pass no
// data to each other. The first joins an argv into one line: slashes in the program path become
// backslashes, the argument /p keeps its slash, and an argument with a blank gets quotes. So a
// search for "/p" cannot hit the \pat or \pkg of the path.
TEST(Kernel, CommandLineWritesTheProgramPathTheWindowsWay) {
    char program[] = "/home/pat/opt/pkg/vellumine";
    char mode[] = "/p";
    char id[] = "1234";
    char* argv[] = {program, mode, id};
    EXPECT_EQ(platform::commandLineFrom(3, argv), "\\home\\pat\\opt\\pkg\\vellumine /p 1234");
    char spaced[] = "My Shows";
    char* withBlank[] = {program, spaced};
    EXPECT_EQ(platform::commandLineFrom(2, withBlank), "\\home\\pat\\opt\\pkg\\vellumine \"My Shows\"");
    // Only the mode argument can hold "/p" now.
    char show[] = "/s";
    char* full[] = {program, show};
    EXPECT_EQ(std::strstr(platform::commandLineFrom(2, full).c_str(), "/p"), nullptr);

    setCommandLine("vellumine /s");
    EXPECT_STREQ(GetCommandLineA(), "vellumine /s");
}

TEST(Kernel, GlobalMemoryLocksAndFrees) {
    HGLOBAL movable = GlobalAlloc(GHND, 16);
    ASSERT_NE(movable, nullptr);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(movable));
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(static_cast<void*>(bytes), movable);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0);
    // Locks are counted. The second lock gives the same address, the first unlock still reports a
    // locked block, and the second reports none.
    EXPECT_EQ(GlobalLock(movable), bytes);
    EXPECT_TRUE(GlobalUnlock(movable));
    EXPECT_FALSE(GlobalUnlock(movable));
    EXPECT_EQ(GlobalFree(movable), nullptr);
    EXPECT_EQ(GlobalLock(movable), nullptr);

    HGLOBAL fixed = GlobalAlloc(GPTR, 8);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    int notABlock = 0;
    // GlobalFree gives null for success and hands the handle back for failure.
    EXPECT_EQ(GlobalFree(&notABlock), &notABlock);
}

TEST(Kernel, LoadStringReadsTheStringTable) {
    char buffer[256];
    EXPECT_EQ(LoadStringA(hMainInstance, 1, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Vellumine");
    EXPECT_EQ(LoadStringA(hMainInstance, 1001, buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "control.ini");
    char small[4];
    // The size includes the terminator, so 4 bytes hold "Vel" and the result is 3.
    EXPECT_EQ(LoadStringA(hMainInstance, 1, small, sizeof small), 3);
    EXPECT_STREQ(small, "Vel");
    EXPECT_EQ(LoadStringA(hMainInstance, 4711, buffer, sizeof buffer), 0);
}

}  // namespace
