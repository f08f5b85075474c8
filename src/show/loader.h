// Loading a show: the header, the slide list, every embedded medium copied to
// a temporary file of its own, and the clean-up that removes them again.
//
// Everything here runs on the screen saver window's thread; nothing is locked.
#pragma once

#include <cstdint>
#include <cstdio>

#include "show/showfile.h"

// Reads the show at path into header and returns the head of the SlideList, or
// null when the show cannot be played (messages are shown inside). The list
// belongs to the caller and is freed by unloadShow, also after a null result:
// then it deletes the header's temporary files (a show without slides). A load
// that fails has already freed its slides and deleted every file it made.
// A temporary file counts as made exactly when its path field is not empty.
// Each slide owns its pixel rows, which the decoder allocates with std::malloc.
SlideRecord* loadShow(const char* path, ShowHeader& header);

// Copies the next size bytes (size >= 1) of showFile into targetPath (created
// or emptied) through a 65535-byte buffer. Returns size on success, 0 on
// failure; a show file that ends early leaves the bytes it had in the target.
std::int32_t copyPayload(const char* targetPath, std::FILE* showFile, std::int32_t size);

// Makes a new temporary media file: an empty placeholder JUC<hex>.TMP from
// GetTempFileNameA and, created exclusively beside it, the file of that name
// with extension appended, whose path goes into pathField (256 bytes). Returns
// 1 on success; 0 on failure, with pathField empty and no file left behind.
int makeTempMediaFile(char* pathField, const char* extension);

// Deletes the media file at path and its placeholder beside it. Returns 1.
int deleteTempMediaFile(const char* path);

// Stops the sound that is playing, frees the list and deletes every temporary
// file that loadShow made; the path fields of the header are emptied, so a
// second call deletes nothing.
void unloadShow(SlideRecord* firstSlide, ShowHeader& header);
