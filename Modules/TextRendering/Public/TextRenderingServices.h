#pragma once
// What the text module needs from layers above it: the platform's installed fonts and fallback
// names and the managed notification after a font texture is rebuilt.
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

namespace TextRendering
{
class Font;

// One installed font as the platform describes it; the path is empty when it gives none.
struct SystemFontRecord
{
    core::string fontName{kMemFont};
    core::string familyName{kMemFont};
    core::string styleName{kMemFont};
    core::string filePath{kMemFont};
    bool bold = false;
    bool italic = false;
};

class ISystemFonts
{
public:
    virtual ~ISystemFonts() = default;
    virtual dynamic_array<SystemFontRecord> GetSystemFontRecords() = 0;
    // An empty record when nothing matches.
    virtual SystemFontRecord FindSystemFontRecord(const core::string& familyName, bool bold, bool italic) = 0;
    // Null-terminated.
    virtual const char* const* GetPlatformFallbackFontNames() = 0;
};
extern Slot<ISystemFonts> gSystemFonts;

// Calls the managed "InvokeTextureRebuilt_Internal" of "Font" with the font's managed object.
typedef void FontTextureRebuiltFunction(Font& font);
extern Slot<FontTextureRebuiltFunction> gFontTextureRebuilt;

// The engine's fallback names, then the platform's, then "LastResort"; filled on first use.
const dynamic_array<core::string>& GetFallbackFontNames();
void DestroyFallbackFontNames();
} // namespace TextRendering
