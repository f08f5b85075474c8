// The temporary files this process made and has not deleted yet, kept where a
// signal handler can reach them: the placeholders of GetTempFileNameA, the
// files created exclusively beside them (a placeholder's name with an
// extension), and what a tool registers itself.
#pragma once

#include <cstddef>

namespace platform {

// The longest temporary directory GetTempPathA gives, its final '/' included:
// the longest name GetTempFileNameA makes there (a three-letter prefix, four
// digits, ".TMP") with a media extension of four characters (".jpg") must fit
// in the 255 characters of a show's path field, or nothing could be played. A
// $TMPDIR longer than that is passed over, like one that is missing or not a
// folder: GetTempPathA then gives /tmp.
constexpr std::size_t longestTempPath = 255 - (sizeof "JUCFFFF.TMP.jpg" - 1);
static_assert(longestTempPath == 240, "tmpdirRefusal says 239 characters without the final slash");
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
