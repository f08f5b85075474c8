// Placeholder until sound lands: the show plays silently.
#include "sound/sound.h"

MCIDEVICEID musicDevice = 0;

void playSoundFile(const char*) {}
MCIERROR playMusic(HWND, const char*) { return MCIERR_UNSUPPORTED_FUNCTION; }
void stopMusic() {}
