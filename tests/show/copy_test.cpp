// copyPayload's chunks, seen at the services it calls: this test links with
// the C library's fread and the platform's WriteFile wrapped, so every call
// the copy makes is recorded with its size.
#include <gtest/gtest.h>

#include <cstdio>

#include "show/loader.h"
#include "showtest.h"

namespace {
// The wrapped calls and the test meet in this one object. The wrappers append the requested sizes,
// but only while recording is set, so the file reads and writes of the test's own helpers stay out
// of the lists.
struct Calls {
    bool recording = false;
    std::vector<std::size_t> reads;
    std::vector<std::size_t> writes;
} calls;
}  // namespace

extern "C" {
std::size_t __real_fread(void* buffer, std::size_t size, std::size_t count, std::FILE* file);
BOOL WINAPI __real_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                             LPOVERLAPPED overlapped);

// With the linker's wrap option, calls to fread arrive here and the __real_ name reaches the C
// library. The size noted is the one asked for, not what the read returned.
std::size_t __wrap_fread(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
    if (calls.recording)
        calls.reads.push_back(size * count);
    return __real_fread(buffer, size, count, file);
}
BOOL WINAPI __wrap_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                             LPOVERLAPPED overlapped) {
    if (calls.recording)
        calls.writes.push_back(count);
    return __real_WriteFile(file, buffer, count, written, overlapped);
}
}

namespace {

TEST(CopyPayload, CopiesIn65535ByteChunks) {
    struct Case {
        std::int32_t size;
        std::vector<std::size_t> chunks;
    };
    // A size of exactly 65535 must not cause a second, empty call. For 200000, three full chunks
    // make 196605 and leave 3395.
    const Case cases[] = {
        {1, {1}},
        {65535, {65535}},
        {65536, {65535, 1}},
        {200000, {65535, 65535, 65535, 3395}},
    };
    PrivateTempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The payload stands between other bytes, as in a show file.
        Bytes source = patternBytes(static_cast<std::size_t>(c.size) + 20, 7);
        writeBytes(tmp.file("source"), source);
        std::FILE* file = std::fopen(tmp.file("source").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // Ten bytes lie before the payload and ten after it, so reading too far would show in the
        // ftell check below.
        ASSERT_EQ(std::fseek(file, 10, SEEK_SET), 0);
        char target[showTextSize];
        HANDLE created = INVALID_HANDLE_VALUE;
        ASSERT_EQ(makeTempMediaFile(target, ".bin", created, Placeholder::kept), 1);

        // Clears the sizes of the case before, which would otherwise stand in front of this one's.
        calls = {};
        calls.recording = true;
        std::int32_t result = copyPayload(target, created, file, c.size);
        calls.recording = false;
        CloseHandle(created);

        EXPECT_EQ(result, c.size);
        EXPECT_EQ(std::ftell(file), 10 + c.size);
        std::fclose(file);
        EXPECT_EQ(calls.reads, c.chunks);
        EXPECT_EQ(calls.writes, c.chunks);
        EXPECT_EQ(readBytes(target), Bytes(source.begin() + 10, source.begin() + 10 + c.size));
        deleteTempMediaFile(target);
    }
}

}  // namespace
