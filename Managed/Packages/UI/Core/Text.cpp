#include "Managed/Packages/UI/Core/Text.h"
#include "Managed/Engine/Resources.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

namespace
{
bool IsNullOrEmpty(vexrt::String* s) { return s == nullptr || s->Length() == 0; }
} // namespace

void Text::Ctor()
{
    m_FontData = FontData::get_defaultFontData();
    m_Text = vexrt::NewStringUTF8("");
    m_TempVerts = UIVertexArray::New(4);
    MaskableGraphic::Ctor();
    set_useLegacyMeshGeneration(false);
}

TextGenerator* Text::get_cachedTextGenerator()
{
    if (!m_TextCache)
    {
        m_TextCache = vexrt::New<TextGenerator>();
        if (m_Text->Length() != 0)
            m_TextCache->Ctor(m_Text->Length());
        else
            m_TextCache->Ctor();
    }
    return m_TextCache;
}

TextGenerator* Text::get_cachedTextGeneratorForLayout()
{
    if (!m_TextCacheForLayout)
    {
        m_TextCacheForLayout = vexrt::New<TextGenerator>();
        m_TextCacheForLayout->Ctor();
    }
    return m_TextCacheForLayout;
}

Texture* Text::get_mainTexture()
{
    Font* font = get_font();
    if (!IsNull(font) && !IsNull(font->get_material()) && !IsNull(font->get_material()->get_mainTexture()))
        return font->get_material()->get_mainTexture();
    if (!IsNull(m_Material))
        return m_Material->get_mainTexture();
    return MaskableGraphic::get_mainTexture();
}

void Text::FontTextureChanged()
{
    if (IsNull(this))
    {
        FontUpdateTracker::UntrackText(this);
        return;
    }
    // Our own layout asked for the glyphs; the mesh being built already has them.
    if (m_DisableFontTextureRebuiltCallback)
        return;
    get_cachedTextGenerator()->Invalidate();
    if (!IsActive())
        return;
    if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
        UpdateGeometry();
    else
        SetAllDirty();
}

void Text::set_font(Font* value)
{
    if (VexalEngine::Object::op_Equality(m_FontData->get_font(), value))
        return;
    FontUpdateTracker::UntrackText(this);
    m_FontData->set_font(value);
    FontUpdateTracker::TrackText(this);
    SetAllDirty();
}

void Text::set_text(vexrt::String* value)
{
    if (IsNullOrEmpty(value))
    {
        if (IsNullOrEmpty(m_Text))
            return;
        m_Text = vexrt::NewStringUTF8("");
        SetVerticesDirty();
    }
    else if (!vexrt::String::Equals(m_Text, value))
    {
        m_Text = value;
        SetTextDirty();
    }
}

void Text::set_supportRichText(bool value)
{
    if (m_FontData->get_richText() == value)
        return;
    m_FontData->set_richText(value);
    SetTextDirty();
}

void Text::set_alignment(TextAnchor value)
{
    if (m_FontData->get_alignment() == value)
        return;
    m_FontData->set_alignment(value);
    SetTextDirty();
}

void Text::set_fontSize(int32_t value)
{
    if (m_FontData->get_fontSize() == value)
        return;
    m_FontData->set_fontSize(value);
    SetTextDirty();
}

void Text::set_horizontalOverflow(HorizontalWrapMode value)
{
    if (m_FontData->get_horizontalOverflow() == value)
        return;
    m_FontData->set_horizontalOverflow(value);
    SetTextDirty();
}

void Text::set_fontStyle(FontStyle value)
{
    if (m_FontData->get_fontStyle() == value)
        return;
    m_FontData->set_fontStyle(value);
    SetTextDirty();
}

float Text::get_pixelsPerUnit()
{
    Canvas* localCanvas = get_canvas();
    if (IsNull(localCanvas))
        return 1;
    Font* font = get_font();
    if (IsNull(font) || font->get_dynamic())
        return localCanvas->get_scaleFactor();
    if (m_FontData->get_fontSize() <= 0 || font->get_fontSize() <= 0)
        return 1;
    return float(font->get_fontSize()) / float(m_FontData->get_fontSize());
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents)
{
    TextGenerationSettings settings{};
    settings.generationExtents = extents;
    Font* font = get_font();
    if (!IsNull(font) && font->get_dynamic())
    {
        settings.fontSize = m_FontData->get_fontSize();
        settings.resizeTextMinSize = m_FontData->get_minSize();
        settings.resizeTextMaxSize = m_FontData->get_maxSize();
    }
    settings.textAnchor = m_FontData->get_alignment();
    settings.alignByGeometry = m_FontData->get_alignByGeometry();
    settings.scaleFactor = get_pixelsPerUnit();
    settings.color = get_color();
    settings.font = font;
    settings.pivot = get_rectTransform()->get_pivot();
    settings.richText = m_FontData->get_richText();
    settings.lineSpacing = m_FontData->get_lineSpacing();
    settings.fontStyle = m_FontData->get_fontStyle();
    settings.resizeTextForBestFit = m_FontData->get_bestFit();
    settings.updateBounds = false;
    settings.horizontalOverflow = m_FontData->get_horizontalOverflow();
    settings.verticalOverflow = m_FontData->get_verticalOverflow();
    return settings;
}

Vector2 Text::GetTextAnchorPivot(TextAnchor anchor)
{
    const int32_t a = int32_t(anchor);
    if (a < 0 || a > 8)
        return Vector2{0, 0};
    // Columns left to right, rows top to bottom.
    return Vector2{0.5f * float(a % 3), 1.0f - 0.5f * float(a / 3)};
}

void Text::AssignDefaultFont()
{
    set_font(static_cast<Font*>(Resources::GetBuiltinResource(GameObject::TypeOf<Font>(), vexrt::NewStringUTF8("Arial.ttf"))));
}

void Text::OnEnable()
{
    MaskableGraphic::OnEnable();
    get_cachedTextGenerator()->Invalidate();
    FontUpdateTracker::TrackText(this);
}

void Text::OnDisable()
{
    FontUpdateTracker::UntrackText(this);
    MaskableGraphic::OnDisable();
}

void Text::UpdateGeometry()
{
    if (!IsNull(get_font()))
        MaskableGraphic::UpdateGeometry();
}

void Text::OnPopulateMesh(VertexHelper* toFill)
{
    if (IsNull(get_font()))
        return;
    m_DisableFontTextureRebuiltCallback = true;
    const Vector2 extents = get_rectTransform()->get_rect().get_size();
    TextGenerationSettings settings = GetGenerationSettings(extents);
    get_cachedTextGenerator()->PopulateWithErrors(m_Text, settings, EventSystems::OwnGameObject(this));
    UIVertexList* verts = get_cachedTextGenerator()->get_verts();
    const float unitsPerPixel = 1.0f / get_pixelsPerUnit();
    const int32_t vertCount = verts->get_Count();
    vexrt::Ref(toFill)->Clear();
    if (vertCount <= 0)
    {
        m_DisableFontTextureRebuiltCallback = false;
        return;
    }
    // The whole text moves so that its first vertex lands on a pixel.
    const Vector2 origin{verts->get_Item(0).position.x * unitsPerPixel, verts->get_Item(0).position.y * unitsPerPixel};
    const Vector2 adjusted = PixelAdjustPoint(origin);
    const Vector2 roundingOffset{adjusted.x - origin.x, adjusted.y - origin.y};
    for (int32_t i = 0; i < vertCount; ++i)
    {
        const int32_t tempVertsIndex = i & 3;
        UIVertex& v = m_TempVerts->Elements()[tempVertsIndex];
        v = verts->get_Item(i);
        v.position.x = v.position.x * unitsPerPixel + roundingOffset.x;
        v.position.y = v.position.y * unitsPerPixel + roundingOffset.y;
        v.position.z *= unitsPerPixel;
        if (tempVertsIndex == 3)
            toFill->AddUIVertexQuad(m_TempVerts);
    }
    m_DisableFontTextureRebuiltCallback = false;
}

float Text::get_preferredWidth()
{
    TextGenerationSettings settings = GetGenerationSettings(Vector2{0, 0});
    return get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / get_pixelsPerUnit();
}

float Text::get_preferredHeight()
{
    TextGenerationSettings settings = GetGenerationSettings(Vector2{GetPixelAdjustedRect().get_size().x, 0});
    return get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / get_pixelsPerUnit();
}
} // namespace VexalEngine::UI
