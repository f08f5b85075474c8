// The one walk over a show file, front to back as the screen saver reads it:
// the header, its logo, background sound and music, then each slide's record,
// media and sound. The loader and the show tool both walk with it, so that
// both find every item where the screen saver finds it and stop where it stops.
//
// The file's sizes are compared with what the file really holds: an item that
// runs past the end, or has a negative size, is the last one met; a record cut
// short ends the walk. Whatever a visitor does with an item, the next one is
// read from where the sizes put it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "show/showfile.h"

enum class PayloadKind { logo, backgroundSound, music, media, sound };

// One embedded medium as the walk meets it.
struct WalkedPayload {
    PayloadKind kind;
    SlideRecord* slide;      // the slide it belongs to; null for the header's
    long offset;             // where it starts in the file
    std::int32_t size;       // as the record announces it
    std::int32_t available;  // what the file holds of it from offset on
    bool whole;              // false: negative, or the file ends inside it
    bool readBySaver;        // false: the media of a slide of unknown kind, which are skipped
};

// What the walk meets, in file order. Every call may end the walk.
class ShowVisitor {
  public:
    // The payload starts at the file's read position; the visitor may read up
    // to available bytes of it. Returns false to end the walk at once.
    virtual bool payload(const WalkedPayload& payload) = 0;
    // Room for the next slide's record, or null to end the walk.
    virtual SlideRecord* newSlide() = 0;
    // The record at offset has been read into slide: whole, or cut short by
    // the end of the file, in which case the walk ends and slide is given back.
    virtual void slideRead(SlideRecord* slide, long offset, bool whole) = 0;

  protected:
    ~ShowVisitor() = default;
};

enum class WalkEnd {
    complete,    // every slide the header announces was read (none for a count of 0 or less)
    emptyFile,   // nothing to read
    cutHeader,   // the file ends inside the header
    unreadable,  // the header could not be read (a read error, such as a directory's)
    cutPayload,  // a payload with a negative size or running past the end was the last item
    cutRecord,   // the file ends inside a slide's record
    ended,       // the visitor ended the walk
};

// The file's length in bytes, with the read position back at its start; -1
// when the file cannot be measured.
long showFileLength(std::FILE* file);

// Reads the header from the start of file (length bytes long) into header,
// with one read, then walks the rest with visitor.
WalkEnd walkShow(std::FILE* file, long length, ShowHeader& header, ShowVisitor& visitor);
