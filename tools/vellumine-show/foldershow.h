// The player's shows made from folders (foldershow.cpp): each kept in the
// user's cache as foldercache.h keeps it, offered to the framework for a
// chosen folder, with the work's progress on the screen.
#pragma once

#include <filesystem>

#include "foldercache.h"

// The cache of every folder's show: $XDG_CACHE_HOME/vellumine, else
// ~/.cache/vellumine; empty when neither is known.
std::filesystem::path folderShowCache();
