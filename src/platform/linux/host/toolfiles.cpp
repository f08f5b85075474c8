// Output paths and guarded files for the tools, on POSIX. The files being
// written sit in a fixed table that the signal handler reads: it removes them
// with unlink, which is safe in a handler, and ends the process by the signal.
#include "platform/linux/host/toolfiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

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

// The thread that makes the files. A signal sent to the process may reach any
// thread that does not block it, the converters' libraries' workers among
// them, while the making thread holds signals back between a file's creation
// and its slot; such a signal is passed on to the making thread, which takes
// it once the slot is filled.
pthread_t makingThread;

void onTerminatingSignal(int number) {
    if (!pthread_equal(pthread_self(), makingThread)) {
        pthread_kill(makingThread, number);
        return;
    }
    for (GuardedSlot& slot : guardedSlots) {
        if (slot.armed)
            unlink(slot.path);
    }
    // The signal stays blocked while the handler runs, so the raised one is
    // delivered, with the default action, as soon as it returns.
    signal(number, SIG_DFL);
    raise(number);
}

// A signal that the process was started ignoring (nohup) stays ignored. The
// handler is put in place again at every file made: the converters' libraries
// put handlers of their own on these signals when they start, and a signal
// while a file is being written must find the one that removes it.
void catchTerminatingSignals() {
    static bool ignoredAtStart[std::size(terminatingSignals)] = {};
    static bool looked = false;
    makingThread = pthread_self();
    for (std::size_t i = 0; i < std::size(terminatingSignals); ++i) {
        const int number = terminatingSignals[i];
        if (!looked) {
            struct sigaction previous {};
            sigaction(number, nullptr, &previous);
            ignoredAtStart[i] = previous.sa_handler == SIG_IGN;
        }
        if (ignoredAtStart[i])
            continue;
        struct sigaction action {};
        action.sa_handler = onTerminatingSignal;
        sigemptyset(&action.sa_mask);
        for (int other : terminatingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(number, &action, nullptr);
    }
    looked = true;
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

namespace {

// At most this many symbolic links on the way, as the kernel allows.
constexpr int maxLinks = 40;

// Whether a link may be followed on the way to an output: one of the user's
// own, or of the system (root's). A link another user made could send the
// output over a file of someone else; the kernel's protected_symlinks stops
// that only in sticky directories, and only when it is on.
bool followable(const struct stat& link) {
    return link.st_uid == geteuid() || link.st_uid == 0;
}

// The directory dir names, as an absolute path without links, each link on
// the way followed only when followable; empty with refusal set otherwise.
std::string resolvedDirectory(const std::string& dir, int& links, std::string& refusal) {
    std::vector<std::string> pending;  // the components still to walk, the next last
    auto push = [&pending](const std::string& path) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            if (end > start)
                parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    std::string resolved;  // "" is the root
    if (dir.empty() || dir[0] != '/') {
        char* here = getcwd(nullptr, 0);
        if (!here) {
            refusal = std::string("cannot be looked at: the current directory: ") + std::strerror(errno);
            return {};
        }
        resolved = std::strcmp(here, "/") == 0 ? "" : here;
        std::free(here);
    }
    push(dir);
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            // What is resolved holds no link, so its parent is its last part taken off.
            resolved.erase(std::min(resolved.size(), resolved.rfind('/')));
            continue;
        }
        const std::string candidate = resolved + "/" + part;
        struct stat entry {};
        if (lstat(candidate.c_str(), &entry) != 0) {
            refusal = "cannot be looked at: " + candidate + ": " + std::strerror(errno);
            return {};
        }
        if (S_ISLNK(entry.st_mode)) {
            if (!followable(entry)) {
                refusal = "leads through " + candidate + ", a symbolic link of another user";
                return {};
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(candidate.c_str(), target.data(), target.size());
            if (length < 0 || ++links > maxLinks) {
                refusal = "cannot be looked at: " + candidate + ": " + std::strerror(length < 0 ? errno : ELOOP);
                return {};
            }
            target.resize(static_cast<std::size_t>(length));
            if (!target.empty() && target[0] == '/')
                resolved.clear();
            push(target);
            continue;
        }
        if (!S_ISDIR(entry.st_mode)) {
            refusal = "cannot be looked at: " + candidate + ": " + std::strerror(ENOTDIR);
            return {};
        }
        resolved = candidate;
    }
    return resolved.empty() ? "/" : resolved;
}

// path split at its last slash: the directory ("." when none) and the name.
void splitPath(const std::string& path, std::string& dir, std::string& name) {
    const std::size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutputTarget resolveOutputTarget(const std::string& path) {
    std::string dir;
    std::string name;
    splitPath(path, dir, name);
    if (name.empty() || name == "." || name == "..")
        return refused("is a directory, not a regular file");
    int links = 0;
    std::string refusal;
    const std::string folder = resolvedDirectory(dir, links, refusal);
    if (!refusal.empty())
        return refused(refusal);
    std::string current = folder;  // the directory of full
    std::string full = (folder == "/" ? "" : folder) + "/" + name;
    struct stat entry {};
    if (lstat(full.c_str(), &entry) != 0) {
        if (errno == ENOENT)
            return {full, false, ""};
        return refused(std::string("cannot be looked at: ") + std::strerror(errno));
    }
    if (S_ISREG(entry.st_mode))
        return {full, true, ""};
    if (!S_ISLNK(entry.st_mode))
        return refused("is " + describe(entry.st_mode) + ", not a regular file");
    if (entry.st_uid != geteuid())
        return refused("is a symbolic link of another user");
    // A link of the user's own: the regular file it leads to, each link on
    // the way to it followed only as the directories' are.
    while (S_ISLNK(entry.st_mode)) {
        if (!followable(entry))
            return refused("leads through " + full + ", a symbolic link of another user");
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(full.c_str(), target.data(), target.size());
        if (length < 0 || ++links > maxLinks)
            return refused(std::string("is a symbolic link that cannot be followed: ") +
                           std::strerror(length < 0 ? errno : ELOOP));
        target.resize(static_cast<std::size_t>(length));
        if (target.empty())
            return refused("is a symbolic link that leads nowhere");
        if (target[0] != '/')
            target = (current == "/" ? "" : current) + "/" + target;
        splitPath(target, dir, name);
        current = resolvedDirectory(dir, links, refusal);
        if (refusal.rfind("leads through", 0) == 0)
            return refused("is a symbolic link that " + refusal);
        if (!refusal.empty())
            return refused("is a symbolic link that leads nowhere");
        full = (current == "/" ? "" : current) + "/" + name;
        if (name.empty() || name == "." || name == ".." || lstat(full.c_str(), &entry) != 0)
            return refused("is a symbolic link that leads nowhere");
    }
    if (!S_ISREG(entry.st_mode))
        return refused("is a symbolic link to " + describe(entry.st_mode) + ", not to a regular file");
    return {full, true, ""};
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
