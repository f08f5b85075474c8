// Draws a line of words on black, for the player's folder shows on both
// targets.
#include "wordsonblack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmapfont.h"

// The words are drawn once at the font's own size into a 32-bit buffer, and GDI then enlarges that
// buffer into the centre of the window.
void drawWordsOnBlack(HWND window, const char* text, bool wholeWindow) {
    RECT client{};
    GetClientRect(window, &client);
    const int length = static_cast<int>(std::strlen(text));
    const int width = length * glyphWidth;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * glyphHeight, 0);
    drawText(pixels.data(), width, width, glyphHeight, 0, 0, text, 0xD0D0D0, width);
    const int scale = std::max(1, std::min(static_cast<int>(client.right) / (width + 16),
                                           static_cast<int>(client.bottom) / 240));
    const int top = (client.bottom - glyphHeight * scale) / 2;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height tells GDI that the buffer's first row is the top one.
    info.bmiHeader.biHeight = -glyphHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    const RECT line{0, top, client.right, top + glyphHeight * scale};
    FillRect(dc, wholeWindow ? &client : &line, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    StretchDIBits(dc, (client.right - width * scale) / 2, top, width * scale, glyphHeight * scale, 0, 0, width,
                  glyphHeight, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
}
