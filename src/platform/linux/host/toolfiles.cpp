// Output paths and guarded files for the tools, on POSIX. The files being
// written sit in a fixed table that the signal handler reads: it removes them
// with unlink, which is safe in a handler, and ends the process by the signal.
#include "platform/linux/host/toolfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/tempfiles.h"

namespace {

constexpr int guardedSlotCount = 16;

struct GuardedSlot {
    volatile sig_atomic_t armed;
    char path[PATH_MAX];
};
GuardedSlot guardedSlots[guardedSlotCount];

constexpr int terminatingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminatingSignal(int number) {
    for (GuardedSlot& slot : guardedSlots) {
        if (slot.armed)
            unlink(slot.path);
    }
    // The signal stays blocked while the handler runs, so the raised one is
    // delivered, with the default action, as soon as it returns.
    signal(number, SIG_DFL);
    raise(number);
}

// A signal that the process was started ignoring (nohup) stays ignored.
void catchTerminatingSignals() {
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    for (int number : terminatingSignals) {
        struct sigaction previous {};
        sigaction(number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onTerminatingSignal;
        sigemptyset(&action.sa_mask);
        for (int other : terminatingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(number, &action, nullptr);
    }
}

// Holds the terminating signals back for its lifetime, so that a file and its
// slot change together.
class SignalHold {
  public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        for (int number : terminatingSignals)
            sigaddset(&set, number);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

  private:
    sigset_t previous_;
};

std::string describe(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

OutputTarget refused(std::string why) {
    OutputTarget target;
    target.refusal = std::move(why);
    return target;
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputTarget resolveOutputTarget(const std::string& path) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) {
        if (errno == ENOENT)
            return {path, false, ""};
        return refused(std::string("cannot be looked at: ") + std::strerror(errno));
    }
    if (S_ISREG(entry.st_mode))
        return {path, true, ""};
    if (!S_ISLNK(entry.st_mode))
        return refused("is " + describe(entry.st_mode) + ", not a regular file");
    if (entry.st_uid != geteuid())
        return refused("is a symbolic link of another user");
    struct stat target {};
    if (stat(path.c_str(), &target) != 0)
        return refused("is a symbolic link that leads nowhere");
    if (!S_ISREG(target.st_mode))
        return refused("is a symbolic link to " + describe(target.st_mode) + ", not to a regular file");
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return refused(std::string("is a symbolic link that cannot be followed: ") + std::strerror(errno));
    OutputTarget result{resolved, true, ""};
    std::free(resolved);
    return result;
}

GuardedFile::~GuardedFile() {
    if (slot_ < 0)
        return;
    if (stream_)
        std::fclose(stream_);
    SignalHold hold;
    unlink(path_.c_str());
    guardedSlots[slot_].armed = 0;
}

bool GuardedFile::create(const std::string& stem, const std::string& suffix, std::string& error) {
    if (slot_ >= 0) {
        error = "a file is made twice: " + path_;
        return false;
    }
    std::string name = stem + "XXXXXX" + suffix;
    if (name.size() >= PATH_MAX) {
        error = "the path is too long: " + name;
        return false;
    }
    catchTerminatingSignals();
    SignalHold hold;
    int slot = 0;
    while (slot < guardedSlotCount && guardedSlots[slot].armed)
        ++slot;
    if (slot == guardedSlotCount) {
        error = "too many files open at once, making " + name;
        return false;
    }
    const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create " + name + ": " + std::strerror(errno);
        return false;
    }
    std::memcpy(guardedSlots[slot].path, name.c_str(), name.size() + 1);
    guardedSlots[slot].armed = 1;
    slot_ = slot;
    path_ = name;
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

bool GuardedFile::close(std::string& error) {
    if (!stream_)
        return true;
    const bool failed = std::ferror(stream_) != 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (failed || !closed) {
        error = "cannot write " + path_ + ": " + std::strerror(failed ? savedErrno : errno);
        return false;
    }
    return true;
}

bool GuardedFile::publish(const std::string& finalPath, ExistingEntry existing, std::string& error) {
    if (slot_ < 0) {
        error = "nothing was made to publish as " + finalPath;
        return false;
    }
    struct stat replaced {};
    const bool replacesFile = lstat(finalPath.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    const mode_t mode = replacesFile ? (replaced.st_mode & 07777) : newFileMode();
    // A file written again by name after close is opened anew, not through a link.
    const int fd = stream_ ? fileno(stream_) : open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool modeSet = fd >= 0 && fchmod(fd, mode) == 0;
    const int modeErrno = errno;
    if (!stream_ && fd >= 0)
        ::close(fd);
    if (!modeSet) {
        error = "cannot set the mode of " + path_ + ": " + std::strerror(modeErrno);
        return false;
    }
    if (!close(error))
        return false;

    SignalHold hold;
    int moved = -1;
    if (existing == ExistingEntry::replace) {
        moved = std::rename(path_.c_str(), finalPath.c_str());
    } else {
        moved = renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE);
        // File systems without the exclusive rename still make links exclusively.
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            moved = link(path_.c_str(), finalPath.c_str());
            if (moved == 0)
                unlink(path_.c_str());
        }
    }
    if (moved != 0) {
        error = (errno == EEXIST ? finalPath + " already exists"
                                 : "cannot name the file " + finalPath + ": " + std::strerror(errno));
        return false;
    }
    guardedSlots[slot_].armed = 0;
    slot_ = -1;
    return true;
}

bool GuardedFolders::make(const std::string& path, std::string& error) {
    std::string folder;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at + 1);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        folder = path.substr(0, end);
        at = end;
        if (folder.empty() || folder.back() == '/')
            continue;
        const platform::ClosingSignalsHeld held;
        if (mkdir(folder.c_str(), 0777) == 0) {
            made_.push_back(folder);
            platform::rememberTemporaryPath(folder.c_str(), true);
            continue;
        }
        const int reason = errno;
        struct stat existing {};
        if (reason != EEXIST || stat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
            error = folder + ": " + (reason == EEXIST ? "not a folder" : std::strerror(reason));
            return false;
        }
    }
    return true;
}

void GuardedFolders::keep() {
    for (const std::string& folder : made_)
        platform::forgetTemporaryPath(folder.c_str());
    made_.clear();
}

GuardedFolders::~GuardedFolders() {
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
        rmdir(folder->c_str());
        platform::forgetTemporaryPath(folder->c_str());
    }
}
