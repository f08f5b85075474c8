// The tools' drawing on the system's own GDI (host/toolpictures.h, as the
// Linux tool has it): the canvas is a 32-bit DIB section, whose pixels are
// the bitmap's own memory, and the PNG is written with libpng.
#include <windows.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/linux/host/toolpictures.h"

namespace {

HHOOK boxHook = nullptr;

// A message box is a dialog whose text is the static control 0xFFFF: once it
// is about to be activated, its words go to standard error and it is ended
// with the answer of a box no one is there to answer.
LRESULT CALLBACK watchBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        char className[16] = "";
        GetClassNameA(window, className, sizeof className);
        if (!lstrcmpA(className, "#32770")) {
            char caption[256] = "", text[2048] = "";
            GetWindowTextA(window, caption, sizeof caption);
            GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
            std::fprintf(stderr, "%s: %s\n", caption, text);
            std::fflush(stderr);
            const bool yesNo = GetDlgItem(window, IDNO) != nullptr;
            const bool okCancel = !yesNo && GetDlgItem(window, IDCANCEL) != nullptr;
            EndDialog(window, yesNo ? IDNO : okCancel ? IDCANCEL : IDOK);
        }
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

}  // namespace

void messageBoxesToStandardError() {
    if (!boxHook)
        boxHook = SetWindowsHookExA(WH_CBT, watchBoxes, nullptr, GetCurrentThreadId());
}

PixelCanvas::PixelCanvas(int width, int height) : width_(width) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (!bitmap_)
        bits_ = nullptr;
    previous_ = SelectObject(dc_, bitmap_);
}

PixelCanvas::~PixelCanvas() {
    SelectObject(dc_, previous_);
    if (bitmap_)
        DeleteObject(bitmap_);
    DeleteDC(dc_);
}

const std::uint32_t* PixelCanvas::pixels() const {
    GdiFlush();  // what GDI has queued lands in the bitmap first
    return static_cast<const std::uint32_t*>(bits_);
}

int PixelCanvas::stride() const {
    return width_;
}

bool writePngPicture(const std::string& path, const std::uint32_t* pixels, int width, int height,
                     int stride) {
    if (!pixels || width <= 0 || height <= 0)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    volatile bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* source = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(source[x] >> 16);
                row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(source[x] >> 8);
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(source[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(file) == 0 && written;
}
