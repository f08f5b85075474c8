// Fuzzes the show packer's converters: any bytes as a file to embed, as a
// slide's picture or video and as a sound, told and converted. The input's
// folder also holds another file (secret.ts), and a watch on the folder
// aborts the run when the converters open anything there but the input:
// a playlist, a concat list or any other file that names files must never
// bring them in.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzzsupport.h"
#include "platform/linux/convert/convert.h"

namespace {

constexpr const char* inputName = "medium";

// The watch on the input's folder, made with the secret beside the input.
int folderWatch(FuzzWorkspace& workspace) {
    static int watch = [&] {
        const std::string folder = std::filesystem::path(workspace.writeInput(nullptr, 0, inputName)).parent_path();
        std::ofstream(folder + "/secret.ts", std::ios::binary) << "not to be read";
        const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0 || inotify_add_watch(descriptor, folder.c_str(), IN_OPEN) < 0) {
            std::perror("inotify");
            std::abort();
        }
        return descriptor;
    }();
    return watch;
}

// Aborts, naming the file, when anything in the folder but the input was
// opened (or the temporary directory, which the workspace itself looks into).
void requireOnlyTheInputOpened(int watch, const std::string& temp) {
    const std::string tempName = std::filesystem::path(temp).filename();
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && std::strcmp(event->name, inputName) != 0 && event->name != tempName) {
                std::fprintf(stderr, "the converters opened %s, which is not their input\n", event->name);
                std::abort();
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
}

}  // namespace

// The converters' plugin loaded before the fuzzing starts, so that its
// coverage counters are counted from the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tellMedium("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorkspace& workspace = fuzzWorkspace();
    const int watch = folderWatch(workspace);
    const std::string path = workspace.writeInput(data, size, inputName);
    // Small pictures and frames, so that an input's time goes to the parsers.
    ConvertOptions options;
    options.maxWidth = 64;
    options.maxHeight = 64;
    for (MediumUse use : {MediumUse::slideMedia, MediumUse::sound}) {
        const EmbeddedMedium medium = embedMedium(path, use, options);
        if (!medium.ok && medium.error.rfind(path, 0) != 0) {
            std::fprintf(stderr, "a refusal that does not name the file: %s\n", medium.error.c_str());
            std::abort();
        }
    }
    tellMedium(path);
    // A photo's metadata as a folder's pairs and captions read it, and the
    // picture drawn as a captioned pair with itself.
    describePicture(path);
    options.pairedWith = path;
    options.caption = "12 March 2024 \u00B7 Paris";
    const EmbeddedMedium drawn = embedMedium(path, MediumUse::slideMedia, options);
    if (!drawn.ok && drawn.error.rfind(path, 0) != 0) {
        std::fprintf(stderr, "a refusal that does not name the file: %s\n", drawn.error.c_str());
        std::abort();
    }
    requireOnlyTheInputOpened(watch, workspace.tempDirectory());
    workspace.requireTempEmpty();
    return 0;
}
