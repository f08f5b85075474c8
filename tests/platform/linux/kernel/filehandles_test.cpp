// Files by handle and the machine's memory, as the loader uses them: writes
// that say how far they got, the identity of the file behind a handle, opens
// that never follow a link or wait for a FIFO, and GlobalMemoryStatusEx.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace {

namespace fs = std::filesystem;

class FileHandles : public testing::Test {
  protected:
    void SetUp() override {
        std::string templ = fs::temp_directory_path() / "vellumine-handles-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        directory = templ;
    }
    void TearDown() override { fs::remove_all(directory); }
    std::string file(const std::string& name) const { return directory + "/" + name; }
    HANDLE open(const std::string& name, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) const {
        return CreateFileA(file(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, flags, nullptr);
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string directory;
};

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_TRUE(GetFileInformationByHandle(handle, &information));
    return information;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

TEST_F(FileHandles, WritesGoWholeAtTheHandlesPositionAndTheEndCanBeCut) {
    HANDLE made = open("media", CREATE_NEW);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    DWORD written = 99;
    EXPECT_TRUE(WriteFile(made, "abcdef", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    EXPECT_TRUE(WriteFile(made, "gh", 2, &written, nullptr));
    EXPECT_EQ(contents("media"), "abcdefgh");
    const BY_HANDLE_FILE_INFORMATION information = informationOf(made);
    EXPECT_EQ(information.nFileSizeLow, 8u);
    EXPECT_EQ(information.nNumberOfLinks, 1u);
    EXPECT_TRUE(CloseHandle(made));

    // A second handle starts at the beginning; cutting there empties the file.
    HANDLE again = open("media", OPEN_EXISTING);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetEndOfFile(again));
    EXPECT_EQ(contents("media"), "");
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_FALSE(WriteFile(again, "x", 1, &written, nullptr)) << "a closed handle";
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(SetEndOfFile(INVALID_HANDLE_VALUE));
}

// Past a file size limit a write stops where the limit is and says so.
TEST_F(FileHandles, AWriteThatCannotFinishSaysHowFarItGot) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        HANDLE made = open("big", CREATE_NEW);
        std::vector<char> bytes(1500, 'x');
        DWORD written = 0;
        const BOOL whole = WriteFile(made, bytes.data(), 1500, &written, nullptr);
        CloseHandle(made);
        _exit(!whole && written == 1000 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fs::file_size(file("big")), 1000u);
}

TEST_F(FileHandles, TwoHandlesOfOneFileHaveOneIdentity) {
    HANDLE made = open("a", CREATE_NEW);
    HANDLE other = open("b", CREATE_NEW);
    HANDLE again = open("a", OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(sameFile(informationOf(made), informationOf(again)));
    EXPECT_FALSE(sameFile(informationOf(made), informationOf(other)));

    // The same name, but another file behind it now.
    fs::rename(file("b"), file("a"));
    HANDLE swapped = open("a", OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(swapped, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sameFile(informationOf(made), informationOf(swapped)));
    for (HANDLE handle : {made, other, again, swapped})
        CloseHandle(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &information));
}

// FILE_FLAG_OPEN_REPARSE_POINT without a creating disposition: a link is not
// followed, nothing is created, and a FIFO does not hold the open up.
TEST_F(FileHandles, OpeningAgainNeverFollowsALinkCreatesOrWaits) {
    std::ofstream(file("victim")) << "kept";
    ASSERT_EQ(symlink(file("victim").c_str(), file("link").c_str()), 0);
    ASSERT_EQ(symlink(file("nowhere").c_str(), file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    for (const char* name : {"link", "dangling", "missing"}) {
        for (DWORD disposition : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(TRUNCATE_EXISTING)}) {
            EXPECT_EQ(open(name, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT),
                      INVALID_HANDLE_VALUE)
                << name << " " << disposition;
        }
    }
    // Writing to a FIFO nobody reads fails at once instead of waiting for a
    // reader; opened for reading too, it opens at once.
    EXPECT_EQ(CreateFileA(file("fifo").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
              INVALID_HANDLE_VALUE);
    HANDLE fifo = open("fifo", OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(fifo, INVALID_HANDLE_VALUE);
    CloseHandle(fifo);
    EXPECT_EQ(contents("victim"), "kept");
    EXPECT_FALSE(fs::exists(file("missing")));
    EXPECT_FALSE(fs::exists(file("nowhere")));
}

TEST(MemoryStatus, GivesTheMachinesMemoryAndTheProcesssAddressSpace) {
    MEMORYSTATUSEX status{};
    EXPECT_FALSE(GlobalMemoryStatusEx(&status)) << "dwLength not set";
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 64ull << 20);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual);

    // An address-space limit is the process's whole virtual memory.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MEMORYSTATUSEX limited{};
        limited.dwLength = sizeof limited;
        rlimit space{};
        getrlimit(RLIMIT_AS, &space);
        space.rlim_cur = 64ull << 30;
        if (setrlimit(RLIMIT_AS, &space) != 0 || !GlobalMemoryStatusEx(&limited))
            _exit(2);
        _exit(limited.ullTotalVirtual == (64ull << 30) && limited.ullAvailVirtual < (64ull << 30) ? 0 : 1);
    }
    int status2 = 0;
    ASSERT_EQ(waitpid(child, &status2, 0), child);
    EXPECT_TRUE(WIFEXITED(status2) && WEXITSTATUS(status2) == 0) << WEXITSTATUS(status2);
}

}  // namespace
