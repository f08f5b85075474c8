// Slide media copied out of a show file and opened through the player's own
// decoder and video reader.
#include "slidemedia.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "picture/decoder.h"
#include "playback/video.h"

// Also cleans up after an open that failed halfway, since each part is released only if it was
// acquired. The body runs before the members are destroyed, so the video is closed while file_
// still exists.
SlideMedium::~SlideMedium() {
    if (videoSlot_ >= 0)
        closeVideo();
    if (record_) {
        if (record_->picturePalette)
            DeleteObject(record_->picturePalette);
        std::free(record_->pixels);
    }
}

bool SlideMedium::open(const std::string& showPath, const LayoutItem& item, std::int32_t kind,
                       std::string& error) {
    std::error_code noTemp;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(noTemp);
    if (noTemp) {
        error = "no temporary directory for " + item.fileName + ": " + noTemp.message();
        return false;
    }
    const std::string suffix = kind == slideKindVideo ? ".avi" : ".jpg";
    if (!file_.create((directory / "vellumine-show-").string(), suffix, error))
        return false;
    std::ifstream in(showPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(item.offset));
    std::vector<char> buffer(1 << 20);
    // Copies at most 1 MiB at a time, so memory use does not grow with the medium: 2.5 MiB take
    // two full chunks and one of half a MiB.
    for (auto left = static_cast<std::uint64_t>(item.size); left > 0;) {
        const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
        in.read(buffer.data(), chunk);
        // A show that could not be opened ends up here too, because its first read delivers 0
        // bytes.
        if (in.gcount() != chunk) {
            error = "cannot read " + item.fileName + " from " + showPath;
            return false;
        }
        std::fwrite(buffer.data(), 1, static_cast<std::size_t>(chunk), file_.stream());
        left -= static_cast<std::uint64_t>(chunk);
    }
    // The copy is closed before the decoder or the video reader opens it by path, so that no bytes
    // are still waiting in the stream's buffer.
    if (!file_.close(error))
        return false;

    record_ = std::make_unique<SlideRecord>();
    // Slot 0 counts as a real slot in the checks here, so "no video" has to be -1 rather than
    // zero.
    record_->videoSlot = -1;
    // The comparison leaves room for the terminating null that is copied along: an array of N
    // bytes takes a path of at most N - 1 characters.
    if (file_.path().size() >= sizeof record_->mediaPath) {
        error = "the temporary directory's path is too long for " + item.fileName;
        return false;
    }
    std::memcpy(record_->mediaPath, file_.path().c_str(), file_.path().size() + 1);
    if (kind == slideKindPicture) {
        if (!decodePicture(*record_)) {
            error = item.fileName + " of " + showPath + " is not a picture the player can decode";
            return false;
        }
        width_ = record_->pictureHeader.biWidth;
        height_ = record_->pictureHeader.biHeight;
        return true;
    }
    // The slot is kept in the member before the stream is opened, so the destructor closes the
    // video even if that second step fails.
    videoSlot_ = openVideo(record_->mediaPath);
    if (videoSlot_ < 0 || openVideoStream(videoSlot_) != 0) {
        error = item.fileName + " of " + showPath + " is not a video the player can open";
        return false;
    }
    width_ = videoFrameWidth(videoSlot_);
    height_ = videoFrameHeight(videoSlot_);
    return true;
}

void SlideMedium::draw(HDC dc, int x, int y, int width, int height) const {
    if (videoSlot_ >= 0) {
        drawVideoFrame(dc, x, y, width, height, 0.0f, videoSlot_);
        return;
    }
    if (!record_ || !record_->pixels)
        return;
    HBITMAP picture = CreateDIBitmap(dc, &record_->pictureHeader, CBM_INIT, record_->pixels,
                                     pictureInfo(*record_), DIB_RGB_COLORS);
    HDC pictureDc = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(pictureDc, picture);
    const int mode = SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, x, y, width, height, pictureDc, 0, 0, width_, height_, SRCCOPY);
    SetStretchBltMode(dc, mode);
    // GDI does not delete a bitmap that is still selected into a device context, so the previous
    // one goes back first.
    SelectObject(pictureDc, previous);
    DeleteDC(pictureDc);
    DeleteObject(picture);
}
