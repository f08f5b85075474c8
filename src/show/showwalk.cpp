// The walk over a show file's items; each item's extent is worked out before
// the visitor sees it, and the read position is put right after it.
#include "show/showwalk.h"

#include <algorithm>
#include <climits>

namespace {

struct Walk {
    std::FILE* file;
    long length;
    ShowVisitor& visitor;
};

enum class Step { next, cutPayload, cutRecord, ended };

// Shows the payload of the announced size at the read position to the
// visitor and moves past it. A negative size, 2 GiB or more as an unsigned
// number, runs past the end of any show this reader can open.
Step takePayload(Walk& walk, PayloadKind kind, SlideRecord* slide, std::int32_t size, bool readBySaver) {
    const long start = std::ftell(walk.file);
    const long available = start < 0 ? 0 : std::max(0L, walk.length - start);
    const bool whole = size >= 0 && size <= available;
    const auto count = static_cast<std::int32_t>(whole ? size : std::min<long>(available, INT32_MAX));
    const WalkedPayload payload{kind, slide, start, size, count, whole, readBySaver};
    if (!walk.visitor.payload(payload))
        return Step::ended;
    if (!whole)
        return Step::cutPayload;
    // Whatever the visitor managed, the next item starts right after this one.
    std::clearerr(walk.file);
    if (std::fseek(walk.file, start + count, SEEK_SET) != 0)
        return Step::cutPayload;
    return Step::next;
}

Step takeSlide(Walk& walk) {
    SlideRecord* slide = walk.visitor.newSlide();
    if (!slide)
        return Step::ended;
    const long offset = std::ftell(walk.file);
    std::uint8_t bytes[slideRecordSize];
    if (std::fread(bytes, 1, slideRecordSize, walk.file) != slideRecordSize) {
        walk.visitor.slideRead(slide, offset, false);
        return Step::cutRecord;
    }
    parseSlideRecord(bytes, *slide);
    walk.visitor.slideRead(slide, offset, true);

    Step step = Step::next;
    if (slide->mediaSize != 0) {
        const bool known = slide->kind == slideKindPicture || slide->kind == slideKindVideo;
        step = takePayload(walk, PayloadKind::media, slide, slide->mediaSize, known);
    }
    if (step == Step::next && slide->soundSize != 0)
        step = takePayload(walk, PayloadKind::sound, slide, slide->soundSize, true);
    return step;
}

}  // namespace

long showFileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return length;
}

WalkEnd walkShow(std::FILE* file, long length, ShowHeader& header, ShowVisitor& visitor) {
    std::uint8_t headerBytes[showHeaderSize] = {};
    const std::size_t got = std::fread(headerBytes, 1, showHeaderSize, file);
    parseShowHeader(headerBytes, header);
    if (got != showHeaderSize) {
        if (std::ferror(file))
            return WalkEnd::unreadable;
        return got == 0 ? WalkEnd::emptyFile : WalkEnd::cutHeader;
    }

    Walk walk{file, length, visitor};
    const struct {
        PayloadKind kind;
        std::int32_t size;
    } headerPayloads[] = {
        {PayloadKind::logo, header.logoSize},
        {PayloadKind::backgroundSound, header.backgroundSoundSize},
        {PayloadKind::music, header.musicSize},
    };
    Step step = Step::next;
    for (const auto& item : headerPayloads) {
        if (item.size != 0 && step == Step::next)
            step = takePayload(walk, item.kind, nullptr, item.size, true);
    }
    for (std::int32_t i = 0; i < header.slideCount && step == Step::next; ++i)
        step = takeSlide(walk);

    switch (step) {
        case Step::cutPayload:
            return WalkEnd::cutPayload;
        case Step::cutRecord:
            return WalkEnd::cutRecord;
        case Step::ended:
            return WalkEnd::ended;
        case Step::next:
            break;
    }
    return WalkEnd::complete;
}
