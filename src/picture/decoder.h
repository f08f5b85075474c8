// JPEG pictures decoded into 8-bit bottom-up DIBs of at most 236 colours (or,
// where the show plays in full colour, 24-bit bottom-up DIBs), and logical
// palettes built from such DIBs.
//
// A decode can run on any thread: decodePictureQuietly touches nothing the
// window thread owns, and keeps what it has to say for settleDecodedPicture,
// which says it and makes the palette on the window thread.
#pragma once

#include <atomic>

#include "picture/pixelbudget.h"
#include "platform/winapi.h"
#include "show/showfile.h"

// Set from any thread or from a signal handler when the program is ending:
// decodes in progress end at their next row without a word, nothing more is
// said, and a show's load ends at its next item. The program never clears it.
extern std::atomic<bool> loadStopRequested;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// What pictures decode to: 8-bit palettised DIBs of at most 236 colours, or
// 24-bit DIBs of the library's own RGB output, unquantised, without a palette.
enum class PictureDepth { palette, fullColour };

// Chosen once, before a show's pictures are decoded (the workers read it and
// never write it); palette until then.
void choosePictureDepth(PictureDepth depth);
PictureDepth chosenPictureDepth();

// One thing a decode has to say: a message box without owner window, with an
// OK button and no icon, or a text for the standard error stream.
struct DecoderMessage {
    const char* caption;  // the box's caption; null for a text on standard error
    char text[320];       // a standard error text ends with its own newline
};
// What one decode has to say, in the order it came: at most the library's
// first warning and one box, or the text for a file that cannot be opened.
struct DecoderMessages {
    int count;
    DecoderMessage messages[3];
    bool rowsMade;  // the pixel buffer was allocated (for a check: would be)
};

// How far a decode goes. A whole decode makes the picture. A check runs the
// same steps on the same file at an eighth of the size, so the library reads
// and entropy-decodes every byte a whole decode reads and meets the same
// warnings and errors in the same places, and decides on the pixel buffer
// from the picture's full size, as a whole decode does, without allocating
// it: it says exactly what the whole decode would say and fills the header,
// but no colour table and no rows. Where the whole decode's own working
// memory could come near the library's limit (which the smaller check could
// not reach), a check is a whole decode instead; such decodes run one at a
// time. Where the picture is a single sequential Huffman scan, a check first
// reads the scan's codes without decoding them (picture/scancheck.h): where
// they are clean, the library's decode of them would say nothing, and the
// check is settled for a fraction of the work; elsewhere it decodes.
enum class DecodeDepth { whole, check };

// Decodes the JPEG file at slide.mediaPath into the slide's picture fields,
// saying what it has to say as it goes. Returns 1 on success, 0 on failure.
// Window thread only.
int decodePicture(SlideRecord& slide);

// decodePicture without its messages and its palette: what it would say goes
// into said, and whether it made the rows. It reads slide.mediaPath and writes the picture fields other than
// picturePalette and nothing else, so decodes of different slides may run at
// once on different threads. With a charge, the pixel buffer is taken from its
// budget in its turn, and one the budget cannot hold fails as one the memory
// cannot hold ("Unable to allocate %lld bytes"). Returns 1 or 0, as
// decodePicture does.
int decodePictureQuietly(SlideRecord& slide, DecoderMessages& said, const PixelCharge* charge,
                         DecodeDepth depth = DecodeDepth::whole);

// On the window thread, after decodePictureQuietly gave result for slide (or
// for a slide of the same picture whose fields slide took): says what it had
// to say, in order, and after a whole decode's success makes the slide's
// palette (a check has no colour table to make it from). Returns result.
int settleDecodedPicture(SlideRecord& slide, const DecoderMessages& said, int result,
                         DecodeDepth depth = DecodeDepth::whole);

// A new logical palette for an 8-bit (or smaller) DIB header followed by its
// colour table; null when the DIB has no colour table (a 24-bit picture) or on
// failure. The caller
// owns the handle.
HPALETTE makePalette(const BITMAPINFO* info);

// The slide whose picture fields hold slide's picture: the slide it shares
// its picture with, else the slide itself.
inline SlideRecord& pictureSource(SlideRecord& slide) {
    return slide.sharedPicture ? *slide.sharedPicture : slide;
}

// Makes sure the rows of slide's picture are there: a picture on demand whose
// rows are not held is decoded whole again into its source's fields, with the
// show's charge and without a word (the load said what it had to say), and
// the same pixels come out, since decoding is deterministic. Any thread, as
// long as no other touches the source's picture fields meanwhile.
void holdPictureRows(SlideRecord& slide);
// Gives the rows of slide's picture back when they are on demand; they come
// again with holdPictureRows. Rows that are not on demand stay.
void releasePictureRows(SlideRecord& slide);
