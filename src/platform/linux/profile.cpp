// The profile (INI) functions the Windows way: a bare file name lives in the
// Windows directory, section and key names match without regard to case, and
// writing one key keeps every other byte of the file and replaces the file
// atomically, so a crash never leaves half a settings file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/datadirs.h"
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

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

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
    std::string_view text;  // without the line ending
    std::string_view ending;
};

std::vector<Line> splitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t newline = bytes.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
        std::size_t textEnd = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
        std::size_t next = newline == std::string_view::npos ? bytes.size() : newline + 1;
        lines.push_back({bytes.substr(start, textEnd - start), bytes.substr(textEnd, next - textEnd)});
        start = next;
    }
    return lines;
}

// A last line may end without a newline, or with a carriage return alone;
// text appended after it needs a line break of its own first.
bool endsLine(const Line& line) {
    return line.ending.find('\n') != std::string_view::npos;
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

// Writes bytes to a new file beside path and renames it over path, keeping the
// old file's permissions.
bool replaceFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path target(path);
    std::error_code ignored;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ignored);
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat existing {};
    fchmod(fd, stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644);
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            done += static_cast<std::size_t>(count);
    }
    written = written && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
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

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    std::optional<std::string> bytes = readFile(profilePath(fileName));
    if (!bytes)
        return static_cast<UINT>(defaultValue);
    std::vector<Line> lines = splitLines(*bytes);
    std::optional<SectionPlace> place = findSection(lines, section);
    if (!place)
        return static_cast<UINT>(defaultValue);
    std::optional<std::size_t> line = findKey(lines, *place, key);
    if (!line)
        return static_cast<UINT>(defaultValue);
    return leadingNumber(keyEntry(lines[*line].text)->value);
}

// A null key removes the whole section, a null value removes the key.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section || !fileName)
        return FALSE;
    std::string path = profilePath(fileName);
    if (path.empty())
        return FALSE;
    std::string original = readFile(path).value_or(std::string());
    std::vector<Line> lines = splitLines(original);
    std::string_view newline = !lines.empty() && lines.front().ending == "\r\n" ? "\r\n" : "\n";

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
            insert += endsLine(lines[*keyLine]) ? lines[*keyLine].ending : newline;
        }
    } else if (!value) {
        return TRUE;
    } else if (place) {
        from = to = place->end;
        if (!endsLine(lines[from - 1]))
            insert += newline;
        insert += std::string(key) + "=" + value + std::string(newline);
    } else {
        if (!lines.empty() && !endsLine(lines.back()))
            insert += newline;
        insert += "[" + std::string(section) + "]" + std::string(newline) + key + "=" + value +
                  std::string(newline);
    }

    std::string result;
    for (std::size_t i = 0; i < from; ++i)
        result.append(lines[i].text).append(lines[i].ending);
    result += insert;
    for (std::size_t i = to; i < lines.size(); ++i)
        result.append(lines[i].text).append(lines[i].ending);
    return replaceFile(path, result) ? TRUE : FALSE;
}
