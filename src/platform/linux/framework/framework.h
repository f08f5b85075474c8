// The screen-saver framework's choices that do not need a display: how the
// command line picks the mode and where the show is drawn. Shared by the
// program's entry (main.cpp) and its tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/monitorlayout.h"

namespace platform {

enum class FrameworkMode {
    show,            // run the show: full screen, or in the target below
    preview,         // p or l: drawn into the given window, input ignored
    configure,       // c, or nothing: the configuration dialog
    passwordChange,  // a: only the Windows 95 family has it; ends with -1 here
    invalid,         // anything else: ends with -1
    help,            // -h, --help: the usage
    version,         // --version
    usageError,      // an unknown option, a missing or bad value: ends with 2
};

enum class FrameworkTarget {
    fullScreen,  // a window covering the screen
    ownWindow,   // --window: a window of our own, closed by q, Escape or its close box
    root,        // --root: $XSCREENSAVER_WINDOW, else the root window
    windowId,    // --window-id ID, or the window of a preview
};

struct FrameworkCommand {
    FrameworkMode mode = FrameworkMode::invalid;
    FrameworkTarget target = FrameworkTarget::fullScreen;
    unsigned long windowId = 0;      // for windowId and preview
    bool ownedByForeground = false;  // c: the dialog's owner is the foreground window
    std::string problem;             // usageError, invalid, passwordChange: what to say
    std::string show;                // the show or folder the line names, "" for none
    int showArgument = -1;           // its index in the arguments, -1 for none
    // --monitors VALUE: wins over the setting for a full screen.
    std::optional<MonitorsMode> monitors;
};

// arguments: the program's arguments without its name. -h, --help and
// --version win over everything. The host options, with one dash or two
// (-root, -window, -window-id ID in hex with 0x or decimal), are taken out
// first; any other argument that starts with "--" is an error. The rest,
// joined by blanks, is the line the mode is read from: blanks, '-' and '/'
// skipped, then the first character, either case. A preview's id is decimal
// and names a 32-bit window other than 0; "/p" after /s is an error, as it
// would keep the show from playing. Conflicts are usage errors too: two host
// options that name different places, or a host option beside a mode of the
// line (/s, /c, /p, /l, /a). --monitors takes one of the setting's values,
// any case.
// One argument may name the show to play (a show file or a folder): one
// that holds '.' or a '/' after its leading '-' and '/', or a word that names
// a file or folder here; never a number. It is not part of the mode's line,
// and a line without a mode plays it.
FrameworkCommand parseFrameworkCommand(const std::vector<std::string>& arguments);
// The text --help prints.
const char* frameworkUsage();

}  // namespace platform
