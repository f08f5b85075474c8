// The platform's plugins: the parts that need a large library (GTK, FFmpeg,
// SDL, the sound libraries) are shared objects of our own, loaded when a
// program first uses them, so that a program or a mode that never does loads
// none of those libraries. Each plugin gives one table of functions under one
// exported name, and calls the program only through the table of calls it is
// given when it is loaded (plugincalls.h); the programs export nothing.
// Window thread only.
#pragma once

#include <string>

namespace platform {

// The folder the plugins are looked for in: beside the program's folder, as
// the build tree and the installed tree both lay it out. The program's folder
// is the one the kernel reports (/proc/self/exe); without it this is "", and
// no plugin is loaded at all, never one found from the current directory.
std::string pluginDirectory();

// The table named entry in the plugin file (e.g. "gtk.so"), loaded at the first
// call; null when the plugin cannot be loaded, which standard error hears once
// with the plugin's path, what it is for and the loader's reason (or that the
// program's folder is unknown).
const void* loadPlugin(const char* file, const char* entry, const char* purpose);

template <typename Table>
const Table* pluginTable(const char* file, const char* entry, const char* purpose) {
    return static_cast<const Table*>(loadPlugin(file, entry, purpose));
}

// Whether the plugin file is loaded already (without loading it).
bool pluginLoaded(const char* file);

}  // namespace platform
