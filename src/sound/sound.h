// Background sound, background music and slide sounds through the system's
// sound service and MIDI sequencer.
#pragma once

#include "platform/winapi.h"

// The sequencer device opened last by playMusic; 0 at program start.
extern MCIDEVICEID musicDevice;

// Starts playing the WAV file at path and returns at once.
void playSoundFile(const char* path);
// Opens the MIDI file at path on the sequencer and plays it once, with a
// completion notice to window. Returns 0, or the MCI error of the failed step.
MCIERROR playMusic(HWND window, const char* path);
// Closes musicDevice, which stops its music.
void stopMusic();
