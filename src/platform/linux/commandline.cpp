// The arguments part of the command line, in which the preview switch is
// looked for: GetCommandLineA without the program's path.
#include <cstring>

#include "platform/winapi.h"

LPCSTR previewSwitchText() {
    const char* line = GetCommandLineA();
    if (!line)
        return "";
    // The program's path is the first word, in double quotes when it holds blanks.
    if (*line == '"') {
        const char* closing = std::strchr(line + 1, '"');
        return closing ? closing + 1 : "";
    }
    const char* blank = std::strchr(line, ' ');
    return blank ? blank : "";
}
