// The font settings a UI text carries, and the tracker that tells the texts of a font when its
// glyph texture was rebuilt.
#pragma once
#include "Managed/Engine/ISerializationCallbackReceiver.h"
#include "Managed/Engine/TextAnchor.h"
#include "Managed/Engine/TextRendering/TextRendering.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_FontData(F, S, M, X) \
    F(Font*, m_Font, FieldAttr::Private, SerializeField) \
    F(int32_t, m_FontSize, FieldAttr::Private, SerializeField) \
    F(FontStyle, m_FontStyle, FieldAttr::Private, SerializeField) \
    F(bool, m_BestFit, FieldAttr::Private, SerializeField) \
    F(int32_t, m_MinSize, FieldAttr::Private, SerializeField) \
    F(int32_t, m_MaxSize, FieldAttr::Private, SerializeField) \
    F(TextAnchor, m_Alignment, FieldAttr::Private, SerializeField) \
    F(bool, m_AlignByGeometry, FieldAttr::Private, SerializeField) \
    F(bool, m_RichText, FieldAttr::Private, SerializeField) \
    F(HorizontalWrapMode, m_HorizontalOverflow, FieldAttr::Private, SerializeField) \
    F(VerticalWrapMode, m_VerticalOverflow, FieldAttr::Private, SerializeField) \
    F(float, m_LineSpacing, FieldAttr::Private, SerializeField) \
    M(".ctor", &FontData::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_defaultFontData", &FontData::get_defaultFontData, MethodAttr::Public | MethodAttr::SpecialName) \
    M("OnBeforeSerialize", &FontData::OnBeforeSerialize, MethodAttr::Private | MethodAttr::Virtual | MethodAttr::Final) \
    M("OnAfterDeserialize", &FontData::OnAfterDeserialize, MethodAttr::Private | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<ISerializationCallbackReceiver>)
class FontData : public vexrt::Object
{
    VX_CLASS(FontData, vexrt::Object, "VexalEngine.UI", "FontData", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() {}
    static FontData* get_defaultFontData();

    Font* get_font() { return m_Font; }
    void set_font(Font* value) { m_Font = value; }
    int32_t get_fontSize() const { return m_FontSize; }
    void set_fontSize(int32_t value) { m_FontSize = value; }
    FontStyle get_fontStyle() const { return m_FontStyle; }
    void set_fontStyle(FontStyle value) { m_FontStyle = value; }
    bool get_bestFit() const { return m_BestFit; }
    void set_bestFit(bool value) { m_BestFit = value; }
    int32_t get_minSize() const { return m_MinSize; }
    void set_minSize(int32_t value) { m_MinSize = value; }
    int32_t get_maxSize() const { return m_MaxSize; }
    void set_maxSize(int32_t value) { m_MaxSize = value; }
    TextAnchor get_alignment() const { return m_Alignment; }
    void set_alignment(TextAnchor value) { m_Alignment = value; }
    bool get_alignByGeometry() const { return m_AlignByGeometry; }
    void set_alignByGeometry(bool value) { m_AlignByGeometry = value; }
    bool get_richText() const { return m_RichText; }
    void set_richText(bool value) { m_RichText = value; }
    HorizontalWrapMode get_horizontalOverflow() const { return m_HorizontalOverflow; }
    void set_horizontalOverflow(HorizontalWrapMode value) { m_HorizontalOverflow = value; }
    VerticalWrapMode get_verticalOverflow() const { return m_VerticalOverflow; }
    void set_verticalOverflow(VerticalWrapMode value) { m_VerticalOverflow = value; }
    float get_lineSpacing() const { return m_LineSpacing; }
    void set_lineSpacing(float value) { m_LineSpacing = value; }

    void OnBeforeSerialize() {}
    // Stored sizes are brought back into 0..300, the best-fit range around the size.
    void OnAfterDeserialize();
};

class Text;
using TextSet = vexrt::HashSet<Text*>;
using TextsByFont = vexrt::Dictionary<Font*, TextSet*>;

#define VX_MEMBERS_FontUpdateTracker(F, S, M, X) \
    S(TextsByFont*, m_Tracked, FieldAttr::Private) \
    S(FontRebuilt*, m_RebuildForFont, FieldAttr::Private) \
    S(bool, s_Subscribed, FieldAttr::Private) \
    M("TrackText", &FontUpdateTracker::TrackText, MethodAttr::Public) \
    M("RebuildForFont", &FontUpdateTracker::RebuildForFont, MethodAttr::Private) \
    M("UntrackText", &FontUpdateTracker::UntrackText, MethodAttr::Public)
// Subscribed to the fonts' rebuilt event exactly while it tracks a text.
class FontUpdateTracker : public vexrt::Object
{
    VX_CLASS(FontUpdateTracker, vexrt::Object, "VexalEngine.UI", "FontUpdateTracker", kUIImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void TrackText(Text* t);
    static void RebuildForFont(Font* f);
    static void UntrackText(Text* t);
    static int32_t TrackedFontCount() { return Tracked()->get_Count(); }
    static bool IsSubscribed() { return s_Subscribed; }

private:
    static TextsByFont* Tracked();
};
} // namespace VexalEngine::UI
