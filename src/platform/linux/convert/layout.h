// Where a photo of a folder's show stands on the screen it is made for: how
// far it is scaled and what of it is kept, so that the screen has room beside
// it to move it across (the player never enlarges a picture and reduces one
// larger than the screen, so a photo moves only where it leaves room).
#pragma once

#include <algorithm>
#include <cmath>

struct PictureLayout {
    double scale = 1;  // of the upright picture
    int scaledWidth = 0, scaledHeight = 0;
    // What is kept of the scaled picture, chosen by where its interest lies;
    // the scaled size when nothing is cut.
    int keptWidth = 0, keptHeight = 0;
};

// The picture fills the screen's height (enlarged at most maxUpscale times)
// and leaves the screen's width room (a share of it) beside it; a picture too
// wide for that loses its sides, at most a quarter of its width, or else is
// fitted to the width that leaves the room.
inline PictureLayout layOutPicture(int width, int height, int screenWidth, int screenHeight, double room,
                                   double maxUpscale) {
    PictureLayout layout;
    const int widest = std::max(1, static_cast<int>(std::floor(screenWidth * (1 - room))));
    auto scaled = [&](double scale) {
        layout.scale = scale;
        layout.scaledWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
        layout.scaledHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
        layout.keptWidth = layout.scaledWidth;
        layout.keptHeight = layout.scaledHeight;
    };
    scaled(std::min(static_cast<double>(screenHeight) / height, maxUpscale));
    if (layout.scaledWidth <= widest)
        return layout;
    if (widest >= 0.75 * layout.scaledWidth) {
        layout.keptWidth = widest;
        return layout;
    }
    scaled(static_cast<double>(widest) / width);
    layout.keptWidth = std::min(layout.keptWidth, widest);
    return layout;
}
