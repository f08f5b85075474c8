// Loading a show: the header, the slide list and every embedded medium copied
// byte for byte into a temporary file of its own, in file order, the pictures
// checked; and the clean-up.
//
// The walk (show/showwalk.h) says where each item stands; its sizes are never
// used to size an allocation. A payload that runs past the end is written as
// far as it goes and ends the reading, a record cut short ends the list, and a
// failed or skipped payload never shifts where the next item is read from.
#include "show/loader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "picture/decoder.h"
#include "show/payloadcopy.h"
#include "show/showpictures.h"
#include "show/showwalk.h"

LoadLimits loadLimits;
LoadProblem lastLoadProblem = LoadProblem::none;

namespace {

constexpr DWORD tempDirectoryBufferSize = 512;
constexpr std::size_t deleteBufferSize = 512;
// Names asked for when the media file's name beside a new placeholder is
// taken already (the dialog's logo files of earlier runs are such names).
constexpr int tempNameAttempts = 16;
// When the machine does not say how much memory it has.
constexpr std::uint64_t fallbackMemoryBudget = std::uint64_t{1} << 30;

// copyPayload without its messages, which the loader says in their turn.
CopyOutcome copyQuietly(const char* targetPath, HANDLE created, std::FILE* showFile, std::int32_t size) {
    HANDLE target = reopenMadeFile(targetPath, created);
    if (target == INVALID_HANDLE_VALUE)
        return CopyOutcome::notWritten;
    const CopyOutcome outcome = copyPayloadBytes(target, showFile, size);
    CloseHandle(target);
    return outcome;
}

void deleteMadeFile(char* pathField) {
    if (pathField[0] == '\0')
        return;
    deleteTempMediaFile(pathField);
    pathField[0] = '\0';
}

// The palette goes with its slide, so that a show loaded again and again (the
// settings dialog, tests, fuzzing) does not pile palettes up. Pixel rows go
// with the slide that owns them.
void freeSlide(SlideRecord* slide) {
    if (!slide->sharedPicture)
        std::free(slide->pixels);
    if (slide->picturePalette)
        DeleteObject(slide->picturePalette);
    deleteMadeFile(slide->mediaPath);
    deleteMadeFile(slide->soundPath);
    delete slide;
}

// Where a payload's temporary file goes: its path field and extension.
struct Destination {
    char* pathField;
    const char* extension;
};

Destination destinationOf(const WalkedPayload& payload, ShowHeader& header) {
    switch (payload.kind) {
        case PayloadKind::logo:
            return {header.logoPath, ".jpg"};
        case PayloadKind::backgroundSound:
            return {header.backgroundSoundPath, ".wav"};
        case PayloadKind::music:
            return {header.musicPath, ".mid"};
        case PayloadKind::media:
            return {payload.slide->mediaPath, payload.slide->kind == slideKindPicture ? ".jpg" : ".avi"};
        case PayloadKind::sound:
            break;
    }
    return {payload.slide->soundPath, ".wav"};
}

// The loader's side of the walk: each payload into a temporary file, each
// whole record onto the list, each picture to the decoders.
class LoadVisitor final : public ShowVisitor {
  public:
    LoadVisitor(std::FILE* file, ShowHeader& header, ShowPictures& pictures)
        : file_(file), header_(header), pictures_(pictures) {}

    bool payload(const WalkedPayload& payload) override {
        if (stopRequested())
            return false;
        if (!payload.readBySaver || payload.available == 0)
            return true;
        const Destination destination = destinationOf(payload, header_);
        char* pathField = destination.pathField;
        HANDLE created = INVALID_HANDLE_VALUE;
        if (!makeTempMediaFile(pathField, destination.extension, created, Placeholder::kept)) {
            problem = LoadProblem::noTemporaryFile;
            return false;
        }
        const CopyOutcome outcome = copyQuietly(pathField, created, file_, payload.available);
        CloseHandle(created);
        if (outcome == CopyOutcome::stopped) {
            problem = LoadProblem::stopped;
            return false;
        }
        if (payload.kind == PayloadKind::media && payload.slide->kind == slideKindPicture) {
            // The picture's failed copy is said when the picture is settled.
            pictures_.add(*payload.slide, outcome, payload.whole);
            return true;
        }
        if (outcome == CopyOutcome::readFailed || outcome == CopyOutcome::writeFailed) {
            // What the pictures before it have to say comes first.
            pictures_.settleAll();
            sayCopyFailure(outcome);
        }
        return true;
    }

    SlideRecord* newSlide() override {
        if (stopRequested())
            return nullptr;
        auto* slide = new (std::nothrow) SlideRecord{};
        if (!slide)
            problem = LoadProblem::outOfMemory;
        return slide;
    }

    void slideRead(SlideRecord* slide, long, bool whole) override {
        if (!whole) {
            delete slide;
            return;
        }
        (head ? tail->next : head) = slide;
        tail = slide;
    }

    SlideRecord* head = nullptr;
    SlideRecord* tail = nullptr;
    LoadProblem problem = LoadProblem::none;  // why the walk was ended

  private:
    bool stopRequested() {
        if (!loadStopRequested.load(std::memory_order_relaxed))
            return false;
        problem = LoadProblem::stopped;
        return true;
    }

    std::FILE* file_;
    ShowHeader& header_;
    ShowPictures& pictures_;
};

LoadProblem problemOfWalk(WalkEnd end, const ShowHeader& header) {
    switch (end) {
        case WalkEnd::emptyFile:
            return LoadProblem::emptyFile;
        case WalkEnd::cutHeader:
            return LoadProblem::cutHeader;
        case WalkEnd::unreadable:
            return LoadProblem::unreadable;
        default:
            return header.slideCount <= 0 ? LoadProblem::noSlides : LoadProblem::cutBeforeSlides;
    }
}

}  // namespace

std::uint64_t showMemoryBudget() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return fallbackMemoryBudget;
    return std::min<std::uint64_t>(status.ullTotalPhys / 2, status.ullAvailVirtual / 2);
}

const char* loadProblemText(LoadProblem problem) {
    switch (problem) {
        case LoadProblem::none:
            return "";
        case LoadProblem::cannotOpen:
            return "cannot be opened for reading";
        case LoadProblem::unreadable:
            return "cannot be read (is it a directory?)";
        case LoadProblem::emptyFile:
            return "is empty";
        case LoadProblem::cutHeader:
            return "is shorter than a show header";
        case LoadProblem::noSlides:
            return "has no slides";
        case LoadProblem::cutBeforeSlides:
            return "ends before its first slide";
        case LoadProblem::noTemporaryFile:
            return "needs temporary files, and none can be made in the temporary directory";
        case LoadProblem::outOfMemory:
            return "needs more memory than there is";
        case LoadProblem::stopped:
            return "was not loaded: the program is ending";
    }
    return "";
}

SlideRecord* loadShow(const char* path, ShowHeader& header) {
    std::FILE* file = std::fopen(path, "rb");
    long length = file ? showFileLength(file) : -1;
    if (length < 0) {
        if (file)
            std::fclose(file);
        lastLoadProblem = LoadProblem::cannotOpen;
        // The box names no file; the path is said first, so that it stands
        // beside the box while the box waits for its OK.
        reportNothingToPlay(path, loadProblemText(lastLoadProblem));
        MessageBoxA(nullptr, "Unable to open file for reading.", "Error", MB_OK | MB_ICONERROR);
        return nullptr;
    }

    const unsigned workers = loadLimits.workers ? loadLimits.workers : std::thread::hardware_concurrency();
    ShowPictures pictures(workers, loadLimits.pixelBudget ? loadLimits.pixelBudget : showMemoryBudget());
    LoadVisitor visitor(file, header, pictures);
    const WalkEnd end = walkShow(file, length, header, visitor);
    std::fclose(file);
    pictures.settleAll();
    // A stop that came after the last item still stopped the decodes.
    if (loadStopRequested.load())
        visitor.problem = LoadProblem::stopped;

    if (visitor.problem != LoadProblem::none) {
        // Free first, so that the message has memory to show itself in.
        unloadShow(visitor.head, header);
        if (visitor.problem == LoadProblem::outOfMemory)
            MessageBoxA(nullptr, "Unable to allocate memory to load file.", "error", MB_OK);
        lastLoadProblem = visitor.problem;
        return nullptr;
    }
    lastLoadProblem = visitor.head ? LoadProblem::none : problemOfWalk(end, header);
    return visitor.head;
}

std::int32_t copyPayload(const char* targetPath, HANDLE created, std::FILE* showFile, std::int32_t size) {
    const CopyOutcome outcome = copyQuietly(targetPath, created, showFile, size);
    sayCopyFailure(outcome);
    return outcome == CopyOutcome::copied ? size : 0;
}

int makeTempMediaFile(char* pathField, const char* extension, HANDLE& created, Placeholder placeholder,
                      DWORD directoryBufferSize) {
    pathField[0] = '\0';
    created = INVALID_HANDLE_VALUE;
    char directory[tempDirectoryBufferSize];
    directoryBufferSize = std::min(directoryBufferSize, tempDirectoryBufferSize);
    DWORD length = GetTempPathA(directoryBufferSize, directory);
    if (length == 0 || length >= directoryBufferSize)
        std::strcpy(directory, ".");

    // Placeholders whose media name was taken stay until a name is found, so
    // that the service cannot offer the same number again.
    char taken[tempNameAttempts][MAX_PATH];
    int takenCount = 0;
    auto giveBackTaken = [&] {
        for (int i = 0; i < takenCount; ++i)
            DeleteFileA(taken[i]);
    };
    for (int attempt = 0; attempt < tempNameAttempts; ++attempt) {
        // The service may write up to MAX_PATH characters, more than the field holds.
        char* name = taken[takenCount];
        if (GetTempFileNameA(directory, "JUC", 0, name) == 0)
            break;
        if (std::strlen(name) + std::strlen(extension) >= showTextSize) {
            DeleteFileA(name);
            break;
        }
        // Created exclusively: never through a file or link that is already there.
        char mediaPath[showTextSize];
        std::strcpy(mediaPath, name);
        std::strcat(mediaPath, extension);
        // Both handles may read, so that each can tell which file it has.
        HANDLE media =
            CreateFileA(mediaPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (media != INVALID_HANDLE_VALUE) {
            giveBackTaken();
            if (placeholder == Placeholder::removed)
                DeleteFileA(name);
            std::strcpy(pathField, mediaPath);
            created = media;
            return 1;
        }
        ++takenCount;
    }
    giveBackTaken();
    return 0;
}

int deleteTempMediaFile(const char* path) {
    char placeholder[deleteBufferSize];
    std::snprintf(placeholder, sizeof placeholder, "%s", path);
    DeleteFileA(path);
    if (char* extension = std::strrchr(placeholder, '.')) {
        *extension = '\0';
        DeleteFileA(placeholder);
    }
    return 1;
}

void unloadShow(SlideRecord* firstSlide, ShowHeader& header) {
    // A sound can still be playing from one of the files deleted below; it
    // stops first, so that no sound plays from a deleted file.
    PlaySoundA(nullptr, nullptr, 0);
    for (SlideRecord* slide = firstSlide; slide;) {
        SlideRecord* next = slide->next;
        freeSlide(slide);
        slide = next;
    }
    deleteMadeFile(header.logoPath);
    deleteMadeFile(header.backgroundSoundPath);
    deleteMadeFile(header.musicPath);
}
