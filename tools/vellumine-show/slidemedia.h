// A medium of a show file taken as the player takes it: copied out to a file
// of its own, a picture decoded by the player's decoder, a video opened by its
// AVI reader. For the commands that look at what a show will look like.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/host/toolfiles.h"
#include "platform/winapi.h"
#include "showlayout.h"

class SlideMedium {
  public:
    SlideMedium() = default;
    // Frees the picture, closes the video and removes the file.
    ~SlideMedium();
    SlideMedium(const SlideMedium&) = delete;
    SlideMedium& operator=(const SlideMedium&) = delete;

    // Opens the item of the show at showPath as a medium of the kind given
    // (slideKindPicture or slideKindVideo); the file goes into the temporary
    // directory. At most one video is open at a time. False with error set,
    // naming the show and the item.
    bool open(const std::string& showPath, const LayoutItem& item, std::int32_t kind, std::string& error);

    // The picture's or the video frame's size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    // Draws the picture, or the video's first frame, into the rectangle of
    // dc, reduced with halftone stretching.
    void draw(HDC dc, int x, int y, int width, int height) const;

  private:
    GuardedFile file_;
    std::unique_ptr<SlideRecord> record_;
    int videoSlot_ = -1;
    int width_ = 0;
    int height_ = 0;
};
