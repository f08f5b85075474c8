// Copying a payload in chunks, checking its target by identity first.
#include "show/payloadcopy.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "picture/decoder.h"

namespace {

constexpr std::int32_t copyChunkSize = 65535;

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

void addToDigest(PayloadDigest& digest, const std::uint8_t* bytes, std::size_t count) {
    const std::string_view chunk(reinterpret_cast<const char*>(bytes), count);
    digest.hash = (digest.hash ^ std::hash<std::string_view>{}(chunk)) * 0x100000001B3ull;
    digest.size += static_cast<std::int32_t>(count);
}

HANDLE reopenMadeFile(const char* targetPath, HANDLE created) {
    HANDLE target =
        CreateFileA(targetPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION made{}, opened{};
    if (!GetFileInformationByHandle(created, &made) || !GetFileInformationByHandle(target, &opened) ||
        !sameFile(made, opened) || !SetEndOfFile(target)) {
        CloseHandle(target);
        return INVALID_HANDLE_VALUE;
    }
    return target;
}

CopyOutcome copyPayloadBytes(HANDLE target, std::FILE* showFile, std::int32_t size) {
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(copyChunkSize));
    if (!buffer)
        return CopyOutcome::notWritten;
    CopyOutcome outcome = CopyOutcome::copied;
    for (std::int32_t remaining = size; remaining > 0;) {
        if (loadStopRequested.load(std::memory_order_relaxed)) {
            outcome = CopyOutcome::stopped;
            break;
        }
        auto chunk = static_cast<std::size_t>(std::min(remaining, copyChunkSize));
        std::size_t got = std::fread(buffer, 1, chunk, showFile);
        if (std::ferror(showFile)) {
            outcome = CopyOutcome::readFailed;
            break;
        }
        DWORD written = 0;
        if (!WriteFile(target, buffer, static_cast<DWORD>(got), &written, nullptr) || written != got) {
            outcome = CopyOutcome::writeFailed;
            break;
        }
        if (got < chunk) {
            // The show file ended early: the payload is written as far as it goes.
            outcome = CopyOutcome::cutShort;
            break;
        }
        remaining -= static_cast<std::int32_t>(chunk);
    }
    std::free(buffer);
    return outcome;
}

void sayCopyFailure(CopyOutcome outcome) {
    if (outcome == CopyOutcome::readFailed) {
        MessageBoxA(nullptr, "Unable to read from file. Sharing problem?", "Error",
                    MB_OK | MB_ICONEXCLAMATION);
    } else if (outcome == CopyOutcome::writeFailed) {
        MessageBoxA(nullptr, "Unable to write to file. Disk Full?", "Error", MB_OK | MB_ICONEXCLAMATION);
    }
}
