#include "Modules/TextRendering/Public/FreeTypeLibrary.h"
#include FT_MODULE_H
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace TextRendering
{
namespace
{
FT_Library s_Library = nullptr;
FT_Memory s_Memory = nullptr;
bool s_LibraryCreated = false;
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapReady = false;

void* FreeTypeAlloc(FT_Memory, long size) { return VX_MALLOC_ALIGNED(kMemFont, size_t(size), 16); }
void FreeTypeFree(FT_Memory, void* block) { VX_FREE(kMemFont, block); }
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block) { return VX_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16); }

const FT_MemoryRec_ kMemoryTemplate = {nullptr, &FreeTypeAlloc, &FreeTypeFree, &FreeTypeRealloc};
static_assert(sizeof(FT_MemoryRec_) == 32, "the memory record is 32 bytes");
} // namespace

FT_Library GetFreeTypeLibrary() { return s_Library; }

int InitFreeTypeLibrary()
{
    if (s_LibraryCreated)
        return 0;
    s_Memory = static_cast<FT_Memory>(VX_MALLOC_ALIGNED(kMemFont, sizeof(FT_MemoryRec_), 16));
    if (s_Memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return 7;
    }
    *s_Memory = kMemoryTemplate;
    const FT_Error error = FT_New_Library(s_Memory, &s_Library);
    if (error != 0)
    {
        VX_FREE(kMemFont, s_Memory);
        s_Memory = nullptr;
        s_Library = nullptr;
        return error;
    }
    FT_Add_Default_Modules(s_Library);
    s_LibraryCreated = true;
    return 0;
}

void DoneFreeTypeLibrary()
{
    if (!s_LibraryCreated)
        return;
    FT_Done_Library(s_Library);
    VX_FREE(kMemFont, s_Memory);
    s_Library = nullptr;
    s_Memory = nullptr;
    s_LibraryCreated = false;
}

FT_Bitmap& GetConversionBitmap()
{
    if (!s_ConversionBitmapReady)
    {
        FT_Bitmap_Init(&s_ConversionBitmap);
        s_ConversionBitmapReady = true;
    }
    return s_ConversionBitmap;
}

void ReleaseConversionBitmap()
{
    if (!s_ConversionBitmapReady)
        return;
    if (s_Library != nullptr)
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
    s_ConversionBitmapReady = false;
}
} // namespace TextRendering
