// The sound service's side of the message loop: music that ends on the audio
// thread is announced to its window on the window's thread.
#pragma once

// Posts MM_MCINOTIFY (MCI_NOTIFY_SUCCESSFUL, the device in lParam) to the window
// that asked for a notice, when its music has ended since the last call. It is
// a service of the message loop from the audio device's first opening, run on
// the window's thread once per turn; it costs one atomic read when nothing has
// ended.
void deliverSoundNotices();

// Closes the audio device with the sound and the music that play on it (an
// open sequencer device is closed without a notice). The next PlaySoundA or
// MCI_OPEN opens the device again with the SDL audio settings of that moment
// (SDL_AUDIODRIVER, SDL_DISKAUDIOFILE, ...). Also runs at exit. Window thread only.
void closeAudio();
