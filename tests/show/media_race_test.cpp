// Another user swaps something in under a media file's name between its
// exclusive creation and the copy of its payload, in a shared temporary
// directory without the sticky bit: nothing is ever written through it.
//
// The other user is a throwaway account made here with useradd, so the test
// runs as root and is skipped otherwise.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "show/loader.h"
#include "showtest.h"

namespace fs = std::filesystem;

namespace {

// An account of its own for the length of a test, removed afterwards.
class ThrowawayUser {
  public:
    ThrowawayUser() : name_("vlmrace" + std::to_string(getpid())) {
        const std::string add =
            "useradd --system --no-create-home --shell /usr/sbin/nologin " + name_ + " 2>&1";
        if (std::system(add.c_str()) != 0)
            return;
        if (const passwd* entry = getpwnam(name_.c_str())) {
            uid_ = entry->pw_uid;
            gid_ = entry->pw_gid;
            made_ = true;
        }
    }
    ~ThrowawayUser() {
        if (made_)
            std::system(("userdel " + name_).c_str());
    }
    bool made() const { return made_; }

    // Runs act in a child process as this user; true when it succeeded.
    bool run(const std::function<bool()>& act) const {
        pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)
                _exit(2);
            _exit(act() ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

  private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

TEST(MediaFileRace, NothingIsWrittenThroughWhatAnotherUserSwapsIn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a throwaway user who plays the other user";
    ThrowawayUser other;
    if (!other.made())
        GTEST_SKIP() << "useradd could not make a throwaway user";

    PrivateTempDir work(false);  // root's own files, out of the other user's reach
    PrivateTempDir shared;       // the temporary directory: anyone may add and remove names
    ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
    struct stat mode {};
    ASSERT_EQ(stat(shared.path().c_str(), &mode), 0);
    ASSERT_EQ(mode.st_mode & S_ISVTX, 0u) << "the directory must not be sticky";
    const std::string victim = work.file("roots-file");
    const std::string wouldBeMade = work.file("made-through-a-link");
    const std::string theirs = shared.file("their-file");

    const Bytes payload = patternBytes(100000, 3);
    writeBytes(work.file("source"), payload);

    struct Case {
        const char* what;
        std::function<bool(const std::string& media)> swap;  // as the other user
    };
    const Case cases[] = {
        {"a link to a file of root's",
         [&](const std::string& media) {
             return unlink(media.c_str()) == 0 && symlink(victim.c_str(), media.c_str()) == 0;
         }},
        {"a link to where root would make a file",
         [&](const std::string& media) {
             return unlink(media.c_str()) == 0 && symlink(wouldBeMade.c_str(), media.c_str()) == 0;
         }},
        {"a file of its own",
         [&](const std::string& media) {
             if (unlink(media.c_str()) != 0)
                 return false;
             std::FILE* file = std::fopen(media.c_str(), "wb");
             return file && std::fputs("theirs", file) >= 0 && std::fclose(file) == 0 &&
                    chmod(media.c_str(), 0666) == 0;
         }},
        {"a hard link to a file of its own",
         [&](const std::string& media) {
             std::FILE* file = std::fopen(theirs.c_str(), "wb");
             return file && std::fputs("theirs", file) >= 0 && std::fclose(file) == 0 &&
                    chmod(theirs.c_str(), 0666) == 0 && unlink(media.c_str()) == 0 &&
                    link(theirs.c_str(), media.c_str()) == 0;
         }},
        {"a FIFO",
         [&](const std::string& media) {
             return unlink(media.c_str()) == 0 && mkfifo(media.c_str(), 0666) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(victim, {'r', 'o', 'o', 't'});
        char media[showTextSize];
        HANDLE created = INVALID_HANDLE_VALUE;
        ASSERT_EQ(makeTempMediaFile(media, ".jpg", created, Placeholder::kept), 1);
        ASSERT_TRUE(other.run([&] { return c.swap(media); })) << "the other user could not swap the name";

        std::FILE* source = std::fopen(work.file("source").c_str(), "rb");
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(copyPayload(media, created, source, static_cast<std::int32_t>(payload.size())), 0);
        std::fclose(source);
        CloseHandle(created);

        EXPECT_EQ(readBytes(victim), (Bytes{'r', 'o', 'o', 't'}));
        EXPECT_FALSE(fs::exists(wouldBeMade));
        struct stat swapped {};
        ASSERT_EQ(lstat(media, &swapped), 0);
        if (S_ISREG(swapped.st_mode)) {
            EXPECT_EQ(readBytes(media), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
        }
        deleteTempMediaFile(media);
        fs::remove(theirs);
    }
    EXPECT_EQ(shared.entries(), std::vector<std::string>{});
}

// Without a swap the same two steps copy the payload whole.
TEST(MediaFileRace, TheFileThatWasMadeIsWritten) {
    PrivateTempDir work(false);
    PrivateTempDir tmp;
    const Bytes payload = patternBytes(70000, 4);
    writeBytes(work.file("source"), payload);
    char media[showTextSize];
    HANDLE created = INVALID_HANDLE_VALUE;
    ASSERT_EQ(makeTempMediaFile(media, ".wav", created, Placeholder::kept), 1);
    std::FILE* source = std::fopen(work.file("source").c_str(), "rb");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(copyPayload(media, created, source, static_cast<std::int32_t>(payload.size())), 70000);
    std::fclose(source);
    CloseHandle(created);
    EXPECT_EQ(readBytes(media), payload);
    deleteTempMediaFile(media);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
}

}  // namespace
