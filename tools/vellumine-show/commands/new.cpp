// vellumine-show new: writes the manifest of a show made from a folder, for
// the show maker to edit and then pack.
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "folder.h"
#include "platform/linux/host/toolfiles.h"

namespace fs = std::filesystem;

namespace {

// Turns a folder of media into a manifest and writes it whole or not at all. The arguments are
// sorted first, with the options shared with pack handed to takeFolderOption, then the output path
// is resolved and an existing file refused unless --force is given, before the folder is gone
// through. folderManifest then fills the JSON, which is turned into text completely before a file
// is created, so a failure up to there leaves the disk untouched. The text goes to a file beside
// the target, and publish gives it the final name. Wrong arguments return 2, other failures 1.
int runNew(const std::vector<std::string>& arguments) {
    FolderOptions options;
    options.layOut = true;  // the tool's shows are laid out for a screen
    options.textNamesOnly = true;
    std::string outputPath;
    bool force = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string problem;
        // An -o without a value fails this test and goes on to the branches below instead of
        // reading past the end.
        if (arguments[i] == "-o" && i + 1 < arguments.size()) {
            outputPath = arguments[++i];
        } else if (arguments[i] == "--force") {
            force = true;
        } else if (takeFolderOption(arguments, i, options, problem)) {
        } else if (!problem.empty()) {
            // Reached when takeFolderOption did not take the argument but left a reason, which is
            // more useful to the user than the general refusal at the end.
            std::fprintf(stderr, "vellumine-show new: %s\n", problem.c_str());
            return 2;
        } else if (options.folder.empty() && !arguments[i].empty() && arguments[i][0] != '-') {
            options.folder = arguments[i];
        } else {
            std::fprintf(stderr, "vellumine-show new: unexpected argument \"%s\"\n", arguments[i].c_str());
            return 2;
        }
    }
    if (options.folder.empty()) {
        std::fprintf(stderr,
                     "usage: vellumine-show new FOLDER [-o MANIFEST.json] [options]\n"
                     "`vellumine-show new --help` lists the options.\n");
        return 2;
    }
    std::error_code notFolder;
    if (!fs::is_directory(options.folder, notFolder)) {
        std::fprintf(stderr, "vellumine-show new: %s is not a folder\n", options.folder.string().c_str());
        return 1;
    }
    if (outputPath.empty())
        outputPath = (options.folder / "manifest.json").string();

    const OutputTarget target = resolveOutputTarget(outputPath);
    if (!target.refusal.empty()) {
        std::fprintf(stderr, "vellumine-show new: %s %s; nothing was written\n", outputPath.c_str(),
                     target.refusal.c_str());
        return 1;
    }
    if (target.exists && !force) {
        std::fprintf(stderr, "vellumine-show new: %s already exists (--force replaces it)\n",
                     outputPath.c_str());
        return 1;
    }
    nlohmann::ordered_json manifest;
    std::vector<std::string> notes;
    std::string error;
    // The manifest's own folder is passed as the base, because its paths are relative to it; with
    // -o that need not be the folder of the pictures.
    if (!folderManifest(options, fs::path(outputPath).parent_path(), {outputPath}, manifest, notes, error)) {
        std::fprintf(stderr, "vellumine-show new: %s\n", error.c_str());
        return 1;
    }
    // Printed before the test for an empty show, so that a user whose files were all left out
    // learns why.
    for (const std::string& note : notes)
        std::fprintf(stderr, "vellumine-show new: %s\n", note.c_str());
    if (manifest["slides"].empty()) {
        std::fprintf(stderr, "vellumine-show new: %s holds no pictures or videos\n", options.folder.string().c_str());
        return 1;
    }

    std::string text;
    try {
        // dump throws here on text that is not UTF-8. Replacing the bad bytes, as info does for
        // display, would give a path that names no existing file.
        text = manifest.dump(2) + "\n";
    } catch (const nlohmann::json::type_error&) {
        // A path given (the folder's, --music's, ...) that is no UTF-8 text.
        std::fprintf(stderr,
                     "vellumine-show new: a path of the show is not valid UTF-8, which a manifest cannot "
                     "hold (rename it, or pack the folder at once); %s was not written\n",
                     outputPath.c_str());
        return 1;
    }
    GuardedFile out;
    // The name starts with the target's full path, which puts the file in the same folder as the
    // target.
    if (!out.create(target.path + ".", "", error)) {
        std::fprintf(stderr, "vellumine-show new: cannot create a file beside %s: %s\n", outputPath.c_str(),
                     error.c_str());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), out.stream());
    // The existence test above may be out of date by now. Without --force publish is told to
    // refuse, so a manifest that appeared in the meantime is not overwritten.
    if (!out.publish(target.path, force ? ExistingEntry::replace : ExistingEntry::refuse, error)) {
        std::fprintf(stderr, "vellumine-show new: %s; %s was not written\n", error.c_str(),
                     outputPath.c_str());
        return 1;
    }
    std::printf("%s: %zu slides; edit it, then: vellumine-show pack %s -o SHOW.DAT\n", outputPath.c_str(),
                manifest["slides"].size(), outputPath.c_str());
    return 0;
}

// The shared options' text is joined by the compiler as a neighbouring literal, so
// FOLDER_OPTIONS_HELP has to remain a string literal.
const char* const help =
    "Writes a manifest for a show of the folder's pictures and videos, for you\n"
    "to edit (effects, times, order) and then pack. Pictures and videos are\n"
    "told by their content; other files are left out, and said so. Each slide\n"
    "gets an in/motion/out combination from a built-in rotation (never the same\n"
    "in-transition twice in a row); a video is held for as long as it plays.\n"
    "`vellumine-show pack FOLDER -o SHOW.DAT` makes the same show at once.\n"
    "\n"
    "  -o MANIFEST.json        where to write it (default FOLDER/manifest.json);\n"
    "                          its paths are relative to its own folder\n"
    "  --force                 replace a manifest that is already there\n" FOLDER_OPTIONS_HELP;

const CommandRegistration registration{"new", "FOLDER [-o MANIFEST.json] [options]", help, runNew};

}  // namespace
