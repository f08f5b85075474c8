// Background sound, background music and slide sounds through the system's
// sound service and MIDI sequencer.
#pragma once

#include "platform/winapi.h"

// The sequencer device opened last by playMusic; 0 at program start. Replaced
// by every successful open, never cleared. Used on the window's thread only.
extern MCIDEVICEID musicDevice;

// Starts playing the WAV file at path and returns at once; a sound that is
// playing stops. The path is only read during the call.
void playSoundFile(const char* path);
// Opens the MIDI file at path on the sequencer and plays it once from its
// beginning, with a completion notice (MM_MCINOTIFY) to window. Returns 0, or
// the MCI error of the step that failed; a device opened by a failed call is
// closed again.
MCIERROR playMusic(HWND window, const char* path);
// Closes musicDevice, which stops its music; harmless when it is not open.
void stopMusic();

// Whether the three operations above play (true at program start): off, they
// do nothing, for the shows that play beside the one that is heard.
void setSoundOutput(bool on);
