#include "PlatformDependent/iPhonePlayer/SystemFontsService.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/SystemFonts.h"

namespace
{
TextRendering::SystemFontRecord ToRecord(const SystemFontInfo& info)
{
    TextRendering::SystemFontRecord record;
    record.fontName = info.fontName;
    record.familyName = info.familyName;
    record.styleName = info.styleName;
    record.filePath = info.filePath;
    record.bold = info.bold;
    record.italic = info.italic;
    return record;
}

struct PlatformSystemFonts : TextRendering::ISystemFonts
{
    dynamic_array<TextRendering::SystemFontRecord> GetSystemFontRecords() override
    {
        dynamic_array<TextRendering::SystemFontRecord> records(kMemFont);
        for (const SystemFontInfo& info : EnumerateSystemFonts())
            records.push_back(ToRecord(info));
        return records;
    }
    TextRendering::SystemFontRecord FindSystemFontRecord(const core::string& familyName, bool bold, bool italic) override
    {
        return ToRecord(FindSystemFont(familyName, bold, italic));
    }
    const char* const* GetPlatformFallbackFontNames() override { return GetFontFallbackHint(); }
};
} // namespace

TextRendering::ISystemFonts& GetPlatformSystemFonts()
{
    static PlatformSystemFonts fonts;
    return fonts;
}
