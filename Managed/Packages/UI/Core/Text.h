// A UI text: its string laid out by a cached text generator with the settings of its font data,
// drawn as the generator's quads in the font's texture, sized for layout by the generator's
// preferred sizes.
#pragma once
#include "Managed/Packages/UI/Core/FontData.h"
#include "Managed/Packages/UI/Core/MaskableGraphic.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_Text(F, S, M, X) \
    F(FontData*, m_FontData, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_Text, FieldAttr::Family, SerializeField) \
    F(TextGenerator*, m_TextCache, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TextGenerator*, m_TextCacheForLayout, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_DisableFontTextureRebuiltCallback, FieldAttr::Family | FieldAttr::NotSerialized) \
    F(UIVertexArray*, m_TempVerts, FieldAttr::Private | FieldAttr::InitOnly | FieldAttr::NotSerialized) \
    M(".ctor", &Text::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_cachedTextGenerator", &Text::get_cachedTextGenerator, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_cachedTextGeneratorForLayout", &Text::get_cachedTextGeneratorForLayout, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mainTexture", &Text::get_mainTexture, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("FontTextureChanged", &Text::FontTextureChanged, MethodAttr::Public) \
    M("get_font", &Text::get_font, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_font", &Text::set_font, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_text", &Text::get_text, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_text", &Text::set_text, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_supportRichText", &Text::get_supportRichText, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_supportRichText", &Text::set_supportRichText, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_alignment", &Text::get_alignment, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_alignment", &Text::set_alignment, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fontSize", &Text::get_fontSize, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fontSize", &Text::set_fontSize, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_horizontalOverflow", &Text::get_horizontalOverflow, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_horizontalOverflow", &Text::set_horizontalOverflow, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fontStyle", &Text::get_fontStyle, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fontStyle", &Text::set_fontStyle, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pixelsPerUnit", &Text::get_pixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetGenerationSettings", &Text::GetGenerationSettings, MethodAttr::Public) \
    M("GetTextAnchorPivot", &Text::GetTextAnchorPivot, MethodAttr::Public) \
    M("AssignDefaultFont", &Text::AssignDefaultFont, MethodAttr::Public) \
    M("CalculateLayoutInputHorizontal", &Text::CalculateLayoutInputHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputVertical", &Text::CalculateLayoutInputVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_preferredWidth", &Text::get_preferredWidth, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_preferredHeight", &Text::get_preferredHeight, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    X(vexrt::Implements<ILayoutElement>)
class Text : public MaskableGraphic
{
    VX_CLASS(Text, MaskableGraphic, "VexalEngine.UI", "Text", kUIImage, TypeAttr::Public)
    void Ctor();

    TextGenerator* get_cachedTextGenerator();
    TextGenerator* get_cachedTextGeneratorForLayout();
    Texture* get_mainTexture() override;
    // The font's glyph texture was rebuilt: lay out again with the new coordinates.
    void FontTextureChanged();
    Font* get_font() { return m_FontData->get_font(); }
    void set_font(Font* value);
    virtual vexrt::String* get_text() { return m_Text; }
    virtual void set_text(vexrt::String* value);
    bool get_supportRichText() const { return m_FontData->get_richText(); }
    void set_supportRichText(bool value);
    TextAnchor get_alignment() const { return m_FontData->get_alignment(); }
    void set_alignment(TextAnchor value);
    int32_t get_fontSize() const { return m_FontData->get_fontSize(); }
    void set_fontSize(int32_t value);
    HorizontalWrapMode get_horizontalOverflow() const { return m_FontData->get_horizontalOverflow(); }
    void set_horizontalOverflow(HorizontalWrapMode value);
    FontStyle get_fontStyle() const { return m_FontData->get_fontStyle(); }
    void set_fontStyle(FontStyle value);
    // Canvas pixels per text unit: the scale factor for dynamic fonts, the size ratio otherwise.
    float get_pixelsPerUnit();
    TextGenerationSettings GetGenerationSettings(Vector2 extents);
    static Vector2 GetTextAnchorPivot(TextAnchor anchor);
    void AssignDefaultFont();

    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    float get_minWidth() { return 0; }
    virtual float get_preferredWidth();
    float get_flexibleWidth() { return -1; }
    float get_minHeight() { return 0; }
    virtual float get_preferredHeight();
    float get_flexibleHeight() { return -1; }
    int32_t get_layoutPriority() { return 0; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void UpdateGeometry() override;
    void OnPopulateMesh(VertexHelper* toFill) override;
    using MaskableGraphic::OnPopulateMesh;

private:
    void SetTextDirty()
    {
        SetVerticesDirty();
        SetLayoutDirty();
    }
};
} // namespace VexalEngine::UI
