// Loading a show: the header, the slide list, every embedded medium copied to
// a temporary file of its own, every picture checked (the first decoded), and
// the clean-up that removes them again.
//
// Everything here is called on the screen saver window's thread. The pictures
// are decoded meanwhile on worker threads (show/showpictures.h); what those
// have to say is said on this thread, in file order, as if each had been
// decoded in its turn.
#pragma once

#include <cstdint>
#include <cstdio>

#include "show/showfile.h"

// How loads may use the machine; 0 stands for the machine's own: one worker
// per processor, and showMemoryBudget for the pixel rows of any one picture.
struct LoadLimits {
    unsigned workers = 0;
    std::uint64_t pixelBudget = 0;
};
// What every load from now on uses (one worker decodes picture after picture).
extern LoadLimits loadLimits;

// The pixel memory a picture of a show may hold on this machine: half of its
// physical memory or half of the address space the process has left,
// whichever is less.
std::uint64_t showMemoryBudget();

// Why the last loadShow returned no slide. The messages the loader shows stay
// what they are on every platform; this is for a platform that says more.
enum class LoadProblem {
    none,             // the show loaded
    cannotOpen,       // "Unable to open file for reading." was shown
    unreadable,       // reading the header failed (a directory, an I/O error)
    emptyFile,        // the file is empty
    cutHeader,        // the file is shorter than a header
    noSlides,         // the header announces no slides
    cutBeforeSlides,  // the file ends before its first slide
    noTemporaryFile,  // a temporary media file could not be made
    outOfMemory,      // "Unable to allocate memory to load file." was shown
    stopped,          // loadStopRequested was set during the load
};
extern LoadProblem lastLoadProblem;
// The problem in a few words, for a message that names the show file ("is
// empty", ...); "" for none.
const char* loadProblemText(LoadProblem problem);

// Reads the show at path into header and returns the head of the SlideList, or
// null when the show cannot be played (messages are shown inside; the reason
// goes into lastLoadProblem). The list belongs to the caller and is freed by
// unloadShow, also after a null result: then it deletes the header's temporary
// files (a show without slides). A load that fails has already freed its
// slides and deleted every file it made. A temporary file counts as made
// exactly when its path field is not empty. Each slide owns the pixel rows it
// holds, which the decoder allocates with std::malloc, unless it shares them
// (sharedPicture); the rows of pictures on demand come and go while the show
// plays (picture/decoder.h).
SlideRecord* loadShow(const char* path, ShowHeader& header);

// What becomes of the placeholder that GetTempFileNameA makes beside a media
// file: the loader keeps it until the clean-up; the settings dialog removes it
// at once.
enum class Placeholder { kept, removed };

// Makes a new temporary media file: a placeholder JUC<hex>.TMP from
// GetTempFileNameA and, created exclusively beside it, the empty file of that
// name with extension appended, whose path goes into pathField (256 bytes).
// When that name is taken already, another placeholder is asked for, a few
// times. Returns 1 on success, with created the handle the file was created
// through, which the caller keeps open until the payload is in (copyPayload)
// and then closes; 0 on failure, with pathField empty and no file left behind.
// The temporary directory is asked for into a buffer of directoryBufferSize
// characters (the loader's 512, the settings dialog's 256); one that does not
// fit means the current directory.
int makeTempMediaFile(char* pathField, const char* extension, HANDLE& created, Placeholder placeholder,
                      DWORD directoryBufferSize = 512);

// Copies the next size bytes (size >= 1) of showFile through a 65535-byte
// buffer into the file at targetPath that makeTempMediaFile created through
// created. The file is opened again by name without following a link and
// without creating anything, and written only when it is still the very file
// created (the same volume and file index), emptied first; otherwise nothing
// is written. Returns size on success, 0 on failure; a show file that ends
// early leaves the bytes it had in the target.
std::int32_t copyPayload(const char* targetPath, HANDLE created, std::FILE* showFile, std::int32_t size);

// Deletes the media file at path and its placeholder beside it. Returns 1.
int deleteTempMediaFile(const char* path);

// Stops the sound that is playing, frees the list and deletes every temporary
// file that loadShow made; the path fields of the header are emptied, so a
// second call deletes nothing.
void unloadShow(SlideRecord* firstSlide, ShowHeader& header);
