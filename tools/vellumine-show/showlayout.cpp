// A show file's layout, from the screen saver's own walk over the file.
#include "showlayout.h"

#include <cstdio>

#include "show/showwalk.h"

namespace {

// Records every item and record where the walk meets it, without reading
// the payloads.
class LayoutVisitor final : public ShowVisitor {
  public:
    explicit LayoutVisitor(ShowLayout& layout) : layout_(layout) {}

    bool payload(const WalkedPayload& payload) override {
        std::optional<LayoutItem>* item = nullptr;
        std::string name;
        switch (payload.kind) {
            case PayloadKind::logo:
                item = &layout_.logo;
                name = "logo.jpg";
                break;
            case PayloadKind::backgroundSound:
                item = &layout_.backgroundSound;
                name = "background-sound.wav";
                break;
            case PayloadKind::music:
                item = &layout_.music;
                name = "music.mid";
                break;
            case PayloadKind::media: {
                const std::int32_t kind = payload.slide->kind;
                item = &layout_.slides.back().media;
                name = slideStem() + (kind == slideKindPicture ? ".jpg"
                                      : kind == slideKindVideo ? ".avi"
                                                               : ".bin");
                break;
            }
            case PayloadKind::sound:
                item = &layout_.slides.back().sound;
                name = slideStem() + "-sound.wav";
                break;
        }
        *item = LayoutItem{name, static_cast<std::uint64_t>(payload.offset), payload.size, payload.whole,
                           payload.readBySaver};
        if (payload.size < 0) {
            layout_.damage = "negative size " + std::to_string(payload.size) + " at offset " +
                             std::to_string(payload.offset);
        } else if (!payload.whole) {
            layout_.damage = name + " runs past the end of the file";
        }
        return true;
    }

    SlideRecord* newSlide() override { return &layout_.slides.emplace_back().record; }

    void slideRead(SlideRecord*, long offset, bool whole) override {
        if (!whole) {
            layout_.slides.pop_back();
            layout_.damage = "the record of slide " + std::to_string(layout_.slides.size() + 1) +
                             " is cut short at offset " + std::to_string(offset);
            return;
        }
        layout_.slides.back().recordOffset = static_cast<std::uint64_t>(offset);
    }

  private:
    std::string slideStem() const {
        char stem[32];
        std::snprintf(stem, sizeof stem, "slide-%02d", static_cast<int>(layout_.slides.size()));
        return stem;
    }

    ShowLayout& layout_;
};

}  // namespace

bool readShowLayout(const std::string& path, ShowLayout& layout, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const long length = file ? showFileLength(file) : -1;
    if (length < 0) {
        if (file)
            std::fclose(file);
        error = "cannot open " + path;
        return false;
    }
    layout.fileSize = static_cast<std::uint64_t>(length);
    LayoutVisitor visitor(layout);
    const WalkEnd end = walkShow(file, length, layout.header, visitor);
    std::fclose(file);
    if (end == WalkEnd::emptyFile || end == WalkEnd::cutHeader) {
        error = path + " is shorter than a show header (" + std::to_string(showHeaderSize) + " bytes)";
        return false;
    }
    if (end == WalkEnd::unreadable) {
        error = "cannot read " + path;
        return false;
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
