// Loading the platform's plugins from the folder beside the program's.
#include "platform/linux/kernel/plugins.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace platform {

namespace {

struct LoadedPlugin {
    void* handle = nullptr;  // null: it failed, and was reported
};

std::map<std::string, LoadedPlugin>& plugins() {
    static std::map<std::string, LoadedPlugin> loaded;
    return loaded;
}

std::string programDirectory() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0)
        return ".";
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string pluginDirectory() {
    static const std::string directory = programDirectory() + "/" VELLUMINE_PLUGIN_DIRECTORY;
    return directory;
}

const void* loadPlugin(const char* file, const char* entry, const char* purpose) {
    auto [at, first] = plugins().try_emplace(file);
    if (first) {
        const std::string path = pluginDirectory() + "/" + file;
        // Never closed: its libraries keep threads and exit handlers.
        at->second.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!at->second.handle)
            std::fprintf(stderr, "%s: cannot load %s (%s): %s\n", program_invocation_short_name, path.c_str(),
                         purpose, dlerror());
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
