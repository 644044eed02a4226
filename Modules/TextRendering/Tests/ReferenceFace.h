#pragma once
// A test's own view of the installed DejaVuSans through FreeType, as glyph rendering sets it up,
// to work out expected metrics independently of the engine's font code.
#include <cmath>
#include <cstdint>
#include <ft2build.h>
#include FT_FREETYPE_H

constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class ReferenceFace
{
public:
    ReferenceFace()
    {
        FT_Init_FreeType(&m_Library);
        FT_New_Face(m_Library, kDejaVuSansPath, 0, &m_Face);
    }
    ~ReferenceFace()
    {
        FT_Done_Face(m_Face);
        FT_Done_FreeType(m_Library);
    }
    bool Loaded() const { return m_Face != nullptr; }
    // The advance glyph rendering hands out: unhinted, rounded to whole pixels.
    float Advance(uint32_t code, int32_t size)
    {
        FT_Set_Char_Size(m_Face, 0, size * 64, 72, 72);
        FT_Load_Char(m_Face, code, FT_LOAD_NO_HINTING);
        return std::floor(float(m_Face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
    }
    // Bitmap width and rows of a rendered glyph.
    void BitmapSize(uint32_t code, int32_t size, int32_t& width, int32_t& rows)
    {
        FT_Set_Char_Size(m_Face, 0, size * 64, 72, 72);
        FT_Load_Char(m_Face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
        width = int32_t(m_Face->glyph->bitmap.width);
        rows = int32_t(m_Face->glyph->bitmap.rows);
    }
    float Ascent(int32_t size)
    {
        FT_Set_Pixel_Sizes(m_Face, FT_UInt(size), 0);
        return float(m_Face->ascender) * float(m_Face->size->metrics.y_ppem) / float(m_Face->units_per_EM);
    }
    float LineSpacing(int32_t size)
    {
        FT_Set_Pixel_Sizes(m_Face, FT_UInt(size), 0);
        return float(m_Face->height) * float(m_Face->size->metrics.y_ppem) / float(m_Face->units_per_EM);
    }

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};
