#include "Modules/TextRendering/Public/Font.h"
#include <type_traits>
#include "Modules/TextRendering/Public/FreeTypeLibrary.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"

VX_IMPLEMENT_OBJECT(TextRendering::Font, Font, kTypeFlagsNone, info.initCallback = &TextRendering::InitializeFontSystem;
                    info.cleanupCallback = &TextRendering::CleanupFontSystem);

namespace TextRendering
{
void DestroySystemFontRegistry();

Slot<ISystemFonts> gSystemFonts("SystemFonts");
Slot<FontTextureRebuiltFunction> gFontTextureRebuilt("FontTextureRebuilt");

namespace
{
dynamic_array<core::string>* s_FallbackFontNames = nullptr;

template <class TransferFunction>
constexpr bool IsConverting()
{
    return std::is_same_v<TransferFunction, ConvertingBinaryRead>;
}

// Cells of a legacy grid font: more than this many would be a damaged count, not a font.
constexpr int64_t kMaxGridCells = 65536;
} // namespace

const dynamic_array<core::string>& GetFallbackFontNames()
{
    if (s_FallbackFontNames == nullptr)
        s_FallbackFontNames = new dynamic_array<core::string>(kMemFont);
    if (s_FallbackFontNames->empty())
    {
        for (const char* name : {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Malgun Gothic", "Gulim",
                                 "MS Gothic", "Nirmala UI"})
            s_FallbackFontNames->push_back(core::string(name));
        if (ISystemFonts* fonts = gSystemFonts.Get())
            if (const char* const* platform = fonts->GetPlatformFallbackFontNames())
                for (; *platform != nullptr; ++platform)
                    s_FallbackFontNames->push_back(core::string(*platform));
        s_FallbackFontNames->push_back(core::string("LastResort"));
    }
    return *s_FallbackFontNames;
}

void DestroyFallbackFontNames()
{
    delete s_FallbackFontNames;
    s_FallbackFontNames = nullptr;
}

void InitializeFontSystem()
{
    if (s_FallbackFontNames == nullptr)
        s_FallbackFontNames = new dynamic_array<core::string>(kMemFont);
    if (InitFreeTypeLibrary() != 0)
        ErrorString("Could not initialize FreeType");
    RegisterAllowNameConversion("CharacterInfo", "width", "advance");
}

void CleanupFontSystem()
{
    ReleaseConversionBitmap();
    DoneFreeTypeLibrary();
    DestroySystemFontRegistry();
    DestroyFallbackFontNames();
}

Font::Font(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Impl(VX_NEW(FontImpl, label, label, *this)) {}

Font::~Font()
{
    if (m_Impl != nullptr)
        VX_DELETE(m_Impl, GetMemoryLabel());
}

void Font::CleanupBeforeDestroy()
{
    if (m_Impl != nullptr)
        VX_DELETE(m_Impl, GetMemoryLabel());
    m_Impl = nullptr;
    Super::CleanupBeforeDestroy();
}

void Font::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Impl->m_Tracking = 1.0f;
    m_Impl->m_AsciiStartOffset = 0;
    m_Impl->m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

void Font::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (m_Impl != nullptr)
        m_Impl->InitAfterLoad(mode);
}

bool Font::HasCharacter(uint32_t code)
{
    if (IsDynamic())
        return code > 31;
    return m_Impl != nullptr && m_Impl->HasCharacterInTexture(code, 0, 0, nullptr, 1.0f);
}

int32_t Font::GetTexture() const
{
    if (m_Texture.Get() != nullptr)
        return m_Texture.GetInstanceID();
    if (Material* material = m_DefaultMaterial.Get())
    {
        static PropertyIdsOfRun<FastPropertyName> mainTexId;
        const FastPropertyName mainTex = mainTexId.Get([] { return ResolveFastPropertyName("_MainTex"); });
        Texture* texture = material->GetTexture(mainTex);
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }
    return 0;
}

Font* GetDefaultFont()
{
    return static_cast<Font*>(GetBuiltinResourceManager().GetResource(Font::GetTypeStatic(), "Arial.ttf"));
}

template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(index);
    TRANSFER(uv);
    TRANSFER(vert);
    TRANSFER(advance);
    TRANSFER(flipped);
    transfer.Align();
    if constexpr (IsConverting<TransferFunction>())
        if (transfer.IsVersionSmallerOrEqual(1))
            advance = vert.width;
}
INSTANTIATE_TEMPLATE_TRANSFER(CharacterInfo)

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    FontImpl& impl = *m_Impl;
    TRANSFER(m_LineSpacing);
    TRANSFER(m_DefaultMaterial);
    if constexpr (IsConverting<TransferFunction>())
        if (transfer.IsOldVersion(1))
            m_LineSpacing += 1.0f;
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
        m_FontSize = TruncateToInt32(fontSize);
    transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");
    // A dynamic font's glyph table is made at run time: written empty, read and dropped.
    if ((TransferFunction::IsReading() || TransferFunction::IsWriting()) && impl.IsDynamic())
    {
        dynamic_array<CharacterInfo> dropped(kMemTempAlloc);
        transfer.Transfer(dropped, "m_CharacterRects");
    }
    else
        transfer.Transfer(impl.m_CharacterRects, "m_CharacterRects");
    transfer.Align();

    typedef StoredPair<StoredPair<uint16_t, uint16_t>, float> StoredKerning;
    PairList<StoredKerning> kerning(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (const KerningEntry& entry : impl.m_Kerning)
            kerning.push_back(StoredKerning{{entry.left, entry.right}, entry.value});
    transfer.Transfer(kerning, "m_KerningValues", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        impl.m_Kerning.clear();
        for (const StoredKerning& entry : kerning)
            impl.m_Kerning.push_back(KerningEntry{entry.first.first, entry.first.second, entry.second});
        impl.SortKerning();
    }
    transfer.Transfer(impl.m_PixelScale, "m_PixelScale", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_FontData, "m_FontData", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_Ascent, "m_Ascent", kHideInEditorMask);
    transfer.Transfer(impl.m_Descent, "m_Descent", kHideInEditorMask);
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", kHideInEditorMask);
    transfer.Transfer(impl.m_FontNames, "m_FontNames", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_FallbackFonts, "m_FallbackFonts", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (IsConverting<TransferFunction>())
        if (transfer.IsVersionSmallerOrEqual(3))
            TransferLegacyGrid(transfer);
    transfer.Transfer(impl.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", kHideInEditorMask);
    transfer.Transfer(impl.m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue", kHideInEditorMask);
    if constexpr (IsConverting<TransferFunction>())
        if (transfer.IsVersionSmallerOrEqual(4))
            impl.m_Descent = impl.m_Ascent - m_LineSpacing;
}

template <class TransferFunction>
void Font::TransferLegacyGrid(TransferFunction& transfer)
{
    FontImpl& impl = *m_Impl;
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t cx = 0, cy = 0;
    transfer.Transfer(cx, "m_FontCountX");
    transfer.Transfer(cy, "m_FontCountY");
    dynamic_array<StoredPair<int32_t, float>> perCharacter(kMemTempAlloc);
    transfer.Transfer(perCharacter, "m_PerCharacterKerning");
    if (cx < 1 || cy < 1 || int64_t(cx) * int64_t(cy) > kMaxGridCells)
    {
        ErrorString(Format("Font grid of %d x %d cells is out of range; no characters loaded", int(cx), int(cy)).c_str());
        return;
    }
    impl.m_PixelScale = -float(cx);
    for (int32_t i = 0; i < cx * cy; ++i)
    {
        CharacterInfo info;
        info.index = uint32_t(i);
        const int16_t column = int16_t(i % cx), row = int16_t(i / cx);
        info.uv = Rectf{float(column) / float(cx), 1.0f - float(row) / float(cy) - 1.0f / float(cy), 1.0f / float(cx), 1.0f / float(cy)};
        info.vert = Rectf{0, 0, 1, -1};
        info.advance = 1.0f;
        for (const StoredPair<int32_t, float>& entry : perCharacter)
            if (entry.first - impl.m_AsciiStartOffset == i)
                info.advance = entry.second;
        impl.m_CharacterRects.push_back(info);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Font)
} // namespace TextRendering
