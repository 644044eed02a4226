#pragma once
// TextRendering::Font: the font asset, static (a baked glyph table and texture) or dynamic
// (a font file whose glyphs FreeType renders into the font's own texture on demand).
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/BaseClasses/NamedObject.h"

class Material;
class Texture;

namespace TextRendering
{
class Font : public NamedObject
{
    VX_DECLARE_OBJECT(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Font(MemLabelId label, CreationMode mode);
    ~Font() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    size_t GetMemoryUsage() const override { return sizeof(Font); }

    int32_t GetMaterial() const { return m_DefaultMaterial.GetInstanceID(); }
    bool IsDynamic() const { return m_Impl != nullptr && m_Impl->IsDynamic(); }
    bool HasCharacter(uint32_t code);
    // Instance ID of the glyph texture: the font's own, else its material's "_MainTex", else 0.
    int32_t GetTexture() const;

    FontImpl* GetImpl() const { return m_Impl; }

    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;

private:
    template <class TransferFunction>
    void TransferLegacyGrid(TransferFunction& transfer);

    FontImpl* m_Impl = nullptr;
};

// The built-in "Arial.ttf"; null when it cannot be loaded.
Font* GetDefaultFont();

void InitializeFontSystem();
void CleanupFontSystem();
} // namespace TextRendering
