// A folder's show kept in a cache folder of its own (foldercache.h): the
// folder's pictures and videos with the rotation and defaults of
// `vellumine-show new`, packed as `vellumine-show pack` packs them.
//
// A folder's cache holds show.DAT and index.json: for each file of the folder
// its name, size and modification time, what it holds, and where its medium
// stands in show.DAT. A file whose three match is neither told nor converted
// again: its medium is copied from the show made before. A show whose own size
// or time is not the one recorded (cut, replaced, removed), or an index that
// does not read, is not trusted: everything is made again. Both files are
// written under names of their own and renamed into place, the show first, so
// that an end at any moment leaves the last whole pair or a show the index
// does not match.
#include "foldercache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "folder.h"
#include "packing.h"
#include "platform/linux/host/toolfiles.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr const char* showName = "show.DAT";
constexpr const char* indexName = "index.json";

// A file of the folder as the cache keys it.
struct FolderFile {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds of the file clock
};

// What the index says of a file made before.
struct KnownFile {
    FolderFile file;
    std::string content;  // "picture", "video", "other" or "unreadable"
    double videoSeconds = 0;
    std::uint64_t offset = 0;  // of its medium in the show, 0 for none
    std::int32_t length = 0;
    std::int32_t kind = 0;
};

bool isText(const std::string& text) {
    try {
        json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

bool sameFile(const FolderFile& a, const FolderFile& b) {
    return a.name == b.name && a.size == b.size && a.mtime == b.mtime;
}

std::int64_t fileTime(const fs::path& path, std::error_code& error) {
    const auto time = fs::last_write_time(path, error);
    return error ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
}

// The folder's own files that a show may take, as folderManifest takes them:
// regular files whose names do not start with '.'.
bool listFolder(const fs::path& folder, std::vector<FolderFile>& files, std::string& error) {
    std::error_code failure;
    fs::directory_iterator entries(folder, failure);
    for (; !failure && entries != fs::directory_iterator(); entries.increment(failure)) {
        const std::string name = entries->path().filename().string();
        std::error_code statusError;
        if (name.empty() || name[0] == '.' || !fs::is_regular_file(entries->path(), statusError))
            continue;
        // Left out of the show, as folderManifest leaves them (textNamesOnly):
        // the index is JSON text.
        if (!isText(name))
            continue;
        FolderFile file{name, fs::file_size(entries->path(), statusError), 0};
        file.mtime = fileTime(entries->path(), statusError);
        files.push_back(file);
    }
    if (failure) {
        error = "cannot read the folder " + folder.string() + ": " + failure.message();
        return false;
    }
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return true;
}

// The show's size and time as the index records them, or nothing when it is missing.
std::optional<FolderFile> showStamp(const fs::path& show) {
    std::error_code error;
    FolderFile stamp{showName, fs::file_size(show, error), 0};
    if (error)
        return std::nullopt;
    stamp.mtime = fileTime(show, error);
    if (error)
        return std::nullopt;
    return stamp;
}

// The index of the cache at dir for folder: the files it knows, and whether
// the show beside it is the one it describes.
std::map<std::string, KnownFile> readIndex(const fs::path& dir, const fs::path& folder, bool& showTrusted) {
    showTrusted = false;
    std::map<std::string, KnownFile> known;
    std::ifstream in(dir / indexName);
    if (!in)
        return known;
    try {
        const json index = json::parse(in);
        if (index.at("folder").get<std::string>() != folder.string())
            return known;
        for (const json& entry : index.at("files")) {
            KnownFile file;
            file.file = {entry.at("name").get<std::string>(), entry.at("size").get<std::uint64_t>(),
                         entry.at("mtime").get<std::int64_t>()};
            file.content = entry.at("content").get<std::string>();
            file.videoSeconds = entry.value("videoSeconds", 0.0);
            file.offset = entry.value("offset", std::uint64_t{0});
            file.length = entry.value("length", std::int32_t{0});
            file.kind = entry.value("kind", std::int32_t{0});
            known[file.file.name] = file;
        }
        const std::optional<FolderFile> stamp = showStamp(dir / showName);
        const json& recorded = index.at("show");
        showTrusted = stamp && stamp->size == recorded.at("size").get<std::uint64_t>() &&
                      stamp->mtime == recorded.at("mtime").get<std::int64_t>();
    } catch (const json::exception&) {
        known.clear();
        showTrusted = false;
    }
    return known;
}

// FNV-1a of the folder's path: each folder's cache has a folder of its own.
std::string cacheKey(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

bool writeTextFile(const fs::path& path, const std::string& text, std::string& error) {
    GuardedFile out;
    if (!out.create(path.string() + ".", "", error))
        return false;
    std::fwrite(text.data(), 1, text.size(), out.stream());
    return out.publish(path.string(), ExistingEntry::replace, error);
}

}  // namespace

FolderShowResult makeFolderShow(const fs::path& folderGiven, const fs::path& cache,
                                const FolderShowCalls& calls, fs::path& show, std::string& error,
                                std::vector<std::string>* converted) {
    std::error_code failure;
    const fs::path folder = fs::absolute(folderGiven, failure).lexically_normal();
    const fs::path dir = cache / cacheKey(folder.string());
    fs::create_directories(dir, failure);
    if (failure) {
        error = "cannot make the cache folder " + dir.string() + ": " + failure.message();
        return FolderShowResult::failed;
    }
    show = dir / showName;

    std::vector<FolderFile> files;
    if (!listFolder(folder, files, error))
        return FolderShowResult::failed;
    bool showTrusted = false;
    const std::map<std::string, KnownFile> known = readIndex(dir, folder, showTrusted);
    auto knownAsIs = [&](const std::string& name, const FolderFile* file) -> const KnownFile* {
        const auto found = known.find(name);
        return found != known.end() && (!file || sameFile(found->second.file, *file)) ? &found->second
                                                                                      : nullptr;
    };
    std::map<std::string, FolderFile> byName;
    for (const FolderFile& file : files)
        byName[file.name] = file;
    // A file that could not be read counts as changed once it can: giving
    // it read permission leaves its size and time as they were.
    const auto unchanged = [&](const std::string& name) -> const KnownFile* {
        const auto found = byName.find(name);
        const KnownFile* before = found != byName.end() ? knownAsIs(name, &found->second) : nullptr;
        if (before && before->content == "unreadable" && std::ifstream(folder / name).is_open())
            return nullptr;
        return before;
    };

    if (showTrusted && known.size() == files.size() &&
        std::all_of(files.begin(), files.end(), [&](const FolderFile& file) { return unchanged(file.name); }))
        return FolderShowResult::made;

    // What is to do: every file the cache does not know as it is, and, when
    // the show is not to be trusted, every medium too.
    // A file that cannot be read is left out unread (folderManifest says so).
    std::set<std::string> unreadable;
    std::size_t total = 0;
    for (const FolderFile& file : files) {
        const KnownFile* before = unchanged(file.name);
        if (!before && !std::ifstream(folder / file.name).is_open())
            unreadable.insert(file.name);
        else if (!before || (!showTrusted && (before->content == "picture" || before->content == "video")))
            ++total;
        else if (before->content == "unreadable")
            unreadable.insert(file.name);
    }
    std::size_t done = 0;
    if (calls.progress)
        calls.progress(done, total);
    auto step = [&] {
        ++done;
        if (calls.progress)
            calls.progress(std::min(done, total), total);
        return !calls.goOn || calls.goOn();
    };

    std::map<std::string, MediumFacts> told;
    FolderOptions options;
    options.folder = folder;
    options.textNamesOnly = true;
    json manifest;
    std::vector<std::string> notes;
    try {
        const auto tell = [&](const fs::path& path) {
            const std::string name = path.filename().string();
            MediumFacts facts;
            if (const KnownFile* before = unchanged(name)) {
                facts.content = before->content == "picture" ? MediumContent::picture
                                : before->content == "video" ? MediumContent::video
                                                             : MediumContent::unknown;
                facts.videoSeconds = before->videoSeconds;
            } else {
                if (calls.goOn && !calls.goOn())
                    throw PackStopped{};
                facts = tellMedium(path.string());
                if (facts.content != MediumContent::picture && facts.content != MediumContent::video &&
                    !step())
                    throw PackStopped{};
            }
            told[name] = facts;
            return facts;
        };
        if (!folderManifest(options, folder, {}, manifest, notes, error, tell))
            return FolderShowResult::failed;
        for (const std::string& note : notes)
            std::fprintf(stderr, "vellumine: %s\n", note.c_str());
        if (manifest["slides"].empty()) {
            error = folder.string() + " holds no pictures or videos";
            return FolderShowResult::failed;
        }

        ManifestRules rules;
        rules.speaker = "vellumine";
        rules.kept = [&](const fs::path& path, Medium& medium, MediaType& type) {
            const KnownFile* before = showTrusted ? unchanged(path.filename().string()) : nullptr;
            if (!before || before->offset == 0 || before->length <= 0)
                return false;
            medium = {show, before->length, {}, before->offset};
            type = before->kind == slideKindVideo ? MediaType::avi : MediaType::jpeg;
            return true;
        };
        rules.embedded = [&](const fs::path& path) {
            folderShowConverted(path.filename().string());
            if (converted)
                converted->push_back(path.filename().string());
            return step();
        };
        ShowHeader header{};
        std::vector<SlideRecord> slides;
        std::vector<Medium> media;
        buildShow(manifest, folder, rules, header, slides, media);

        // From here on files are written; a closing signal must find the
        // handler that removes them.
        beforeWritingFolderShow();
        GuardedFile out;
        std::vector<std::uint64_t> offsets;
        if (!out.create(show.string() + ".", "", error) ||
            !writeShow(out.stream(), header, slides, media, error, &offsets) ||
            !out.publish(show.string(), ExistingEntry::replace, error)) {
            error = "cannot write " + show.string() + ": " + error;
            return FolderShowResult::failed;
        }

        // The slides' media stand in name order of the manifest; each file's
        // place goes into the index by its name.
        std::map<std::string, std::size_t> slideOf;
        for (std::size_t i = 0; i < manifest["slides"].size(); ++i)
            slideOf[fs::path(manifest["slides"][i]["media"].get<std::string>()).filename().string()] = i;
        json index = {{"folder", folder.string()}};
        const std::optional<FolderFile> stamp = showStamp(show);
        if (!stamp) {
            error = "cannot read back " + show.string();
            return FolderShowResult::failed;
        }
        index["show"] = {{"size", stamp->size}, {"mtime", stamp->mtime}};
        json list = json::array();
        for (const FolderFile& file : files) {
            const MediumFacts facts = told.count(file.name) ? told[file.name] : MediumFacts{};
            const bool picture = facts.content == MediumContent::picture;
            const bool video = facts.content == MediumContent::video;
            json entry = {{"name", file.name},
                          {"size", file.size},
                          {"mtime", file.mtime},
                          {"content", picture ? "picture"
                                      : video ? "video"
                                              : "other"}};
            if (unreadable.count(file.name))
                entry["content"] = "unreadable";
            // A file the converters refuse as it is (too large, a format this
            // target does not convert) is left out again without being told.
            else if (!facts.refusal.empty())
                entry["content"] = "other";
            if (video)
                entry["videoSeconds"] = facts.videoSeconds;
            if (const auto slide = slideOf.find(file.name); slide != slideOf.end()) {
                entry["offset"] = offsets[slide->second];
                entry["length"] = media[slide->second].size;
                entry["kind"] = slides[slide->second].kind;
            }
            list.push_back(std::move(entry));
        }
        index["files"] = std::move(list);
        std::string text;
        try {
            text = index.dump(1) + "\n";
        } catch (const json::type_error&) {
            error = "the path of " + folder.string() +
                    " is not valid UTF-8, which its index cannot hold; pack it "
                    "with vellumine-show instead";
            return FolderShowResult::failed;
        }
        if (!writeTextFile(dir / indexName, text, error)) {
            error = "cannot write the index of " + show.string() + ": " + error;
            return FolderShowResult::failed;
        }
        folderShowMade(slides.size());
    } catch (const PackStopped&) {
        return FolderShowResult::stopped;
    } catch (const PackError& packError) {
        error = folder.string() + ": " + packError.field + " " + packError.message;
        return FolderShowResult::failed;
    }
    return FolderShowResult::made;
}
