// Faces of dynamic fonts: the embedded face, fallback fonts' faces, system fonts through the
// process registry, and the rendering of one glyph into an 8-bit bitmap.
#include <algorithm>
#include <cmath>
#include <set>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FreeTypeLibrary.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/IntegerConversion.h"

namespace TextRendering
{
namespace
{
struct SystemFontEntry
{
    core::string path{kMemFont};
    int32_t faceIndex = -1;
};

struct SystemFontRegistry
{
    std::map<FontRef, SystemFontEntry> entries;
    std::set<core::string> scannedFiles;
};
SystemFontRegistry* s_Registry = nullptr;

uint32_t StyleOfFaceFlags(long styleFlags) { return ((styleFlags & FT_STYLE_FLAG_BOLD) ? 1u : 0u) | ((styleFlags & FT_STYLE_FLAG_ITALIC) ? 2u : 0u); }
uint32_t StyleOf(bool bold, bool italic) { return (bold ? 1u : 0u) | (italic ? 2u : 0u); }
FontRef MakeRef(const core::string& name, uint32_t style)
{
    FontRef r;
    r.name = name;
    r.style = style;
    return r;
}

struct FaceInfo
{
    core::string familyName{kMemFont};
    core::string styleName{kMemFont};
    long styleFlags = 0;
    long faceFlags = 0;
    long faceCount = 0;
};

bool ReadFaceInfo(const core::string& path, int32_t faceNumber, FaceInfo& info)
{
    FT_Face face = nullptr;
    if (GetFreeTypeLibrary() == nullptr || FT_New_Face(GetFreeTypeLibrary(), path.c_str(), faceNumber, &face) != 0)
        return false;
    info.faceCount = face->num_faces;
    if (face->family_name != nullptr)
        info.familyName = core::string(face->family_name);
    info.styleName = core::string(face->style_name != nullptr ? face->style_name : "");
    info.styleFlags = face->style_flags;
    info.faceFlags = face->face_flags;
    FT_Done_Face(face);
    return true;
}
} // namespace

void BuildSystemFontRegistry();
void RegisterSystemFontFace(const FontRef& r, const core::string& path, int32_t faceIndex);

void DestroySystemFontRegistry()
{
    delete s_Registry;
    s_Registry = nullptr;
}

void RegisterSystemFontFace(const FontRef& r, const core::string& path, int32_t faceIndex)
{
    auto it = s_Registry->entries.find(r);
    if (it == s_Registry->entries.end())
    {
        s_Registry->entries[r] = SystemFontEntry{path, faceIndex};
        return;
    }
    const int32_t a = it->second.faceIndex;
    if (a != faceIndex ? a == -1 : (a == -1 && it->second.path == path))
        it->second = SystemFontEntry{path, faceIndex};
}

void BuildSystemFontRegistry()
{
    s_Registry = new SystemFontRegistry;
    if (ISystemFonts* fonts = gSystemFonts.Get())
        for (const SystemFontRecord& record : fonts->GetSystemFontRecords())
            if (!record.familyName.empty())
                RegisterSystemFontFace(MakeRef(record.familyName, StyleOf(record.bold, record.italic)), record.filePath, -1);
}

void RegisterFontFileFaces(const core::string& path)
{
    long count = 1;
    for (long i = 0; i < count; ++i)
    {
        FaceInfo info;
        if (!ReadFaceInfo(path, int32_t(i), info))
            continue;
        count = info.faceCount;
        if (info.faceFlags & FT_FACE_FLAG_SCALABLE)
            RegisterSystemFontFace(MakeRef(info.familyName, StyleOfFaceFlags(info.styleFlags)), path, int32_t(i));
    }
}

SystemFontEntry& MarkSystemFontMissing(const FontRef& r)
{
    SystemFontEntry& entry = s_Registry->entries[r];
    entry = SystemFontEntry{core::string(), 0};
    return entry;
}

SystemFontEntry& ResolveSystemFontMatch(const FontRef& r, const SystemFontRecord& record)
{
    const FontRef m = MakeRef(record.familyName, StyleOf(record.bold, record.italic));
    auto it = s_Registry->entries.find(m);
    if (it != s_Registry->entries.end() && it->second.faceIndex != -1)
    {
        const SystemFontEntry copy = it->second;
        SystemFontEntry& entry = s_Registry->entries[r];
        entry = copy;
        return entry;
    }
    s_Registry->entries[m] = SystemFontEntry{core::string(), 0};
    return MarkSystemFontMissing(r);
}

FT_Face LoadSystemFace(FaceMap& faces, const FontRef& r)
{
    if (s_Registry == nullptr)
        BuildSystemFontRegistry();
    auto it = s_Registry->entries.find(r);
    SystemFontEntry* entry = it != s_Registry->entries.end() ? &it->second : nullptr;
    if (entry == nullptr || entry->faceIndex == -1)
    {
        ISystemFonts* fonts = gSystemFonts.Get();
        const SystemFontRecord record = fonts != nullptr ? fonts->FindSystemFontRecord(r.name, (r.style & 1) != 0, (r.style & 2) != 0) : SystemFontRecord();
        const bool sameFamily = r.name == record.familyName;
        if (record.filePath.empty())
            entry = &MarkSystemFontMissing(r);
        else if (s_Registry->scannedFiles.count(record.filePath) == 0)
        {
            RegisterFontFileFaces(record.filePath);
            s_Registry->scannedFiles.insert(record.filePath);
            if (!sameFamily)
            {
                auto found = s_Registry->entries.find(r);
                entry = found != s_Registry->entries.end() && found->second.faceIndex != -1 ? &found->second : &MarkSystemFontMissing(r);
            }
            else
                entry = &ResolveSystemFontMatch(r, record);
        }
        else
            entry = sameFamily ? &ResolveSystemFontMatch(r, record) : &MarkSystemFontMissing(r);
    }
    if (entry->path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (GetFreeTypeLibrary() == nullptr || FT_New_Face(GetFreeTypeLibrary(), entry->path.c_str(), entry->faceIndex, &face) != 0)
        face = nullptr;
    faces[r] = face;
    return face;
}

namespace
{
FT_Face FindFace(FaceMap& faces, const FontRefKey& r, const dynamic_array<PPtr<Font>>& fallbacks)
{
    auto it = faces.find(r);
    if (it != faces.end())
        return it->second;
    for (const PPtr<Font>& fallback : fallbacks)
        if (Font* font = fallback.Get())
            if (font->GetImpl() != nullptr)
            {
                FaceMap& theirs = font->GetImpl()->GetFaceMap();
                auto found = theirs.find(r);
                if (found != theirs.end())
                    return found->second;
            }
    return LoadSystemFace(faces, MakeRef(r.name, r.style));
}

FT_Face FindFaceWithGlyph(FaceMap& faces, const FontRefKey& r, const dynamic_array<PPtr<Font>>& fallbacks, uint32_t code, uint32_t& glyph)
{
    FT_Face face = FindFace(faces, r, fallbacks);
    if (face != nullptr && (glyph = FT_Get_Char_Index(face, code)) != 0)
        return face;
    if (r.style != 0)
        return FindFaceWithGlyph(faces, FontRefKey{r.name, 0}, fallbacks, code, glyph);
    return nullptr;
}

// The size and shear a face was last set to for rendering, kept in the face's client word (a
// new face starts without one): setting them again for every glyph of a run is most of the
// per-glyph cost beyond FreeType's own loading.
void ForgetRenderSize(FT_Face face) { face->generic.data = nullptr; }

void SetRenderSize(FT_Face face, int32_t charSize, bool sheared)
{
    const uintptr_t key = ((uintptr_t(uint32_t(charSize)) << 1) | (sheared ? 1u : 0u)) + 1;
    if (face->generic.data == reinterpret_cast<void*>(key))
        return;
    FT_Matrix shear{0x10000, sheared ? 16384 : 0, 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
    FT_Set_Char_Size(face, 0, charSize, 72, 72);
    face->generic.data = reinterpret_cast<void*>(key);
}

bool ComputeFontMetrics(FaceMap& faces, const dynamic_array<core::string>& names, int32_t pixelSize, const dynamic_array<PPtr<Font>>& fallbacks,
                        float& ascent, float& lineSpacing)
{
    for (const core::string& name : names)
        if (FT_Face face = FindFace(faces, FontRefKey{name.c_str(), 0}, fallbacks))
        {
            FT_Set_Pixel_Sizes(face, FT_UInt(std::max(pixelSize, 0)), 0);
            ForgetRenderSize(face);
            const float ppem = float(face->size->metrics.y_ppem);
            ascent = float(face->ascender) * ppem / float(face->units_per_EM);
            lineSpacing = float(face->height) * ppem / float(face->units_per_EM);
            return true;
        }
    return false;
}

FT_Face FindFaceForCharacterIn(FaceMap& faces, const dynamic_array<core::string>& names, const dynamic_array<PPtr<Font>>& fallbacks, uint32_t style,
                               uint32_t code, uint32_t& glyph)
{
    for (const core::string& name : names)
    {
        if (FT_Face face = FindFaceWithGlyph(faces, FontRefKey{name.c_str(), style}, fallbacks, code, glyph))
            return face;
        std::string name2(name.c_str());
        uint32_t style2 = style;
        size_t at = name2.find(" Bold");
        if (at != std::string::npos)
        {
            name2.erase(at, 5);
            style2 |= 1;
        }
        at = name2.find(" Italic");
        if (at != std::string::npos)
        {
            name2.erase(at, 7);
            style2 |= 2;
        }
        if (FT_Face face = FindFaceWithGlyph(faces, FontRefKey{name2.c_str(), style2}, fallbacks, code, glyph))
            return face;
    }
    for (const core::string& name : GetFallbackFontNames())
        if (FT_Face face = FindFaceWithGlyph(faces, FontRefKey{name.c_str(), style}, fallbacks, code, glyph))
            return face;
    return nullptr;
}
} // namespace

void FontImpl::CloseFaces()
{
    for (auto& entry : m_Faces)
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
    m_Faces.clear();
}

void FontImpl::LoadFontData()
{
    if (!m_FontData.empty() && m_Faces.empty())
    {
        FT_Face face = nullptr;
        if (GetFreeTypeLibrary() == nullptr ||
            FT_New_Memory_Face(GetFreeTypeLibrary(), reinterpret_cast<const FT_Byte*>(m_FontData.data()), FT_Long(m_FontData.size()), 0, &face) != 0)
            ErrorString("Failed to load font from memory");
        else
        {
            // The substitute name lives in our own list: FreeType's face record stays as FreeType made it.
            const core::string name(face->family_name != nullptr ? face->family_name : "Unreadeable font name.");
            if (m_FontNames.empty() || m_FontNames[0] != name)
                m_FontNames.insert(m_FontNames.begin(), name);
            const uint32_t style = StyleOfFaceFlags(face->style_flags);
            m_Faces[MakeRef(name, style)] = face;
            if (style != 0)
            {
                FT_Face plain = nullptr;
                if (FT_New_Memory_Face(GetFreeTypeLibrary(), reinterpret_cast<const FT_Byte*>(m_FontData.data()), FT_Long(m_FontData.size()), 0, &plain) == 0)
                    m_Faces[MakeRef(name, 0)] = plain;
            }
        }
    }
    if (m_Ascent == 0)
    {
        float& lineSpacing = m_Owner.m_LineSpacing;
        if (!ComputeFontMetrics(m_Faces, m_FontNames, m_Owner.m_FontSize, m_FallbackFonts, m_Ascent, lineSpacing) &&
            !ComputeFontMetrics(m_Faces, GetFallbackFontNames(), m_Owner.m_FontSize, m_FallbackFonts, m_Ascent, lineSpacing))
        {
            Font* fallback = GetDefaultFont();
            if (fallback != nullptr && fallback->GetImpl() != nullptr && fallback != &m_Owner)
            {
                m_Ascent = fallback->GetImpl()->m_Ascent;
                lineSpacing = fallback->m_LineSpacing;
            }
        }
    }
}

FT_Face FontImpl::FindFaceForCharacter(uint32_t style, uint32_t code, uint32_t& glyph)
{
    return FindFaceForCharacterIn(m_Faces, m_FontNames, m_FallbackFonts, style, code, glyph);
}

const uint8_t* FontImpl::RenderGlyph(int32_t& width, int32_t& rows, int32_t& pitch, Rectf& vert, float& advance, uint32_t code, int32_t size, float scale,
                                     uint32_t style)
{
    if (size == 0)
        size = m_Owner.m_FontSize;
    uint32_t glyph = 0;
    FT_Face face = FindFaceForCharacter(style, code, glyph);
    if (face == nullptr)
        if (Font* fallback = GetDefaultFont())
            if (fallback != &m_Owner && fallback->GetImpl() != nullptr)
                face = fallback->GetImpl()->FindFaceForCharacter(style, code, glyph);
    if (face == nullptr)
        return nullptr;
    const bool sheared = (style & 2) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    SetRenderSize(face, TruncateToInt32(double(size) * double(scale) * 64.0), sheared);
    FT_Int32 loadFlags = FT_LOAD_NO_HINTING;
    switch (m_FontRenderingMode)
    {
        case 0:
        case 3: loadFlags = FT_LOAD_NO_HINTING; break;
        case 1: loadFlags = FT_LOAD_DEFAULT; break;
        case 2: loadFlags = FT_LOAD_TARGET_MONO; break;
        default: ErrorString("Unknown font rendering mode."); break;
    }
    if (FT_Load_Glyph(face, glyph, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return nullptr;
    float strength = 0;
    if ((style & 1) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0)
    {
        strength = std::max(float(size) * scale / 55.0f, 1.0f);
        const FT_Pos shift = FT_Pos(strength * 64.0f);
        FT_Bitmap_Embolden(GetFreeTypeLibrary(), &slot->bitmap, shift, shift);
    }
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        FT_Bitmap& converted = GetConversionBitmap();
        FT_Bitmap_Convert(GetFreeTypeLibrary(), &slot->bitmap, &converted, 4);
        if (converted.num_grays != 256 && converted.num_grays > 1)
        {
            // Only the pixels: a reused conversion buffer's row padding still holds the last
            // glyph's scaled bytes, which scaled again overflow a byte.
            const float factor = 1.0f / float(converted.num_grays - 1) * 255.0f;
            const size_t pitch = size_t(std::abs(converted.pitch));
            for (size_t row = 0; row < converted.rows; ++row)
                for (size_t x = 0; x < converted.width; ++x)
                    converted.buffer[row * pitch + x] = uint8_t(factor * float(converted.buffer[row * pitch + x]));
        }
        bitmap = &converted;
    }
    width = int32_t(bitmap->width);
    rows = int32_t(bitmap->rows);
    pitch = bitmap->pitch;
    vert = Rectf{float(slot->bitmap_left) / scale, (strength + float(slot->bitmap_top)) / scale, float(width) / scale, -float(rows) / scale};
    advance = float(slot->metrics.horiAdvance) / 64.0f / scale;
    return width * rows != 0 ? bitmap->buffer : nullptr;
}
} // namespace TextRendering
