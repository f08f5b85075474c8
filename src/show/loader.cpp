// Loading a show: the header, the slide list and every embedded medium copied
// byte for byte into a temporary file of its own; and the clean-up.
//
// The file's sizes are compared with what the file really holds and never used
// to size an allocation: a payload that runs past the end is written as far as
// it goes and ends the reading, a record cut short ends the list, and a failed
// or skipped payload never shifts where the next item is read from.
#include "show/loader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "picture/decoder.h"

namespace {

constexpr std::int32_t copyChunkSize = 65535;
constexpr DWORD tempDirectoryBufferSize = 512;
constexpr std::size_t deleteBufferSize = 512;

// The open show file and its length in bytes, known from the start so that no
// announced size is believed beyond the file's end.
struct ShowStream {
    std::FILE* file;
    long length;
};

long fileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    long length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return length;
}

enum class ItemResult {
    next,       // the item lies whole in the file; the next item follows it
    endOfFile,  // the file ended inside the item: nothing after it can be read
    failed,     // a temporary file could not be made: the load fails
};

// Extracts the item of the announced size at the current position into a new
// temporary file named in pathField, or skips it when pathField is null. Only
// the bytes the file holds are copied; a negative size, 2 GiB or more as an
// unsigned number, runs past the end of any show this reader can open.
ItemResult takeItem(ShowStream& show, std::int32_t size, char* pathField, const char* extension) {
    long start = std::ftell(show.file);
    long available = start < 0 ? 0 : std::max(0L, show.length - start);
    bool cutShort = size < 0 || size > available;
    auto count = static_cast<std::int32_t>(cutShort ? std::min<long>(available, INT32_MAX) : size);

    if (pathField && count > 0) {
        if (!makeTempMediaFile(pathField, extension))
            return ItemResult::failed;
        copyPayload(pathField, show.file, count);
    }
    if (cutShort)
        return ItemResult::endOfFile;
    // Whatever the copy managed, the next item starts right after this one.
    std::clearerr(show.file);
    if (std::fseek(show.file, start + count, SEEK_SET) != 0)
        return ItemResult::endOfFile;
    return ItemResult::next;
}

void deleteMadeFile(char* pathField) {
    if (pathField[0] == '\0')
        return;
    deleteTempMediaFile(pathField);
    pathField[0] = '\0';
}

// The palette goes with its slide, so that a show loaded again and again (the
// settings dialog, tests, fuzzing) does not pile palettes up.
void freeSlide(SlideRecord* slide) {
    std::free(slide->pixels);
    if (slide->picturePalette)
        DeleteObject(slide->picturePalette);
    deleteMadeFile(slide->mediaPath);
    deleteMadeFile(slide->soundPath);
    delete slide;
}

enum class SlideResult { next, endOfFile, failed, outOfMemory };

// Reads one SlideRecord and its payloads and appends the slide to the list.
SlideResult readSlide(ShowStream& show, SlideRecord*& head, SlideRecord*& tail) {
    auto* slide = new (std::nothrow) SlideRecord{};
    if (!slide)
        return SlideResult::outOfMemory;
    std::uint8_t bytes[slideRecordSize];
    if (std::fread(bytes, 1, slideRecordSize, show.file) != slideRecordSize) {
        delete slide;
        return SlideResult::endOfFile;
    }
    parseSlideRecord(bytes, *slide);
    (head ? tail->next : head) = slide;
    tail = slide;

    ItemResult media = ItemResult::next;
    if (slide->mediaSize != 0) {
        if (slide->kind == slideKindPicture) {
            media = takeItem(show, slide->mediaSize, slide->mediaPath, ".jpg");
            if (media != ItemResult::failed && slide->mediaPath[0] != '\0')
                decodePicture(*slide);
        } else if (slide->kind == slideKindVideo) {
            media = takeItem(show, slide->mediaSize, slide->mediaPath, ".avi");
        } else {
            media = takeItem(show, slide->mediaSize, nullptr, nullptr);
        }
    }
    if (media == ItemResult::failed)
        return SlideResult::failed;
    if (media == ItemResult::endOfFile)
        return SlideResult::endOfFile;

    if (slide->soundSize != 0) {
        ItemResult sound = takeItem(show, slide->soundSize, slide->soundPath, ".wav");
        if (sound == ItemResult::failed)
            return SlideResult::failed;
        if (sound == ItemResult::endOfFile)
            return SlideResult::endOfFile;
    }
    return SlideResult::next;
}

}  // namespace

SlideRecord* loadShow(const char* path, ShowHeader& header) {
    std::FILE* file = std::fopen(path, "rb");
    long length = file ? fileLength(file) : -1;
    if (length < 0) {
        if (file)
            std::fclose(file);
        MessageBoxA(nullptr, "Unable to open file for reading.", "Error", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    ShowStream show{file, length};

    std::uint8_t headerBytes[showHeaderSize] = {};
    bool headerWhole = std::fread(headerBytes, 1, showHeaderSize, file) == showHeaderSize;
    parseShowHeader(headerBytes, header);
    if (!headerWhole) {
        std::fclose(file);
        return nullptr;
    }

    struct HeaderItem {
        std::int32_t size;
        char* pathField;
        const char* extension;
    };
    const HeaderItem headerItems[] = {
        {header.logoSize, header.logoPath, ".jpg"},
        {header.backgroundSoundSize, header.backgroundSoundPath, ".wav"},
        {header.musicSize, header.musicPath, ".mid"},
    };
    ItemResult headerMedia = ItemResult::next;
    for (const HeaderItem& item : headerItems) {
        if (item.size == 0)
            continue;
        headerMedia = takeItem(show, item.size, item.pathField, item.extension);
        if (headerMedia != ItemResult::next)
            break;
    }
    if (headerMedia == ItemResult::failed) {
        std::fclose(file);
        unloadShow(nullptr, header);
        return nullptr;
    }

    SlideRecord* head = nullptr;
    SlideRecord* tail = nullptr;
    SlideResult slideResult = SlideResult::next;
    if (headerMedia == ItemResult::next) {
        for (std::int32_t i = 0; i < header.slideCount && slideResult == SlideResult::next; ++i) {
            slideResult = readSlide(show, head, tail);
        }
    }
    std::fclose(file);

    if (slideResult == SlideResult::failed || slideResult == SlideResult::outOfMemory) {
        // Free first, so that the message has memory to show itself in.
        unloadShow(head, header);
        if (slideResult == SlideResult::outOfMemory) {
            MessageBoxA(nullptr, "Unable to allocate memory to load file.", "error", MB_OK);
        }
        return nullptr;
    }
    return head;
}

std::int32_t copyPayload(const char* targetPath, std::FILE* showFile, std::int32_t size) {
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(copyChunkSize));
    if (!buffer)
        return 0;
    std::FILE* target = std::fopen(targetPath, "wb");
    if (!target) {
        std::free(buffer);
        return 0;
    }
    // Chunks go straight to the file, so that a failed write sets the error
    // indicator at the write that failed rather than at the close.
    std::setvbuf(target, nullptr, _IONBF, 0);

    std::int32_t result = size;
    for (std::int32_t remaining = size; remaining > 0;) {
        auto chunk = static_cast<std::size_t>(std::min(remaining, copyChunkSize));
        std::size_t got = std::fread(buffer, 1, chunk, showFile);
        if (std::ferror(showFile)) {
            MessageBoxA(nullptr, "Unable to read from file. Sharing problem?", "Error",
                        MB_OK | MB_ICONEXCLAMATION);
            result = 0;
            break;
        }
        std::fwrite(buffer, 1, got, target);
        if (std::ferror(target)) {
            MessageBoxA(nullptr, "Unable to write to file. Disk Full?", "Error", MB_OK | MB_ICONEXCLAMATION);
            result = 0;
            break;
        }
        if (got < chunk) {
            // The show file ended early: the payload is written as far as it goes.
            result = 0;
            break;
        }
        remaining -= static_cast<std::int32_t>(chunk);
    }
    std::free(buffer);
    std::fclose(target);
    return result;
}

int makeTempMediaFile(char* pathField, const char* extension) {
    pathField[0] = '\0';
    char directory[tempDirectoryBufferSize];
    DWORD length = GetTempPathA(tempDirectoryBufferSize, directory);
    if (length == 0 || length >= tempDirectoryBufferSize)
        std::strcpy(directory, ".");

    // The service may write up to MAX_PATH characters, more than the field holds.
    char placeholder[MAX_PATH];
    if (GetTempFileNameA(directory, "JUC", 0, placeholder) == 0)
        return 0;
    if (std::strlen(placeholder) + std::strlen(extension) >= showTextSize) {
        DeleteFileA(placeholder);
        return 0;
    }

    // Created exclusively: never through a file or link that is already there.
    char mediaPath[showTextSize];
    std::strcpy(mediaPath, placeholder);
    std::strcat(mediaPath, extension);
    HANDLE media =
        CreateFileA(mediaPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (media == INVALID_HANDLE_VALUE) {
        DeleteFileA(placeholder);
        return 0;
    }
    CloseHandle(media);
    std::strcpy(pathField, mediaPath);
    return 1;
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
