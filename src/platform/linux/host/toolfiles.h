// Files the tools write, made with care: an output path looked at before
// anything replaces it, and files of the run that appear under their final
// name only when whole. A file still being written is removed when SIGTERM,
// SIGINT or SIGHUP ends the process, which then ends by that signal.
//
// Not for the core; the tools run these on one thread. Plain C++, so that the
// Windows tool implements the same (windows/toolfiles.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Whether standard error is a terminal (for progress lines).
bool standardErrorIsTerminal();

// Where writing to an output path would land. path is the file to replace:
// the output itself, or the regular file a symbolic link leads to when the
// link belongs to the user running the tool (so that an installed show kept
// behind a link is brought up to date, and the link stays). refusal says why
// nothing may be written there: a directory, a FIFO, a device, a socket, a
// link of another user, a link that leads nowhere or to something other than
// a regular file.
struct OutputTarget {
    std::string path;  // empty when refused
    bool exists = false;
    std::string refusal;
};
OutputTarget resolveOutputTarget(const std::string& path);

// What publishing does when the final name is taken.
enum class ExistingEntry {
    refuse,   // the file is published only where nothing stands, not even a dangling link
    replace,  // the entry is replaced (a link itself, never what it leads to)
};

// A file created for writing under a name of its own (stem, six random
// characters, suffix), exclusively and never through a link, mode 0600. Until
// it is published or the object goes, a terminating signal removes it. At
// most 16 exist at once.
class GuardedFile {
  public:
    GuardedFile() = default;
    ~GuardedFile();  // closes and removes a file that was not published
    GuardedFile(const GuardedFile&) = delete;
    GuardedFile& operator=(const GuardedFile&) = delete;

    // False with error set (naming the path) when the file cannot be made.
    bool create(const std::string& stem, const std::string& suffix, std::string& error);
    // The stream to write to, null once closed. Unbuffered writes are not
    // needed: close reports a failed write.
    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // Flushes and closes the stream; false with error set when a write failed.
    bool close(std::string& error);
    // Closes the stream if still open and gives the file the name finalPath
    // (in the same directory as the file) in one step. The file takes the
    // mode of the regular file it replaces, else 0666 less the umask. False
    // with error set; the file is still guarded then.
    bool publish(const std::string& finalPath, ExistingEntry existing, std::string& error);

  private:
    std::string path_;
    std::FILE* stream_ = nullptr;
    int slot_ = -1;
};

// The folders of a path that were not there, made as create_directories
// would. Until keep(), a closing signal caught by the platform's handler
// removes them (once empty), and so does this object when it goes: the
// deepest first, each only while empty, so that what was written in them
// stays.
class GuardedFolders {
  public:
    GuardedFolders() = default;
    ~GuardedFolders();
    GuardedFolders(const GuardedFolders&) = delete;
    GuardedFolders& operator=(const GuardedFolders&) = delete;

    // False with error set (naming the folder and the reason).
    bool make(const std::string& path, std::string& error);
    // The folders stay: the run that made them succeeded.
    void keep();

  private:
    std::vector<std::string> made_;  // the outermost first
};
