#pragma once
// The one FreeType library of the process, over engine memory (label Font, aligned 16), and the
// shared 8-bit conversion bitmap of glyph rendering.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

namespace TextRendering
{
// Null until InitializeFontSystem has made it (or when making it failed).
FT_Library GetFreeTypeLibrary();
// 0 on success; a FreeType error code otherwise (7 when the memory record cannot be allocated).
int InitFreeTypeLibrary();
void DoneFreeTypeLibrary();
// The conversion bitmap, initialised on first use.
FT_Bitmap& GetConversionBitmap();
void ReleaseConversionBitmap();
} // namespace TextRendering
