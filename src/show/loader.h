// Loading a show: the header, the slide list, every embedded medium copied to
// a temporary file of its own, and the clean-up that removes them again.
#pragma once

#include <cstdint>
#include <cstdio>

#include "show/showfile.h"

// Reads the show at path into header and returns the head of the SlideList, or
// null when the show cannot be played (messages are shown inside). The list
// belongs to the caller and is freed by unloadShow.
SlideRecord* loadShow(const char* path, ShowHeader& header);

// Copies the next size bytes of showFile into targetPath (created or emptied)
// through a 65535-byte buffer. Returns size on success, 0 on failure.
std::int32_t copyPayload(const char* targetPath, std::FILE* showFile, std::int32_t size);

// Makes a new temporary media file (prefix "JUC", extension appended) and writes
// its path into pathField (256 bytes). Returns 1 on success, 0 on failure.
int makeTempMediaFile(char* pathField, const char* extension);

// Deletes the media file at path and its placeholder beside it. Returns 1.
int deleteTempMediaFile(const char* path);

// Frees the list and deletes every temporary file that loadShow made.
void unloadShow(SlideRecord* firstSlide, ShowHeader& header);
