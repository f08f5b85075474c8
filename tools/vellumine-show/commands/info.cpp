// vellumine-show info: every field of a show file's header and slides and the
// offset of every item, as a table or as JSON.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "showlayout.h"

using nlohmann::json;

namespace {

const char* const placementNames[] = {"top left",     "top centre",  "top right",     "middle left", "centre",
                                      "middle right", "bottom left", "bottom centre", "bottom right"};

const char* placementName(std::int32_t placement) {
    return placement >= 1 && placement <= 9 ? placementNames[placement - 1] : "centre (not a placement code)";
}

json itemJson(const std::optional<LayoutItem>& item) {
    if (!item)
        return nullptr;
    return {{"offset", item->offset},
            {"size", item->size},
            {"complete", item->complete},
            {"name", item->fileName},
            {"readBySaver", item->readBySaver}};
}

json effectJson(const char* name, int list) {
    return {{"name", name}, {"code", effectCode(name, list)}};
}

json layoutJson(const ShowLayout& layout) {
    const ShowHeader& h = layout.header;
    json slides = json::array();
    for (const LayoutSlide& slide : layout.slides) {
        const SlideRecord& r = slide.record;
        slides.push_back({{"recordOffset", slide.recordOffset},
                          {"kind", r.kind},
                          {"kindName", kindName(r.kind)},
                          {"mediaSize", r.mediaSize},
                          {"media", itemJson(slide.media)},
                          {"soundSize", r.soundSize},
                          {"sound", itemJson(slide.sound)},
                          {"inEffect", effectJson(r.inEffectName, 0)},
                          {"inSeconds", r.inSeconds},
                          {"motion", effectJson(r.motionName, 1)},
                          {"holdSeconds", r.holdSeconds},
                          {"outEffect", effectJson(r.outEffectName, 2)},
                          {"outSeconds", r.outSeconds},
                          {"placement", r.placement}});
    }
    return {{"fileSize", layout.fileSize},
            {"header",
             {{"offset", 0},
              {"size", showHeaderSize},
              {"creatorText", h.creatorText},
              {"copyrightText", h.copyrightText},
              {"slideCount", h.slideCount},
              {"logoKind", h.logoKind},
              {"logoSize", h.logoSize},
              {"backgroundSoundSize", h.backgroundSoundSize},
              {"musicSize", h.musicSize},
              {"smoothScaling", h.smoothScaling}}},
            {"logo", itemJson(layout.logo)},
            {"backgroundSound", itemJson(layout.backgroundSound)},
            {"music", itemJson(layout.music)},
            {"slides", slides},
            {"damage", layout.damage.empty() ? json(nullptr) : json(layout.damage)}};
}

void printItem(const char* label, std::int32_t size, const std::optional<LayoutItem>& item) {
    if (!item) {
        std::printf("  %-20s %d (none)\n", label, size);
        return;
    }
    std::printf("  %-20s %d bytes at offset %llu%s%s\n", label, size,
                static_cast<unsigned long long>(item->offset), item->complete ? "" : " (cut short)",
                item->readBySaver ? "" : " (skipped: unknown kind)");
}

void printEffect(const char* label, const char* name, int list, double seconds, const char* phase) {
    int code = effectCode(name, list);
    std::printf("  %-20s \"%s\" (%s), %s %g s\n", label, name,
                code ? ("code " + std::to_string(code)).c_str() : "unknown", phase, seconds);
}

void printTable(const ShowLayout& layout) {
    const ShowHeader& h = layout.header;
    std::printf("file size              %llu bytes\n", static_cast<unsigned long long>(layout.fileSize));
    std::printf("header                 %zu bytes at offset 0\n", showHeaderSize);
    std::printf("  %-20s \"%s\"\n", "creator", h.creatorText);
    std::printf("  %-20s \"%s\"\n", "copyright", h.copyrightText);
    std::printf("  %-20s %d\n", "slide count", h.slideCount);
    std::printf("  %-20s %d\n", "logo kind", h.logoKind);
    printItem("logo", h.logoSize, layout.logo);
    printItem("background sound", h.backgroundSoundSize, layout.backgroundSound);
    printItem("music", h.musicSize, layout.music);
    std::printf("  %-20s %d\n", "smooth scaling", h.smoothScaling);
    for (std::size_t i = 0; i < layout.slides.size(); ++i) {
        const LayoutSlide& slide = layout.slides[i];
        const SlideRecord& r = slide.record;
        std::printf("slide %-16zu %zu bytes at offset %llu\n", i + 1, slideRecordSize,
                    static_cast<unsigned long long>(slide.recordOffset));
        std::printf("  %-20s %d (%s)\n", "kind", r.kind, kindName(r.kind));
        printItem("media", r.mediaSize, slide.media);
        printItem("sound", r.soundSize, slide.sound);
        printEffect("in", r.inEffectName, 0, r.inSeconds, "in phase");
        printEffect("motion", r.motionName, 1, r.holdSeconds, "hold phase");
        printEffect("out", r.outEffectName, 2, r.outSeconds, "out phase");
        std::printf("  %-20s %d (%s)\n", "placement", r.placement, placementName(r.placement));
    }
    if (!layout.damage.empty())
        std::printf("damaged: %s; the screen saver stops reading there\n", layout.damage.c_str());
}

int runInfo(const std::vector<std::string>& arguments) {
    bool asJson = false;
    std::string path;
    for (const std::string& argument : arguments) {
        if (argument == "--json") {
            asJson = true;
        } else if (path.empty()) {
            path = argument;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: vellumine-show info [--json] FILE.DAT\n");
        return 2;
    }
    ShowLayout layout;
    std::string error;
    if (!readShowLayout(path, layout, error)) {
        std::fprintf(stderr, "vellumine-show info: %s\n", error.c_str());
        return 1;
    }
    if (asJson) {
        std::printf("%s\n", layoutJson(layout).dump(2, ' ', false, json::error_handler_t::replace).c_str());
    } else {
        printTable(layout);
    }
    return 0;
}

const CommandRegistration registration{"info", "[--json] FILE.DAT", runInfo};

}  // namespace
