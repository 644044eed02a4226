#include "Host/Fonts/FontCatalog.h"
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <mutex>

namespace host::fonts
{
namespace
{
std::mutex gMutex;
FcConfig* gConfig = nullptr; // null: fontconfig's current configuration

FcConfig* Config()
{
    return gConfig ? gConfig : FcConfigGetCurrent();
}

std::optional<std::string> GetString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value));
}

// Every font of the catalog with the objects asked for (caller destroys).
FcFontSet* ListFonts(FcPattern* pattern)
{
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_STYLE, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(Config(), pattern, objects);
    FcObjectSetDestroy(objects);
    return set;
}

// Bold and italic as the face itself declares them.
std::optional<uint32_t> FaceTraits(const std::string& file, int index)
{
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return std::nullopt;
    std::optional<uint32_t> traits;
    FT_Face face;
    if (FT_New_Face(library, file.c_str(), index, &face) == 0)
    {
        traits = ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? kTraitItalic : 0u) | ((face->style_flags & FT_STYLE_FLAG_BOLD) ? kTraitBold : 0u);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return traits;
}

FontDescriptor Describe(FcPattern* font)
{
    FontDescriptor d;
    d.name = GetString(font, FC_POSTSCRIPT_NAME);
    d.family = GetString(font, FC_FAMILY);
    d.style = GetString(font, FC_STYLE);
    d.path = GetString(font, FC_FILE);
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    if (d.path)
        d.traits = FaceTraits(*d.path, index);
    return d;
}

bool Init()
{
    return FcInit() == FcTrue;
}
} // namespace

std::vector<std::string> FamilyNames()
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::string> names;
    if (!Init())
        return names;
    FcPattern* all = FcPatternCreate();
    if (FcFontSet* set = ListFonts(all))
    {
        for (int i = 0; i < set->nfont; ++i)
            if (auto family = GetString(set->fonts[i], FC_FAMILY))
                names.push_back(*family);
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(all);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> FontNamesForFamily(const std::string& family)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::string> names;
    if (!Init())
        return names;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, reinterpret_cast<const FcChar8*>(family.c_str()), nullptr);
    if (FcFontSet* set = ListFonts(pattern))
    {
        for (int i = 0; i < set->nfont; ++i)
            if (auto name = GetString(set->fonts[i], FC_POSTSCRIPT_NAME))
                names.push_back(*name);
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<FontDescriptor> CreateDescriptorWithName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!Init() || name.empty())
        return std::nullopt;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_POSTSCRIPT_NAME, FcTypeString, reinterpret_cast<const FcChar8*>(name.c_str()), nullptr);
    std::optional<FontDescriptor> result;
    if (FcFontSet* set = ListFonts(pattern))
    {
        if (set->nfont > 0)
            result = Describe(set->fonts[0]);
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return result;
}

std::optional<FontDescriptor> MatchFamily(const std::string& family, uint32_t traits)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!Init() || family.empty())
        return std::nullopt;
    // Fontconfig's matcher substitutes another family when this one is missing; listing
    // the family's own fonts and ranking them by the traits keeps the family mandatory.
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, reinterpret_cast<const FcChar8*>(family.c_str()), nullptr);
    std::optional<FontDescriptor> best;
    int bestScore = -1;
    if (FcFontSet* set = ListFonts(pattern))
    {
        for (int i = 0; i < set->nfont; ++i)
        {
            FontDescriptor d = Describe(set->fonts[i]);
            const uint32_t have = d.traits.value_or(0);
            const int score = ((have & kTraitBold) == (traits & kTraitBold) ? 2 : 0) + ((have & kTraitItalic) == (traits & kTraitItalic) ? 1 : 0);
            if (score > bestScore || (score == bestScore && d.name < best->name))
            {
                bestScore = score;
                best = std::move(d);
            }
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return best;
}

bool UseFontFolderOnly(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!Init())
        return false;
    if (gConfig)
    {
        FcConfigDestroy(gConfig);
        gConfig = nullptr;
    }
    if (folder.empty())
        return true;
    FcConfig* config = FcConfigCreate();
    if (!config || !FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str())))
    {
        if (config)
            FcConfigDestroy(config);
        return false;
    }
    gConfig = config;
    return true;
}
} // namespace host::fonts
