// A caption's text as a coverage mask: shaped by HarfBuzz (kerning,
// ligatures, scripts that join), its glyphs drawn by FreeType from one font
// file, so that the same text at the same size gives the same pixels on every
// machine with that font, whatever the user's font configuration.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>

#include "platform/linux/plugins/convert/internal.h"

namespace {

// DejaVu Sans Bold, of fonts-dejavu-core: wide coverage of the Latin, Greek
// and Cyrillic scripts, and bold enough to read over a busy photo.
constexpr const char* captionFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Glyph {
    int x, y;  // the bitmap's top left in the line, from the pen's start and the line's top
    int width, rows;
    std::vector<std::uint8_t> coverage;
};

}  // namespace

bool renderCaptionText(const std::string& text, int pixelSize, TextMask& mask, std::string& error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        error = "the font library cannot start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, captionFont, 0, &face)) {
        FT_Done_FreeType(library);
        error = std::string("the captions' font ") + captionFont +
                " cannot be read (fonts-dejavu-core installs it)";
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

    // The line's box: the font's ascent and descent, widened for any glyph
    // that reaches past them or past the pen's way.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    std::vector<Glyph> glyphs;
    long pen = 0;  // 26.6 fixed point, as FreeType's and HarfBuzz's positions
    int left = 0, top = 0, right = 0, bottom = ascent + descent;
    for (unsigned i = 0; i < count; ++i) {
        if (!FT_Load_Glyph(face, infos[i].codepoint, FT_LOAD_DEFAULT) &&
            !FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            Glyph glyph;
            glyph.x = static_cast<int>((pen + positions[i].x_offset + 32) >> 6) + face->glyph->bitmap_left;
            glyph.y = ascent - static_cast<int>((positions[i].y_offset + 32) >> 6) - face->glyph->bitmap_top;
            glyph.width = static_cast<int>(bitmap.width);
            glyph.rows = static_cast<int>(bitmap.rows);
            glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
            for (int row = 0; row < glyph.rows; ++row) {
                const unsigned char* source = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
                std::copy(source, source + glyph.width,
                          glyph.coverage.begin() + static_cast<long>(row) * glyph.width);
            }
            if (glyph.width > 0 && glyph.rows > 0) {
                left = std::min(left, glyph.x);
                top = std::min(top, glyph.y);
                right = std::max(right, glyph.x + glyph.width);
                bottom = std::max(bottom, glyph.y + glyph.rows);
                glyphs.push_back(std::move(glyph));
            }
        }
        pen += positions[i].x_advance;
    }
    right = std::max(right, static_cast<int>((pen + 63) >> 6));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    mask.width = std::max(1, right - left);
    mask.height = std::max(1, bottom - top);
    mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    for (const Glyph& glyph : glyphs) {
        for (int row = 0; row < glyph.rows; ++row) {
            for (int column = 0; column < glyph.width; ++column) {
                std::uint8_t& target =
                    mask.coverage[static_cast<std::size_t>(glyph.y - top + row) * mask.width +
                                  (glyph.x - left + column)];
                target =
                    std::max(target, glyph.coverage[static_cast<std::size_t>(row) * glyph.width + column]);
            }
        }
    }
    return true;
}
