// The process's one PlaybackState.
#include "playback/state.h"

PlaybackState playbackState{};
