// Loading the platform's plugins from the folder beside the program's.
#include "platform/linux/kernel/plugins.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/plugincalls.h"
#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/kernel/trace.h"

namespace platform {

namespace {

struct LoadedPlugin {
    void* handle = nullptr;  // null: it failed, and was reported
};

std::map<std::string, LoadedPlugin>& plugins() {
    static std::map<std::string, LoadedPlugin> loaded;
    return loaded;
}

// The program's folder as the kernel reports it, or "" with why it cannot
// tell. Nothing else will do: argv[0] and the current directory name whatever
// the caller chose, and a library found through them would run as this program.
std::string programDirectory(std::string& problem) {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/') {
        problem = std::string("/proc/self/exe cannot be read (") +
                  (length < 0 ? std::strerror(errno) : "not a full path") + ")";
        return "";
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

struct Directory {
    std::string path;     // "" when the program's folder is unknown
    std::string problem;  // why it is unknown
};

const Directory& directory() {
    static const Directory found = [] {
        Directory result;
        const std::string program = programDirectory(result.problem);
        if (!program.empty())
            result.path = program + "/" VELLUMINE_PLUGIN_DIRECTORY;
        return result;
    }();
    return found;
}

void traceEventOf(const char* event, const char* fields) {
    traceEvent(event, fields);
}

std::size_t jsonStringOf(const char* text, char* out, std::size_t room) {
    const std::string literal = jsonString(text);
    if (room > 0) {
        const std::size_t copied = std::min(literal.size(), room - 1);
        std::memcpy(out, literal.data(), copied);
        out[copied] = '\0';
    }
    return literal.size();
}

// A plugin built with calls this program does not give is refused.
using Connect = int (*)(const VelluminePlatformCalls* calls);

}  // namespace

VelluminePlatformCalls& pluginCalls() {
    static VelluminePlatformCalls calls = [] {
        VelluminePlatformCalls made{};
        made.size = sizeof made;
        made.version = velluminePlatformCallsVersion;
        made.removeTemporaryFilesNow = removeTemporaryFilesNow;
        made.clockNow = clockNow;
        made.traceEvent = traceEventOf;
        made.jsonString = jsonStringOf;
        return made;
    }();
    return calls;
}

std::string pluginDirectory() {
    return directory().path;
}

const void* loadPlugin(const char* file, const char* entry, const char* purpose) {
    auto [at, first] = plugins().try_emplace(file);
    if (first && pluginDirectory().empty()) {
        std::fprintf(stderr, "%s: cannot load %s (%s): the program's folder is unknown: %s\n",
                     program_invocation_short_name, file, purpose, directory().problem.c_str());
    } else if (first) {
        const std::string path = pluginDirectory() + "/" + file;
        // Never closed: its libraries keep threads and exit handlers.
        at->second.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!at->second.handle) {
            std::fprintf(stderr, "%s: cannot load %s (%s): %s\n", program_invocation_short_name, path.c_str(),
                         purpose, dlerror());
        } else {
            // The plugin gets its calls into the program before anything else.
            const auto connect = reinterpret_cast<Connect>(dlsym(at->second.handle, "vellumineConnect"));
            if (!connect || connect(&pluginCalls()) != 0) {
                std::fprintf(stderr, "%s: cannot load %s (%s): %s\n", program_invocation_short_name,
                             path.c_str(), purpose,
                             connect ? "it needs calls this program does not give" : "it takes no calls");
                at->second.handle = nullptr;
            }
        }
    }
    if (!at->second.handle)
        return nullptr;
    const void* table = dlsym(at->second.handle, entry);
    if (!table && first)
        std::fprintf(stderr, "%s: %s/%s has no %s\n", program_invocation_short_name, pluginDirectory().c_str(),
                     file, entry);
    return table;
}

bool pluginLoaded(const char* file) {
    const auto at = plugins().find(file);
    return at != plugins().end() && at->second.handle;
}

}  // namespace platform
