#pragma once
// The installed fonts of this host, over fontconfig and FreeType: families, the fonts of a
// family, a descriptor of one font, and the best font of a family for wanted traits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::fonts
{
// Symbolic traits: bit 0 italic, bit 1 bold.
enum : uint32_t
{
    kTraitItalic = 1,
    kTraitBold = 2,
};

struct FontDescriptor
{
    std::optional<std::string> name; // PostScript name
    std::optional<std::string> family;
    std::optional<std::string> style;
    std::optional<std::string> path; // the font file
    std::optional<uint32_t> traits;  // from the face's own style flags
};

// Family names in a stable (sorted) order.
std::vector<std::string> FamilyNames();
// Font names of one family, in a stable order (one per face).
std::vector<std::string> FontNamesForFamily(const std::string& family);
// The font with this PostScript name; nothing when none is installed.
std::optional<FontDescriptor> CreateDescriptorWithName(const std::string& name);
// The best font of exactly this family for the traits; nothing when the family is missing.
std::optional<FontDescriptor> MatchFamily(const std::string& family, uint32_t traits);

// Limits the catalog to the fonts of one folder (tests); empty restores the system's.
bool UseFontFolderOnly(const std::string& folder);
} // namespace host::fonts
