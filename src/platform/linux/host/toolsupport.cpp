// Process-wide settings that the tools make before they run the program's code.
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/host/host.h"
#include "platform/linux/host/toolfiles.h"

void setWindowsDirectory(const std::string& path) {
    setenv("VELLUMINE_WINDIR", path.c_str(), 1);
}

// An audio driver named in the environment is kept: a test may ask for a
// missing one, or for the disk writer, on purpose.
void silenceSoundOutput() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}
