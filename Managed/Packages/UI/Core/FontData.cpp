#include "Managed/Packages/UI/Core/FontData.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Packages/UI/Core/Text.h"

namespace VexalEngine::UI
{
FontData* FontData::get_defaultFontData()
{
    auto* fontData = vexrt::New<FontData>();
    fontData->m_FontSize = 14;
    fontData->m_LineSpacing = 1.0f;
    fontData->m_FontStyle = FontStyle::Normal;
    fontData->m_BestFit = false;
    fontData->m_MinSize = 10;
    fontData->m_MaxSize = 40;
    fontData->m_Alignment = TextAnchor::UpperLeft;
    fontData->m_HorizontalOverflow = HorizontalWrapMode::Wrap;
    fontData->m_VerticalOverflow = VerticalWrapMode::Truncate;
    fontData->m_RichText = true;
    fontData->m_AlignByGeometry = false;
    return fontData;
}

void FontData::OnAfterDeserialize()
{
    m_FontSize = Mathf::Clamp(m_FontSize, 0, 300);
    m_MinSize = Mathf::Clamp(m_MinSize, 0, m_FontSize);
    m_MaxSize = Mathf::Clamp(m_MaxSize, m_FontSize, 300);
}

TextsByFont* FontUpdateTracker::Tracked()
{
    if (!m_Tracked)
        m_Tracked = TextsByFont::Create();
    return m_Tracked;
}

void FontUpdateTracker::TrackText(Text* t)
{
    Font* font = vexrt::Ref(t)->get_font();
    if (EventSystems::IsNull(font))
        return;
    TextsByFont* tracked = Tracked();
    TextSet* exists = nullptr;
    if (!tracked->TryGetValue(font, exists))
    {
        if (tracked->get_Count() == 0)
        {
            if (!m_RebuildForFont)
                m_RebuildForFont = FontRebuilt::Create(nullptr, [](vexrt::Object*, Font* f) { RebuildForFont(f); });
            Font::add_textureRebuilt(m_RebuildForFont);
            s_Subscribed = true;
        }
        exists = TextSet::Create();
        tracked->Add(font, exists);
    }
    exists->Add(t);
}

void FontUpdateTracker::RebuildForFont(Font* f)
{
    TextSet* texts = nullptr;
    if (!Tracked()->TryGetValue(f, texts))
        return;
    for (vexrt::Ref<Text> text : *texts)
        text->FontTextureChanged();
}

void FontUpdateTracker::UntrackText(Text* t)
{
    Font* font = vexrt::Ref(t)->get_font();
    if (EventSystems::IsNull(font))
        return;
    TextsByFont* tracked = Tracked();
    TextSet* texts = nullptr;
    if (!tracked->TryGetValue(font, texts))
        return;
    texts->Remove(t);
    if (texts->get_Count() != 0)
        return;
    tracked->Remove(font);
    // The last text of the last font: nothing needs to hear of rebuilt textures.
    if (tracked->get_Count() == 0)
    {
        Font::remove_textureRebuilt(m_RebuildForFont);
        s_Subscribed = false;
    }
}
} // namespace VexalEngine::UI
