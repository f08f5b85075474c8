// Kernel services on Linux: the command line, global memory blocks and the
// string table. The Windows directory has a file of its own.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <unordered_map>

#include "platform/linux/kernel/commandline.h"
#include "platform/linux/kernel/kernel.h"
#include "platform/linux/kernel/resources.h"

namespace platform {

namespace {

bool commandLineSet = false;
std::string commandLine;

std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string text = "\"";
    for (char c : argument) {
        if (c == '"')
            text += '\\';
        text += c;
    }
    return text + '"';
}

// Windows paths use backslashes, so on Windows a "/p" in the command line
// can only come from the arguments; the program's path is written the same
// way here, so that directories like /home/pat or /opt/pkg do not read as a
// preview switch.
std::string windowsFormPath(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

}  // namespace

std::string commandLineFrom(int argc, char** argv) {
    std::string line = quoted(windowsFormPath(argc > 0 && argv[0] ? argv[0] : ""));
    for (int i = 1; i < argc; ++i)
        line += ' ' + quoted(argv[i]);
    return line;
}

}  // namespace platform

using namespace platform;

namespace {
char instanceTag;
}

HINSTANCE hMainInstance = reinterpret_cast<HINSTANCE>(&instanceTag);

void setCommandLine(const std::string& line) {
    commandLine = line;
    commandLineSet = true;
}

LPSTR WINAPI GetCommandLineA() {
    if (!commandLineSet) {
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        for (std::size_t start = 0; start < raw.size();) {
            const std::size_t end = raw.find('\0', start);
            arguments.push_back(
                raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        commandLine = commandLineFrom(static_cast<int>(pointers.size()), pointers.data());
        commandLineSet = true;
    }
    return commandLine.data();
}

namespace {

struct GlobalBlock {
    UINT flags;
    std::size_t size;
    int locks = 0;
    unsigned char* data;
};

// Handles of movable blocks and pointers of fixed ones, to their blocks.
std::unordered_map<const void*, GlobalBlock>& globalBlocks() {
    static std::unordered_map<const void*, GlobalBlock> blocks;
    return blocks;
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, std::size_t bytes) {
    auto* data = static_cast<unsigned char*>(flags & GMEM_ZEROINIT ? std::calloc(bytes ? bytes : 1, 1)
                                                                   : std::malloc(bytes ? bytes : 1));
    if (!data)
        return nullptr;
    if (!(flags & GMEM_MOVEABLE)) {
        globalBlocks()[data] = {flags, bytes, 0, data};
        return data;
    }
    // A movable block's handle is distinct from its memory, as on Windows.
    auto* handle = new (std::nothrow) char;
    if (!handle) {
        std::free(data);
        return nullptr;
    }
    globalBlocks()[handle] = {flags, bytes, 0, data};
    return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL memory) {
    auto found = globalBlocks().find(memory);
    if (found == globalBlocks().end())
        return nullptr;
    if (found->second.flags & GMEM_MOVEABLE)
        ++found->second.locks;
    return found->second.data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
    auto found = globalBlocks().find(memory);
    if (found == globalBlocks().end() || found->second.locks == 0)
        return FALSE;
    return --found->second.locks > 0 ? TRUE : FALSE;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    auto found = globalBlocks().find(memory);
    if (found == globalBlocks().end())
        return memory;
    std::free(found->second.data);
    if (found->second.flags & GMEM_MOVEABLE)
        delete static_cast<char*>(memory);
    globalBlocks().erase(found);
    return nullptr;
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    (void)instance;
    if (!buffer || bufferMax <= 0)
        return 0;
    const char* text = resourceString(id);
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t length =
        std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(bufferMax - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
