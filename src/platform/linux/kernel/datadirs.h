// Where the program's files live on Linux: the user's own folder, which holds
// the settings, and the folders the show file is looked for in, the user's
// own first and then the system's data folders (XDG base directories).
#pragma once

#include <string>
#include <vector>

namespace platform {

// The environment the folders are worked out from; a null pointer is a
// variable that is not set.
struct DataEnvironment {
    const char* windowsDirectory = nullptr;  // VELLUMINE_WINDIR
    const char* dataHome = nullptr;          // XDG_DATA_HOME
    const char* home = nullptr;              // HOME, else the password database's entry
    const char* dataDirs = nullptr;          // XDG_DATA_DIRS
};

// The process's own environment.
DataEnvironment processDataEnvironment();

// The user's folder: $VELLUMINE_WINDIR, else $XDG_DATA_HOME/vellumine, else
// ~/.local/share/vellumine. Empty when there is no home to put it in.
std::string userDataDirectory(const DataEnvironment& environment);

// The folders the show file is looked for in, in order. $VELLUMINE_WINDIR
// names the one Windows directory outright, so with it set that is the only
// folder. Otherwise the user's folder comes first, then each entry of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) with "/vellumine".
// Relative entries are ignored, as the base-directory rules say.
std::vector<std::string> showSearchPath(const DataEnvironment& environment);

}  // namespace platform
