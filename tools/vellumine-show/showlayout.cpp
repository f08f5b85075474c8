// Walks a show file's records and payloads without reading the payloads.
#include "showlayout.h"

#include <cstdio>
#include <fstream>

namespace {

// Places the item of the announced size at offset; false when it ends the
// reading (negative, or past the end of the file).
bool placeItem(ShowLayout& layout, std::uint64_t& offset, std::int32_t size, std::string name,
               std::optional<LayoutItem>& item, bool readBySaver = true) {
    // The item is stored before its size is checked, so a damaged one still appears in the layout
    // under its name and announced size, with complete left false. On either failure offset stays
    // where the item begins.
    item = LayoutItem{std::move(name), offset, size, false, readBySaver};
    if (size < 0) {
        layout.damage = "negative size " + std::to_string(size) + " at offset " + std::to_string(offset);
        return false;
    }
    // The size is known not to be negative here, so the cast keeps its value. An item may end
    // exactly at the end of the file: offset 100 with size 50 passes in a file of 150 bytes and
    // fails in one of 149.
    if (offset + static_cast<std::uint64_t>(size) > layout.fileSize) {
        layout.damage = item->fileName + " runs past the end of the file";
        return false;
    }
    item->complete = true;
    offset += static_cast<std::uint64_t>(size);
    return true;
}

}  // namespace

// A damaged show also returns true: damage then holds the reason, and layout keeps all that was
// placed before it. Only a file that cannot be opened or is shorter than its header gives false.
bool readShowLayout(const std::string& path, ShowLayout& layout, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    layout.fileSize = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);

    std::uint8_t headerBytes[showHeaderSize] = {};
    in.read(reinterpret_cast<char*>(headerBytes), showHeaderSize);
    if (static_cast<std::size_t>(in.gcount()) != showHeaderSize) {
        error = path + " is shorter than a show header (" + std::to_string(showHeaderSize) + " bytes)";
        return false;
    }
    parseShowHeader(headerBytes, layout.header);

    // From here offset alone carries the position: logo, background sound, music, then each
    // slide's record, media and sound, with no gaps. A size of 0 takes no room and leaves its
    // optional empty, while a negative one goes on to placeItem, which reports it.
    std::uint64_t offset = showHeaderSize;
    const ShowHeader& h = layout.header;
    if (h.logoSize != 0 && !placeItem(layout, offset, h.logoSize, "logo.jpg", layout.logo))
        return true;
    if (h.backgroundSoundSize != 0 &&
        !placeItem(layout, offset, h.backgroundSoundSize, "background-sound.wav", layout.backgroundSound)) {
        return true;
    }
    if (h.musicSize != 0 && !placeItem(layout, offset, h.musicSize, "music.mid", layout.music))
        return true;

    for (std::int32_t i = 0; i < h.slideCount; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "slide-%02d", i + 1);
        std::uint8_t bytes[slideRecordSize];
        // placeItem moves offset but not the stream, so each record needs its own seek, and a
        // stream in a failed state would ignore it.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(bytes), slideRecordSize);
        if (static_cast<std::size_t>(in.gcount()) != slideRecordSize) {
            layout.damage = "the record of slide " + std::to_string(i + 1) + " is cut short at offset " +
                            std::to_string(offset);
            return true;
        }
        // The slide is added only once its whole record has been read, so a record cut short
        // leaves no empty slide behind.
        LayoutSlide& slide = layout.slides.emplace_back();
        slide.recordOffset = offset;
        parseSlideRecord(bytes, slide.record);
        offset += slideRecordSize;
        const SlideRecord& r = slide.record;
        if (r.mediaSize != 0) {
            // Media of an unknown kind still fill their bytes in the file, so they are placed like
            // the others; skipping them would put the slide's sound and all later records at wrong
            // offsets.
            bool known = r.kind == slideKindPicture || r.kind == slideKindVideo;
            std::string name = std::string(stem) + (r.kind == slideKindPicture ? ".jpg"
                                                    : r.kind == slideKindVideo ? ".avi"
                                                                               : ".bin");
            if (!placeItem(layout, offset, r.mediaSize, name, slide.media, known))
                return true;
        }
        if (r.soundSize != 0 &&
            !placeItem(layout, offset, r.soundSize, std::string(stem) + "-sound.wav", slide.sound)) {
            return true;
        }
    }
    return true;
}

const char* kindName(std::int32_t kind) {
    if (kind == slideKindPicture)
        return "JPEG picture";
    if (kind == slideKindVideo)
        return "AVI video";
    return "unknown kind";
}
