// A folder's show kept in a cache (foldercache.cpp): the folder's pictures
// and videos with the rotation and defaults of `vellumine-show new`, packed
// as `vellumine-show pack` packs them. Only the files that are new or changed
// since the last time (by name, size and modification time) are converted
// again; a show made before that still matches the folder is used as it is.
// The Linux player makes its folders' shows with it (foldershow.cpp), the
// Windows tool's `folder` command for the Windows screen saver
// (windows/folder.cpp).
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

// Brings the show of folder up to date in cache (a folder of its own there)
// and names it in show. failed says why in error. converted, when given,
// gets the files converted this time.
FolderShowResult makeFolderShow(const std::filesystem::path& folder, const std::filesystem::path& cache,
                                const FolderShowCalls& calls, std::filesystem::path& show, std::string& error,
                                std::vector<std::string>* converted = nullptr);

// What each program that makes folders' shows does around the work: told of
// each file converted and of each show made (the Linux player traces them),
// and called once files are about to be written.
void folderShowConverted(const std::string& file);
void folderShowMade(std::size_t slides);
void beforeWritingFolderShow();
