#include "Managed/Packages/UI/Core/Image.h"
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/VexalException.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

void Image::Ctor()
{
    m_Type = ImageType::Simple;
    m_FillCenter = true;
    m_FillMethod = FillMethod::Radial360;
    m_FillAmount = 1.0f;
    m_FillClockwise = true;
    MaskableGraphic::Ctor();
    set_useLegacyMeshGeneration(false);
}

void Image::set_sprite(Sprite* value)
{
    if (!SetPropertyUtility::SetClass(m_Sprite, value))
        return;
    SetAllDirty();
    TrackSprite();
}

void Image::set_overrideSprite(Sprite* value)
{
    if (!SetPropertyUtility::SetClass(m_OverrideSprite, value))
        return;
    SetAllDirty();
    TrackSprite();
}

void Image::set_fillMethod(FillMethod value)
{
    if (!SetPropertyUtility::SetStruct(m_FillMethod, value))
        return;
    SetVerticesDirty();
    m_FillOrigin = 0;
}

void Image::set_fillAmount(float value)
{
    if (SetPropertyUtility::SetStruct(m_FillAmount, Mathf::Clamp01(value)))
        SetVerticesDirty();
}

Material* Image::get_defaultETC1GraphicMaterial()
{
    if (IsNull(s_ETC1DefaultUI))
        s_ETC1DefaultUI = Canvas::GetETC1SupportedCanvasMaterial();
    return s_ETC1DefaultUI;
}

bool Image::get_hasBorder()
{
    Sprite* sprite = get_activeSprite();
    if (IsNull(sprite))
        return false;
    const Vector4 border = sprite->get_border();
    return border.x * border.x + border.y * border.y + border.z * border.z + border.w * border.w > 0.0f;
}

float Image::get_pixelsPerUnit()
{
    Sprite* sprite = get_activeSprite();
    const float spritePixelsPerUnit = !IsNull(sprite) ? sprite->get_pixelsPerUnit() : 100.0f;
    Canvas* canvas = get_canvas();
    const float referencePixelsPerUnit = !IsNull(canvas) ? canvas->get_referencePixelsPerUnit() : 100.0f;
    return spritePixelsPerUnit / referencePixelsPerUnit;
}

Texture* Image::get_mainTexture()
{
    Sprite* sprite = get_activeSprite();
    if (!IsNull(sprite))
        return sprite->get_texture();
    Material* material = get_material();
    if (!IsNull(material) && !IsNull(material->get_mainTexture()))
        return material->get_mainTexture();
    return s_WhiteTexture;
}

Material* Image::get_material()
{
    if (!IsNull(m_Material))
        return m_Material;
    Sprite* sprite = get_activeSprite();
    if (!IsNull(sprite) && !IsNull(sprite->get_associatedAlphaSplitTexture()))
        return get_defaultETC1GraphicMaterial();
    return get_defaultMaterial();
}

void Image::OnAfterDeserialize()
{
    if (m_FillOrigin < 0)
        m_FillOrigin = 0;
    else if (m_FillOrigin > 1 && (m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical))
        m_FillOrigin = 0;
    else if (m_FillOrigin > 3)
        m_FillOrigin = 0;
    m_FillAmount = Mathf::Clamp(m_FillAmount, 0.0f, 1.0f);
}

void Image::SetNativeSize()
{
    Sprite* sprite = get_activeSprite();
    if (IsNull(sprite))
        return;
    const Rect rect = sprite->get_rect();
    const float w = rect.width / get_pixelsPerUnit();
    const float h = rect.height / get_pixelsPerUnit();
    RectTransform* rectTransform = get_rectTransform();
    rectTransform->set_anchorMax(rectTransform->get_anchorMin());
    rectTransform->set_sizeDelta(Vector2{w, h});
    SetAllDirty();
}

float Image::get_preferredWidth()
{
    Sprite* sprite = get_activeSprite();
    if (IsNull(sprite))
        return 0;
    if (m_Type == ImageType::Sliced || m_Type == ImageType::Tiled)
        return Sprites::DataUtility::GetMinSize(sprite).x / get_pixelsPerUnit();
    return sprite->get_rect().width / get_pixelsPerUnit();
}

float Image::get_preferredHeight()
{
    Sprite* sprite = get_activeSprite();
    if (IsNull(sprite))
        return 0;
    if (m_Type == ImageType::Sliced || m_Type == ImageType::Tiled)
        return Sprites::DataUtility::GetMinSize(sprite).y / get_pixelsPerUnit();
    return sprite->get_rect().height / get_pixelsPerUnit();
}

void Image::UpdateMaterial()
{
    Graphic::UpdateMaterial();
    Sprite* sprite = get_activeSprite();
    if (IsNull(sprite))
    {
        get_canvasRenderer()->SetAlphaTexture(nullptr);
        return;
    }
    Texture2D* alphaTexture = sprite->get_associatedAlphaSplitTexture();
    if (!IsNull(alphaTexture))
        get_canvasRenderer()->SetAlphaTexture(alphaTexture);
}

void Image::OnEnable()
{
    MaskableGraphic::OnEnable();
    TrackSprite();
}

void Image::OnDisable()
{
    MaskableGraphic::OnDisable();
    if (m_Tracked)
        UnTrackImage(this);
}

// ---- atlas tracking ----

ImageList* Image::TrackedImages()
{
    if (!m_TrackedTexturelessImages)
        m_TrackedTexturelessImages = ImageList::Create();
    return m_TrackedTexturelessImages;
}

void Image::TrackSprite()
{
    Sprite* sprite = get_activeSprite();
    if (!IsNull(sprite) && IsNull(sprite->get_texture()))
    {
        TrackImage(this);
        m_Tracked = true;
    }
}

void Image::TrackImage(Image* image)
{
    if (!s_Initialized)
    {
        if (!s_RebuildImage)
            s_RebuildImage = U2D::AtlasRegistration::Create(nullptr, [](vexrt::Object*, U2D::SpriteAtlas* atlas) { RebuildImage(atlas); });
        U2D::SpriteAtlasManager::add_onAtlasRegistered(s_RebuildImage);
        s_Initialized = true;
    }
    TrackedImages()->Add(image);
}

void Image::UnTrackImage(Image* image) { TrackedImages()->Remove(image); }

void Image::RebuildImage(U2D::SpriteAtlas* spriteAtlas)
{
    ImageList* tracked = TrackedImages();
    for (int32_t i = tracked->get_Count() - 1; i >= 0; --i)
    {
        Image* image = (*tracked)[i];
        if (vexrt::Ref(spriteAtlas)->CanBindTo(image->get_activeSprite()))
        {
            image->SetAllDirty();
            tracked->RemoveAt(i);
        }
    }
}

// ---- alpha hit test ----

bool Image::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera)
{
    const float threshold = m_AlphaHitTestMinimumThreshold;
    if (threshold <= 0.0f)
        return true;
    if (threshold > 1.0f)
        return false;
    Sprite* sprite = get_activeSprite();
    if (IsNull(sprite))
        return true;
    Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(get_rectTransform(), screenPoint, eventCamera, local))
        return false;
    const Rect rect = GetPixelAdjustedRect();
    const Vector2 pivot = get_rectTransform()->get_pivot();
    local.x += pivot.x * rect.width;
    local.y += pivot.y * rect.height;
    local = MapCoordinate(local, rect);
    Texture2D* texture = sprite->get_texture();
    // No texture yet (its atlas is not loaded): nothing to test, as without a sprite. Reading it
    // would raise out of the event system's frame and stop all pointer input until it loads.
    if (IsNull(texture))
        return true;
    const Rect textureRect = sprite->get_textureRect();
    const float u = Mathf::Lerp(textureRect.x, textureRect.get_xMax(), local.x / textureRect.width) / float(texture->get_width());
    const float v = Mathf::Lerp(textureRect.y, textureRect.get_yMax(), local.y / textureRect.height) / float(texture->get_height());
    try
    {
        return texture->GetPixelBilinear(u, v).a >= threshold;
    }
    catch (const vexrt::ManagedException& e)
    {
        if (!vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<VexalException>()))
            throw;
        Debug::LogError(vexrt::String::Concat(vexrt::NewStringUTF8("Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. "),
                                              e.Get()->get_Message()),
                        this);
    }
    return true;
}

Vector2 Image::MapCoordinate(Vector2 local, Rect rect)
{
    Sprite* sprite = get_activeSprite();
    const Rect spriteRect = sprite->get_rect();
    if (m_Type == ImageType::Simple || m_Type == ImageType::Filled)
        return Vector2{local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height};
    const Vector4 border = sprite->get_border();
    const Vector4 adjusted = GetAdjustedBorders(border / get_pixelsPerUnit(), rect);
    const float borders[4] = {border.x, border.y, border.z, border.w};
    const float adjustedBorders[4] = {adjusted.x, adjusted.y, adjusted.z, adjusted.w};
    const float rectSize[2] = {rect.width, rect.height};
    const float spriteSize[2] = {spriteRect.width, spriteRect.height};
    float point[2] = {local.x, local.y};
    for (int32_t i = 0; i < 2; ++i)
    {
        if (point[i] <= adjustedBorders[i])
            continue;
        if (rectSize[i] - point[i] <= adjustedBorders[i + 2])
        {
            point[i] -= rectSize[i] - spriteSize[i];
            continue;
        }
        if (m_Type == ImageType::Sliced)
        {
            const float t = Mathf::InverseLerp(adjustedBorders[i], rectSize[i] - adjustedBorders[i + 2], point[i]);
            point[i] = Mathf::Lerp(borders[i], spriteSize[i] - borders[i + 2], t);
        }
        else
            point[i] = Mathf::Repeat(point[i] - adjustedBorders[i], spriteSize[i] - borders[i] - borders[i + 2]) + borders[i];
    }
    return Vector2{point[0], point[1]};
}
} // namespace VexalEngine::UI
