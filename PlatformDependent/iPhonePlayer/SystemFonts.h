#pragma once
// Installed fonts for the dynamic fonts' fallback: the list of all of them and the best
// match for a family with bold and italic wishes.
#include "Host/Fonts/FontCatalog.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct SystemFontInfo
{
    core::string fontName{kMemString};
    core::string familyName{kMemString};
    core::string styleName{kMemString};
    core::string filePath{kMemString};
    bool bold = false;
    bool italic = false;
};

dynamic_array<SystemFontInfo> EnumerateSystemFonts();
// An empty record when the family is not installed.
SystemFontInfo FindSystemFont(const core::string& familyName, bool bold, bool italic);
SystemFontInfo DescribeFontDescriptor(const host::fonts::FontDescriptor& descriptor);
core::string CopyFontDescriptorString(const std::optional<std::string>& attribute);
