// vellumine-show extract: writes every embedded medium of a show file into a
// directory under a readable name (logo.jpg, slide-01.jpg, slide-01-sound.wav).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "showlayout.h"

namespace fs = std::filesystem;

namespace {

bool copyItem(std::ifstream& in, const LayoutItem& item, const fs::path& directory) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(item.offset));
    std::ofstream out(directory / item.fileName, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 20);
    auto left = static_cast<std::uint64_t>(item.size);
    while (left > 0) {
        auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
        in.read(buffer.data(), chunk);
        if (in.gcount() != chunk)
            return false;
        out.write(buffer.data(), chunk);
        left -= static_cast<std::uint64_t>(chunk);
    }
    out.close();
    return static_cast<bool>(out);
}

int runExtract(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: vellumine-show extract FILE.DAT DIR\n");
        return 2;
    }
    ShowLayout layout;
    std::string error;
    if (!readShowLayout(arguments[0], layout, error)) {
        std::fprintf(stderr, "vellumine-show extract: %s\n", error.c_str());
        return 1;
    }
    fs::path directory = arguments[1];
    std::error_code made;
    fs::create_directories(directory, made);
    if (made) {
        std::fprintf(stderr, "vellumine-show extract: cannot create %s: %s\n", directory.c_str(),
                     made.message().c_str());
        return 1;
    }

    std::vector<const LayoutItem*> items;
    for (const auto* item : {&layout.logo, &layout.backgroundSound, &layout.music}) {
        if (*item)
            items.push_back(&**item);
    }
    for (const LayoutSlide& slide : layout.slides) {
        if (slide.media)
            items.push_back(&*slide.media);
        if (slide.sound)
            items.push_back(&*slide.sound);
    }
    std::ifstream in(arguments[0], std::ios::binary);
    int status = 0;
    for (const LayoutItem* item : items) {
        if (!item->complete)
            continue;
        if (!copyItem(in, *item, directory)) {
            std::fprintf(stderr, "vellumine-show extract: cannot write %s\n",
                         (directory / item->fileName).c_str());
            status = 1;
            continue;
        }
        std::printf("%s\t%d bytes\n", (directory / item->fileName).c_str(), item->size);
    }
    if (!layout.damage.empty()) {
        std::fprintf(stderr, "vellumine-show extract: %s; nothing after it was extracted\n",
                     layout.damage.c_str());
        status = 1;
    }
    return status;
}

const CommandRegistration registration{"extract", "FILE.DAT DIR", runExtract};

}  // namespace
