// Shows made from folders, kept in the user's cache (foldershow.cpp): the
// folder's pictures and videos with the rotation and defaults of
// `vellumine-show new`, packed as `vellumine-show pack` packs them. Only the
// files that are new or changed since the last time (by name, size and
// modification time) are converted again; a show made before that still
// matches the folder is played as it is. The player offers this to the
// framework for a chosen folder, with its progress on the screen.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct FolderShowCalls {
    // Told at once when work starts, and after each file: how many files of
    // how many have been prepared.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Asked before each file; false stops the work, and nothing half-made
    // is left in the cache.
    std::function<bool()> goOn;
};

enum class FolderShowResult { made, stopped, failed };

// The cache of every folder's show: $XDG_CACHE_HOME/vellumine, else
// ~/.cache/vellumine; empty when neither is known.
std::filesystem::path folderShowCache();

// Brings the show of folder up to date in cache (a folder of its own there)
// and names it in show. failed says why in error. converted, when given,
// gets the files converted this time.
FolderShowResult makeFolderShow(const std::filesystem::path& folder, const std::filesystem::path& cache,
                                const FolderShowCalls& calls, std::filesystem::path& show, std::string& error,
                                std::vector<std::string>* converted = nullptr);
