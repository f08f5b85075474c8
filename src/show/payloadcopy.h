// A payload's bytes copied from the show file into its temporary file, what
// a failed copy says, and the digest that finds a payload's twins. Copying
// and digests are for any thread; saying a failure is for the window thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/winapi.h"

// What finds a payload's twins: its size and a digest of its bytes.
struct PayloadDigest {
    std::int32_t size = 0;
    std::uint64_t hash = 0;
};
// Adds the next bytes of a payload to its digest.
void addToDigest(PayloadDigest& digest, const std::uint8_t* bytes, std::size_t count);

enum class CopyOutcome {
    copied,       // every byte is in the target
    cutShort,     // the show file ended early: the target holds what it had
    readFailed,   // "Unable to read from file. Sharing problem?"
    writeFailed,  // "Unable to write to file. Disk Full?"
    notWritten,   // no buffer, or the target is no longer the file made for it
    stopped,      // loadStopRequested
};

// The target opened again by name for writing: never through a link, never a
// new file, and only when it is the file created through created; else
// INVALID_HANDLE_VALUE. The caller closes both.
HANDLE reopenMadeFile(const char* targetPath, HANDLE created);

// Copies size bytes from showFile's read position into target at its
// position.
CopyOutcome copyPayloadBytes(HANDLE target, std::FILE* showFile, std::int32_t size);

// The box a read or write failure shows; nothing for the other outcomes.
// Window thread only.
void sayCopyFailure(CopyOutcome outcome);
