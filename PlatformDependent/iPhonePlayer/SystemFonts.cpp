#include "PlatformDependent/iPhonePlayer/SystemFonts.h"

core::string CopyFontDescriptorString(const std::optional<std::string>& attribute)
{
    return attribute ? core::string(attribute->data(), attribute->size(), kMemString) : core::string(kMemString);
}

SystemFontInfo DescribeFontDescriptor(const host::fonts::FontDescriptor& descriptor)
{
    SystemFontInfo info;
    // Paths that do not fit the platform's 256-byte file-system form are left empty.
    if (descriptor.path && descriptor.path->size() < 256)
        info.filePath = CopyFontDescriptorString(descriptor.path);
    info.familyName = CopyFontDescriptorString(descriptor.family);
    info.fontName = CopyFontDescriptorString(descriptor.name);
    info.styleName = CopyFontDescriptorString(descriptor.style);
    if (descriptor.traits)
    {
        info.italic = (*descriptor.traits & host::fonts::kTraitItalic) != 0;
        info.bold = (*descriptor.traits & host::fonts::kTraitBold) != 0;
    }
    return info;
}

dynamic_array<SystemFontInfo> EnumerateSystemFonts()
{
    dynamic_array<SystemFontInfo> fonts(kMemDynamicArray);
    for (const std::string& family : host::fonts::FamilyNames())
        for (const std::string& name : host::fonts::FontNamesForFamily(family))
            if (auto descriptor = host::fonts::CreateDescriptorWithName(name))
                fonts.push_back(DescribeFontDescriptor(*descriptor));
    return fonts;
}

SystemFontInfo FindSystemFont(const core::string& familyName, bool bold, bool italic)
{
    const uint32_t traits = (italic ? host::fonts::kTraitItalic : 0u) | (bold ? host::fonts::kTraitBold : 0u);
    if (auto match = host::fonts::MatchFamily(std::string(familyName.c_str(), familyName.size()), traits))
        return DescribeFontDescriptor(*match);
    return SystemFontInfo();
}
