// vellumine-show pack: builds a show file from a JSON manifest and the media it
// names, or from a folder of pictures and videos. The output appears only when
// the whole show was written; a signal that ends the packing leaves nothing.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "folder.h"
#include "packing.h"
#include "platform/linux/host/toolfiles.h"
#include "show/showfile.h"

namespace fs = std::filesystem;
// Fields keep the manifest's order, so that the first wrong one is reported.
using json = nlohmann::ordered_json;

namespace {

// Reads the manifest at path into root; false with the message printed.
bool readManifest(const std::string& path, json& root) {
    // Builds a show in memory from a manifest or a folder and then writes it in one go. Both ways
    // meet in the same JSON root: readManifest parses it from a file, folderManifest makes it from
    // a folder, and buildShow turns it into header, slide records and media. Files left out on the
    // way are collected in lists that rules points to, and --strict judges them before the output
    // is touched. Only then is the target resolved, compared with the inputs, written under
    // another name and published. Wrong usage returns 2, other failures 1.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Both are tested because a status can come back without an error code and still say that
    // nothing is there; the message then supplies its own words.
    if (error || !fs::exists(status)) {
        std::fprintf(stderr, "vellumine-show pack: cannot read %s: %s\n", path.c_str(),
                     error ? error.message().c_str() : "no such file");
        return false;
    }
    // runPack sends folders another way, so this mainly stops pipes and devices, on which opening
    // or reading could wait without end.
    if (!fs::is_regular_file(status)) {
        std::fprintf(stderr, "vellumine-show pack: %s is neither a manifest file nor a folder\n",
                     path.c_str());
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "vellumine-show pack: cannot read %s\n", path.c_str());
        return false;
    }
    try {
        // An empty file and text after the closing brace throw as well, so root is only used when
        // the whole file was one JSON value.
        root = json::parse(in);
    } catch (const json::exception& parseError) {
        std::fprintf(stderr, "vellumine-show pack: %s is not valid JSON: %s\n", path.c_str(),
                     parseError.what());
        return false;
    }
    return true;
}

// Keeps two sets of options during parsing, rules for buildShow and folderOptions for
// folderManifest, since it is not yet known whether the input is a manifest or a folder. Options
// that do not suit the input are refused once that is clear.
int runPack(const std::vector<std::string>& arguments) {
    std::string inputPath;
    std::string outputPath;
    ManifestRules rules;
    FolderOptions folderOptions;
    folderOptions.layOut = true;  // the tool's shows are laid out for a screen
    bool folderOptionGiven = false;
    bool strict = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string problem;
        if (arguments[i] == "-o" && i + 1 < arguments.size()) {
            outputPath = arguments[++i];
        } else if (arguments[i] == "--allow-unknown-names") {
            rules.allowUnknownNames = true;
        } else if (arguments[i] == "--allow-empty") {
            rules.allowEmpty = true;
        } else if (arguments[i] == "--keep-codecs") {
            rules.convert.keepCodecs = true;
        } else if (arguments[i] == "--strict") {
            strict = true;
        } else if (arguments[i] == "--max-size" && i + 1 < arguments.size()) {
            char end = 0;
            // A result of 2 means two numbers and nothing after them: \"1920x1080\" gives 2,
            // \"1920x1080p\" gives 3 and \"1920\" gives 1. The ++i has already moved to the value,
            // so the message below quotes the value and not the option.
            if (std::sscanf(arguments[++i].c_str(), "%dx%d%c", &rules.convert.maxWidth, &rules.convert.maxHeight,
                            &end) != 2 ||
                rules.convert.maxWidth < 1 || rules.convert.maxHeight < 1) {
                std::fprintf(stderr,
                             "vellumine-show pack: --max-size takes WIDTHxHEIGHT, e.g. 1920x1080, not \"%s\"\n",
                             arguments[i].c_str());
                return 2;
            }
        } else if (takeFolderOption(arguments, i, folderOptions, problem)) {
            // Remembered separately, because folderOptions alone does not show whether a value was
            // given or is the default.
            folderOptionGiven = true;
        } else if (!problem.empty()) {
            std::fprintf(stderr, "vellumine-show pack: %s\n", problem.c_str());
            return 2;
        } else if (inputPath.empty() && !arguments[i].empty() && arguments[i][0] != '-') {
            inputPath = arguments[i];
        } else {
            std::fprintf(stderr, "vellumine-show pack: unexpected argument \"%s\"\n", arguments[i].c_str());
            return 2;
        }
    }
    if (inputPath.empty() || outputPath.empty()) {
        std::fprintf(stderr,
                     "usage: vellumine-show pack MANIFEST.json|FOLDER -o FILE.DAT [options]\n"
                     "`vellumine-show pack --help` lists the options.\n");
        return 2;
    }

    json root;
    fs::path base;
    std::error_code notFolder;
    // With the error_code form a path that does not exist gives false and throws nothing; it goes
    // on to readManifest, which reports it.
    const bool fromFolder = fs::is_directory(inputPath, notFolder);
    // The folder's files left out, each with why; unreadable: those that
    // could not be read or converted, which --strict refuses.
    std::size_t leftOutCount = 0;
    // Filled from two sides: by folderManifest while it goes through the folder, and by buildShow
    // through rules.leftOut when a medium turns out to be unusable.
    std::vector<std::string> unreadable;
    // The videos packed without their sound track, which --strict refuses too.
    std::vector<std::string> soundless;
    rules.soundless = &soundless;
    if (fromFolder) {
        folderOptions.folder = inputPath;
        std::string error;
        std::vector<std::string> notes;
        // The folder itself is the base of the paths here, matching the base given to buildShow
        // below. The two have to agree, or the slides' files would not be found.
        if (!folderManifest(folderOptions, inputPath, {outputPath}, root, notes, error, {}, &unreadable)) {
            std::fprintf(stderr, "vellumine-show pack: %s\n", error.c_str());
            return 1;
        }
        for (const std::string& note : notes) {
            std::fprintf(stderr, "vellumine-show pack: %s\n", note.c_str());
            // Adds 1 for a note that begins with these words and 0 for others, so the count
            // depends on the wording of folderManifest's notes. Changing it there would upset the
            // closing summary.
            leftOutCount += note.rfind("left out ", 0) == 0;
        }
        if (root["slides"].empty() && !rules.allowEmpty) {
            std::fprintf(stderr,
                         "vellumine-show pack: %s holds no pictures or videos (--allow-empty packs an empty "
                         "show anyway)\n",
                         inputPath.c_str());
            return 1;
        }
        base = inputPath;
        // In a folder one bad file costs only its own slide. For a manifest this is not switched
        // on, since its author named the file on purpose.
        rules.leaveOutBadMedia = true;
        rules.leftOut = &unreadable;
    } else {
        // --strict belongs to the folder options too. The refusal comes before the manifest is
        // read, so it is reported as wrong usage even if the manifest is faulty.
        if (strict || folderOptionGiven) {
            std::fprintf(stderr,
                         "vellumine-show pack: %s is not a folder; the folder options (--shuffle, --music, "
                         "...) are for a show made from a folder, a manifest says all of it itself\n",
                         inputPath.c_str());
            return 2;
        }
        if (!readManifest(inputPath, root))
            return 1;
        // Only a note: packing goes on with the layout field in place. is_object is asked first
        // because the root may be any JSON value at this point.
        if (!toolLaysOutPhotos && root.is_object() && root.contains("layout"))
            std::fprintf(stderr,
                         "vellumine-show pack: note: the manifest's layout is for vellumine-show on Linux, which "
                         "lays photos out for a screen; this Windows tool packs them as they are\n");
        // A manifest's paths start from the folder it lies in, not from the current one. For a
        // bare file name the parent path is empty, which means the current folder.
        base = fs::path(inputPath).parent_path();
    }

    ShowHeader header{};
    std::vector<SlideRecord> slides;
    std::vector<Medium> media;
    // Marks where folderManifest's entries end, as its notes were printed above. With 1 entry
    // before and 3 after buildShow, 2 are printed and added to leftOutCount, while --strict counts
    // all 3.
    const std::size_t unreadableBefore = unreadable.size();
    try {
        buildShow(root, base, rules, header, slides, media);
    } catch (const PackError& error) {
        // The user of a folder never wrote a field called slides, so this error is put in terms of
        // the folder, after the reasons why its files dropped out.
        if (fromFolder && error.field == "slides") {
            for (std::size_t i = unreadableBefore; i < unreadable.size(); ++i)
                std::fprintf(stderr, "vellumine-show pack: %s\n", unreadable[i].c_str());
            std::fprintf(stderr,
                         "vellumine-show pack: %s holds no picture or video that can be read (--allow-empty "
                         "packs an empty show anyway)\n",
                         inputPath.c_str());
            return 1;
        }
        // An empty field means that the error concerns the manifest as a whole.
        std::fprintf(stderr, "vellumine-show pack: %s: %s %s\n", inputPath.c_str(),
                     error.field.empty() ? "manifest" : error.field.c_str(), error.message.c_str());
        return 1;
    }
    for (std::size_t i = unreadableBefore; i < unreadable.size(); ++i)
        std::fprintf(stderr, "vellumine-show pack: %s\n", unreadable[i].c_str());
    leftOutCount += unreadable.size() - unreadableBefore;
    // Looks at the full list, folderManifest's entries included. Files left out for being no media
    // are not meant here, as they are counted in leftOutCount only.
    if (strict && !unreadable.empty()) {
        std::fprintf(stderr,
                     "vellumine-show pack: %zu file%s of %s could not be read or converted, which --strict "
                     "refuses; nothing was written\n",
                     unreadable.size(), unreadable.size() == 1 ? "" : "s", inputPath.c_str());
        return 1;
    }
    if (strict && !soundless.empty()) {
        std::fprintf(stderr,
                     "vellumine-show pack: %zu video%s of %s could not keep %s sound track, which --strict "
                     "refuses; nothing was written\n",
                     soundless.size(), soundless.size() == 1 ? "" : "s", inputPath.c_str(),
                     soundless.size() == 1 ? "its" : "their");
        return 1;
    }

    const OutputTarget target = resolveOutputTarget(outputPath);
    if (!target.refusal.empty()) {
        std::fprintf(stderr, "vellumine-show pack: %s %s; nothing was written\n", outputPath.c_str(),
                     target.refusal.c_str());
        return 1;
    }
    // A target that does not exist yet cannot be one of the inputs, so the comparison is needed
    // only here. It has to follow buildShow, which supplies the list of media.
    if (target.exists) {
        std::vector<fs::path> inputs;
        // A folder is no file that the output could replace; its media are compared one by one
        // below.
        if (!fromFolder)
            inputs.push_back(inputPath);
        for (const Medium& medium : media)
            inputs.push_back(medium.path);
        for (const fs::path& input : inputs) {
            std::error_code different;
            // Compares the files themselves and not their spelling, so \"show.dat\",
            // \"./show.dat\" and a link to it count as one. An input that cannot be looked up
            // counts as different.
            if (fs::equivalent(target.path, input, different)) {
                // The input is named only when it is spelled differently from the output: for
                // \"out.avi\" and \"./out.avi\" the message adds \" (./out.avi)\".
                const std::string same = input == outputPath ? "" : " (" + input.string() + ")";
                std::fprintf(stderr,
                             "vellumine-show pack: %s is one of the show's inputs%s; nothing was written\n",
                             outputPath.c_str(), same.c_str());
                return 1;
            }
        }
    }

    // Written beside the output under a name of its own, then renamed into place.
    GuardedFile out;
    std::string error;
    if (!out.create(target.path + ".", "", error)) {
        std::fprintf(stderr, "vellumine-show pack: cannot create a file beside %s: %s\n", outputPath.c_str(),
                     error.c_str());
        return 1;
    }
    // publish is called only if writeShow succeeded, so a show that was half written never takes
    // the output's name. Both leave their reason in error. Unlike new, this replaces an existing
    // file without --force.
    if (!writeShow(out.stream(), header, slides, media, error) ||
        !out.publish(target.path, ExistingEntry::replace, error)) {
        std::fprintf(stderr, "vellumine-show pack: %s; %s was not written\n", error.c_str(),
                     outputPath.c_str());
        return 1;
    }
    // Files left out are a remark and not a failure: without --strict the exit status is still 0.
    if (leftOutCount > 0) {
        std::fprintf(stderr, "vellumine-show pack: %s: %zu slide%s; %zu file%s left out\n", outputPath.c_str(),
                     slides.size(), slides.size() == 1 ? "" : "s", leftOutCount, leftOutCount == 1 ? "" : "s");
    }
    return 0;
}

const char* const help =
    "Packs a show file from a manifest (JSON: the show's texts, sounds and\n"
    "slides; README.md's \"Making a show\" says every field) or from a folder\n"
    "of pictures and videos, each a slide with an effect combination of its own.\n"
    "Pictures, videos and sounds in other formats are converted to what the\n"
    "show holds (JPEG, AVI, WAV); what was changed is said on standard error.\n"
    "The show file appears only when it was written whole.\n"
    "Refused, naming the file: a picture over 200 million pixels (WebP, HEIF,\n"
    "GIF, BMP: 100 million; a progressive JPEG: less); a video to\n"
    "convert with frames over 8192x8192, over 10 minutes or 144000 frames; a\n"
    "sound to convert over an hour; a converted medium over 512 MB; a show over\n"
    "2 GB, which the Windows saver cannot open. Playlists, text and other files\n"
    "that only name or describe media are no media.\n"
    "\n"
    "  -o FILE.DAT             the show file to write (replaced; a symbolic link of\n"
    "                          yours is followed and its target replaced; a link\n"
    "                          of another user, on the way or as the file, is not)\n"
    "  --allow-unknown-names   keep effect names the player does not know as\n"
    "                          written (it then keeps the previous slide's effect)\n"
    "  --allow-empty           pack a show without slides\n"
    "  --max-size WxH          shrink larger pictures to fit (never enlarged)\n"
    "  --keep-codecs           keep an AVI in a codec Windows lacks as it is (warned:\n"
    "                          Windows shows it black) instead of converting it\n"
    "\n"
    "From a folder (a file that cannot be read or converted is left out, and said\n"
    "so, and the show is made from the rest):\n"
    "  --strict                refuse a file that cannot be read or converted, and a\n"
    "                          video whose sound track cannot be converted\n" FOLDER_OPTIONS_HELP;

const CommandRegistration registration{"pack", "MANIFEST.json|FOLDER -o FILE.DAT [options]", help, runPack};

}  // namespace
