// The profile (INI) functions the Windows way: a bare file name lives in the
// Windows directory, section and key names match without regard to case, the
// first of two sections of one name is the one used, and a UTF-8 byte order
// mark or lines ended by a carriage return alone are read as Windows reads
// them. Writing one key keeps every other byte of the file and replaces the
// file where it really is (a symbolic link's target, in the target's
// directory) in one rename, so that neither a crash nor a signal leaves half
// a settings file, and no temporary file stays behind. A write that fails
// says so in a message box: the dialog does not look at the result, and the
// user would otherwise think the setting saved.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/kernel/datadirs.h"
#include "platform/linux/kernel/profile.h"
#include "platform/winapi.h"

namespace {

std::string profilePath(const char* fileName) {
    if (fileName[0] == '/')
        return fileName;
    // The settings stay in the user's folder even when the show comes from
    // the system's.
    std::string path = platform::userDataDirectory(platform::processDataEnvironment());
    if (path.empty() || path.size() >= MAX_PATH)
        return {};
    if (path.back() != '/')
        path += '/';
    return path + fileName;
}

// A settings file as found: its bytes, or that there is none, or why it
// cannot be read.
struct FileContents {
    bool exists = false;
    std::string bytes;
    std::string failure;  // empty when the file was read or is missing
};

// Only a regular file is read, and without waiting: a FIFO or a device in
// its place would otherwise hold the caller until someone writes to it.
FileContents readFile(const std::string& path) {
    FileContents contents;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            contents.failure = std::strerror(errno);
        return contents;
    }
    contents.exists = true;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        contents.failure = "it is not a regular file";
        close(fd);
        return contents;
    }
    char buffer[16384];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            contents.failure = std::strerror(errno);
        if (count <= 0)
            break;
        contents.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    return contents;
}

// The file a path names once its symbolic links are followed, the last
// component's included (a link to a link, ...); a dangling link names the
// file a write creates. No value, with the reason, when the links go round.
std::optional<std::string> linkTarget(std::string path, std::string& failure) {
    namespace fs = std::filesystem;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code error;
        fs::path next = fs::read_symlink(path, error);
        if (error) {
            failure = error.message();
            return std::nullopt;
        }
        path = next.is_absolute() ? next.string() : (fs::path(path).parent_path() / next).string();
    }
    failure = std::strerror(ELOOP);
    return std::nullopt;
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// One line of the file with its ending, as found, so that it can be written
// back unchanged.
struct Line {
    std::string_view text;    // without the line ending
    std::string_view ending;  // "\r\n", "\n", "\r", or empty at the end of the file
};

// Lines end as Windows ends them: at a line feed, a carriage return and line
// feed, or a carriage return alone.
std::vector<Line> splitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::size_t next = end;
        if (next < bytes.size())
            next += bytes.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({bytes.substr(start, end - start), bytes.substr(end, next - end)});
        start = next;
    }
    return lines;
}

// The name of a section header line ("[name]"), if the line is one.
std::optional<std::string_view> sectionName(std::string_view line) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        close = text.size();
    return trim(text.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> keyEntry(std::string_view line) {
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return Entry{trim(line.substr(0, equals)), trim(line.substr(equals + 1))};
}

// Where a section stands in the file: its header line, and the line after its
// last line that is not blank (where a new key goes).
struct SectionPlace {
    std::size_t header;
    std::size_t end;
};

// The first section of the name, as Windows reads and writes only that one.
std::optional<SectionPlace> findSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::string_view> name = sectionName(lines[i].text);
        if (!name || !sameName(*name, section))
            continue;
        SectionPlace place{i, i + 1};
        for (std::size_t j = i + 1; j < lines.size() && !sectionName(lines[j].text); ++j) {
            if (!trim(lines[j].text).empty())
                place.end = j + 1;
        }
        return place;
    }
    return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<Line>& lines, const SectionPlace& place,
                                   std::string_view key) {
    for (std::size_t i = place.header + 1; i < place.end; ++i) {
        std::optional<Entry> entry = keyEntry(lines[i].text);
        if (entry && sameName(entry->key, key))
            return i;
    }
    return std::nullopt;
}

// The file's text after its byte order mark, if it has one.
std::string_view profileText(std::string_view bytes) {
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix(byteOrderMark.size());
    return bytes;
}

// The temporary file of a write beside target: the target's name, a dot and
// six letters or digits (mkostemp's).
constexpr std::size_t uniqueLetters = 6;

bool isTemporaryName(std::string_view name, std::string_view targetName) {
    if (name.size() != targetName.size() + 1 + uniqueLetters || name.substr(0, targetName.size()) != targetName ||
        name[targetName.size()] != '.')
        return false;
    for (char c : name.substr(targetName.size() + 1)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Removes the temporary files of earlier writes that never finished (a
// process killed by SIGKILL, a machine that stopped): regular files of this
// user with the name of one, untouched for longer than any write lasts, so
// that another process's write in progress keeps its file.
void removeStaleTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    constexpr std::time_t staleSeconds = 60;
    fs::path file(target);
    std::string targetName = file.filename().string();
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(file.has_parent_path() ? file.parent_path() : fs::path("."), error)) {
        if (!isTemporaryName(entry.path().filename().string(), targetName))
            continue;
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            std::time(nullptr) - info.st_mtime > staleSeconds)
            unlink(entry.path().c_str());
    }
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

constexpr int orderlySignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t deferredSignal = 0;

void deferSignal(int number) {
    deferredSignal = number;
}

// While it lives, SIGTERM, SIGINT and SIGHUP wait, whichever thread they come
// to; afterwards each does what it would have done (end the process at once,
// perhaps), and by then the new settings file has been renamed or removed.
class OrderlySignalsWait {
  public:
    OrderlySignalsWait() {
        deferredSignal = 0;
        struct sigaction deferring {};
        deferring.sa_handler = deferSignal;
        deferring.sa_flags = SA_RESTART;
        sigfillset(&deferring.sa_mask);
        for (std::size_t i = 0; i < std::size(orderlySignals); ++i)
            sigaction(orderlySignals[i], &deferring, &previous_[i]);
    }
    ~OrderlySignalsWait() {
        for (std::size_t i = 0; i < std::size(orderlySignals); ++i)
            sigaction(orderlySignals[i], &previous_[i], nullptr);
        if (deferredSignal)
            raise(deferredSignal);
    }
    OrderlySignalsWait(const OrderlySignalsWait&) = delete;
    OrderlySignalsWait& operator=(const OrderlySignalsWait&) = delete;

  private:
    struct sigaction previous_[std::size(orderlySignals)] {};
};

// Writes bytes to a new file beside target and renames it over target, with
// the old file's permissions.
bool replaceFile(const std::string& target, const std::string& bytes, std::string& failure) {
    OrderlySignalsWait signalsWait;
    std::string temporary = target + "." + std::string(uniqueLetters, 'X');
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        failure = std::strerror(errno);
        return false;
    }
    struct stat existing {};
    fchmod(fd, stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644);
    bool replaced = writeAll(fd, bytes) && fsync(fd) == 0;
    replaced = close(fd) == 0 && replaced;
    replaced = replaced && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!replaced) {
        failure = std::strerror(errno);
        unlink(temporary.c_str());
    }
    return replaced;
}

platform::ProfileFailureReporter failureReporter = nullptr;

BOOL saveFailed(const std::string& path, const std::string& reason) {
    std::string text = "Unable to save the settings to " + path + ": " + reason + ".";
    if (failureReporter)
        failureReporter(text.c_str());
    else
        std::fprintf(stderr, "Error: %s\n", text.c_str());
    return FALSE;
}

// The value's leading decimal digits (after surrounding quotes, as Windows
// strips them), wrapping at 32 bits; 0 when it has none.
UINT leadingNumber(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    UINT number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        number = number * 10u + static_cast<UINT>(c - '0');
    }
    return number;
}

}  // namespace

void platform::setProfileFailureReporter(ProfileFailureReporter reporter) {
    failureReporter = reporter;
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    FileContents contents = readFile(profilePath(fileName));
    if (!contents.exists || !contents.failure.empty())
        return static_cast<UINT>(defaultValue);
    std::vector<Line> lines = splitLines(profileText(contents.bytes));
    std::optional<SectionPlace> place = findSection(lines, section);
    if (!place)
        return static_cast<UINT>(defaultValue);
    std::optional<std::size_t> line = findKey(lines, *place, key);
    if (!line)
        return static_cast<UINT>(defaultValue);
    return leadingNumber(keyEntry(lines[*line].text)->value);
}

// A value in double or single quotes is given without them; the value (or
// the default) is cut to size - 1 characters. Listing a file's sections or a
// section's keys (a null section or key) is not supported: it gives the
// default.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                                      LPCSTR fileName) {
    if (!out || size == 0)
        return 0;
    std::string value = defaultValue ? defaultValue : "";
    if (section && key && fileName) {
        FileContents contents = readFile(profilePath(fileName));
        if (contents.exists && contents.failure.empty()) {
            std::vector<Line> lines = splitLines(profileText(contents.bytes));
            if (std::optional<SectionPlace> place = findSection(lines, section))
                if (std::optional<std::size_t> line = findKey(lines, *place, key)) {
                    std::string_view found = keyEntry(lines[*line].text)->value;
                    if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') &&
                        found.back() == found.front())
                        found = found.substr(1, found.size() - 2);
                    value = found;
                }
        }
    }
    const std::size_t length = std::min<std::size_t>(value.size(), size - 1);
    std::memcpy(out, value.data(), length);
    out[length] = '\0';
    return static_cast<DWORD>(length);
}

// A null key removes the whole section, a null value removes the key.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section || !fileName)
        return FALSE;
    std::string path = profilePath(fileName);
    if (path.empty())
        return saveFailed(fileName, "no Windows directory is known, or its name is too long");
    std::error_code ignored;
    if (std::filesystem::path(path).has_parent_path())
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::string failure;
    std::optional<std::string> target = linkTarget(path, failure);
    if (!target)
        return saveFailed(path, failure);
    FileContents contents = readFile(*target);
    if (contents.failure.empty() && contents.exists && access(target->c_str(), W_OK) != 0)
        contents.failure = std::strerror(errno);
    if (!contents.failure.empty())
        return saveFailed(*target, contents.failure);

    std::string_view text = profileText(contents.bytes);
    std::string_view mark = std::string_view(contents.bytes).substr(0, contents.bytes.size() - text.size());
    std::vector<Line> lines = splitLines(text);
    std::string_view newline = !lines.empty() && !lines.front().ending.empty() ? lines.front().ending : "\n";

    std::optional<SectionPlace> place = findSection(lines, section);
    std::optional<std::size_t> keyLine = place && key ? findKey(lines, *place, key) : std::nullopt;
    std::size_t from = lines.size();  // the lines [from, to) are replaced by insert
    std::size_t to = lines.size();
    std::string insert;
    if (!key) {
        if (!place)
            return TRUE;
        from = place->header;
        to = place->end;
        while (to < lines.size() && !sectionName(lines[to].text))
            ++to;
    } else if (keyLine) {
        from = *keyLine;
        to = *keyLine + 1;
        if (value) {
            insert = std::string(keyEntry(lines[*keyLine].text)->key) + "=" + value;
            insert += lines[*keyLine].ending.empty() ? newline : lines[*keyLine].ending;
        }
    } else if (!value) {
        return TRUE;
    } else if (place) {
        from = to = place->end;
        if (lines[from - 1].ending.empty())
            insert += newline;
        insert += std::string(key) + "=" + value + std::string(newline);
    } else {
        if (!lines.empty() && lines.back().ending.empty())
            insert += newline;
        insert += "[" + std::string(section) + "]" + std::string(newline) + key + "=" + value +
                  std::string(newline);
    }

    std::string result(mark);
    for (std::size_t i = 0; i < from; ++i)
        result.append(lines[i].text).append(lines[i].ending);
    result += insert;
    for (std::size_t i = to; i < lines.size(); ++i)
        result.append(lines[i].text).append(lines[i].ending);
    removeStaleTemporaries(*target);
    if (!replaceFile(*target, result, failure))
        return saveFailed(*target, failure);
    return TRUE;
}
