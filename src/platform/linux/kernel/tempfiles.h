// The temporary files this process made and has not deleted yet, kept where a
// signal handler can reach them: the placeholders of GetTempFileNameA, the
// files created exclusively beside them (a placeholder's name with an
// extension), and what a tool registers itself.
#pragma once

#include <cstddef>

namespace platform {

// A $TMPDIR longer than this is passed over, like one that is missing or not a
// folder: GetTempPathA then gives /tmp.
constexpr std::size_t longestTmpdir = 511;
// Why GetTempPathA passes $TMPDIR over ("does not exist", ...); "" when it
// takes it or none is set.
const char* tmpdirRefusal();

// A path to remove when the process must end before its orderly clean-up;
// directories go after the files. Forgotten again by DeleteFileA (files) or
// forgetTemporaryPath.
void rememberTemporaryPath(const char* path, bool directory);
void forgetTemporaryPath(const char* path);
// Removes every remembered path that is still there. Async-signal-safe: only
// unlink and rmdir on records that are complete.
void removeTemporaryFilesNow();

}  // namespace platform
