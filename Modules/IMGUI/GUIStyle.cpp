#include "Modules/IMGUI/GUIStyle.h"
#include <algorithm>
#include <cmath>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

using TextRendering::CachedTextMesh;
using TextRendering::Font;

namespace
{
int32_t s_DefaultFont = 0;
int32_t s_BuiltinDefaultFont = 0;
int32_t s_DefaultSkin = 0;
GUIContent s_TempContents[4];
int32_t s_NextTemp = 0;

constexpr uint32_t kGUIMaterialHideFlags = 61;
struct GUIMaterialSlot
{
    const char* shader;
    bool manualSRGB;
    int32_t instanceID;
};
GUIMaterialSlot s_Materials[4] = {{"Hidden/Internal-GUITextureBlit", true, 0},
                                  {"Hidden/Internal-GUITextureClip", true, 0},
                                  {"Hidden/Internal-GUITextureClipText", false, 0},
                                  {"Hidden/Internal-GUIRoundedRect", true, 0}};

template <class T>
T* Resolve(int32_t instanceID)
{
    return dynamic_cast<T*>(DereferenceInstanceIDUntyped(instanceID));
}

Material* GUIMaterial(GUIMaterialSlot& slot)
{
    if (Material* cached = Resolve<Material>(slot.instanceID))
        return cached;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(slot.shader) : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kGUIMaterialHideFlags) : nullptr;
    slot.instanceID = material != nullptr ? material->GetInstanceID() : 0;
    if (material == nullptr)
        return nullptr;
    if (slot.manualSRGB)
        material->SetFloat(ResolveFastPropertyName("_ManualTex2SRGB"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    if (Texture2D* clip = GetGUIClipTexture())
        if (ShaderStateContext* global = ShaderStateContext::GetGlobal())
            global->properties.SetTexture(FastTexturePropertyName(ResolveFastPropertyName("_GUIClipTexture")), clip);
    return material;
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

ColorRGBA32 To32(const ColorRGBAf& c)
{
    auto channel = [](float v) { return uint8_t(int32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

Rectf AlignToPixels(const Rectf& r)
{
    Vector4f pixels;
    const Vector4f a = SnapGUIRectToPixels(Vector4f(r.x, r.y, r.width, r.height), pixels);
    return Rectf{a.x, a.y, a.z, a.w};
}

Rectf Inset(const Rectf& r, const RectOffset& o)
{
    return Rectf{r.x + float(o.left), r.y + float(o.top), r.width - float(o.left + o.right), r.height - float(o.top + o.bottom)};
}

Texture2D* ContentImage(const GUIContent& content) { return Resolve<Texture2D>(content.m_Image); }

void DrawTexture(const Rectf& r, Texture2D& texture, const RectOffset& border, const ColorRGBAf& color)
{
    GUITextureDraw draw{};
    draw.screenRect[0] = r.x, draw.screenRect[1] = r.y, draw.screenRect[2] = r.width, draw.screenRect[3] = r.height;
    draw.sourceRect[0] = 0, draw.sourceRect[1] = 0, draw.sourceRect[2] = 1, draw.sourceRect[3] = 1;
    draw.leftBorder = border.left, draw.rightBorder = border.right, draw.topBorder = border.top, draw.bottomBorder = border.bottom;
    draw.color = To32(color);
    draw.texture = &texture;
    draw.material = GetGUIBlendMaterial();
    draw.pass = -1;
    DrawGUITexture(draw);
}

void ReadManagedString(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, UTF16String& out)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    ScriptingStringPtr text = nullptr;
    if (field != nullptr)
        text = *reinterpret_cast<ScriptingStringPtr*>(reinterpret_cast<uint8_t*>(object) + ScriptingFieldGetOffset(field));
    if (text == nullptr)
    {
        out = UTF16String();
        return;
    }
    UTF16String borrowed;
    borrowed.BorrowScriptingString(text);
    out.Destroy();
    out.InitCopy(borrowed, kMemUTF16String);
}

float ImageScale(float width, float height, const Vector2f& image)
{
    return std::clamp(std::min(height / image.y, width / image.x), 0.0f, 1.0f);
}
} // namespace

bool HasBackground(const GUIStyleState& state) { return state.m_Background.Get() != nullptr; }

GUIContent& GUIContent::TempFromManaged(ScriptingObjectPtr managed)
{
    GUIContent& slot = s_TempContents[s_NextTemp];
    s_NextTemp = (s_NextTemp + 1) % 4;
    slot.m_Image = 0;
    if (managed == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        slot.m_Text = UTF16String();
        slot.m_Tooltip = UTF16String();
        return slot;
    }
    ScriptingClassPtr klass = ScriptingObjectGetClass(managed);
    ReadManagedString(managed, klass, "m_Text", slot.m_Text);
    ReadManagedString(managed, klass, "m_Tooltip", slot.m_Tooltip);
    if (ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, "m_Image"))
    {
        ScriptingObjectPtr image = *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<uint8_t*>(managed) + ScriptingFieldGetOffset(field));
        if (Object* native = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(image)))
            slot.m_Image = native->GetInstanceID();
    }
    return slot;
}

void IntersectRect(Rectf& a, const Rectf& b)
{
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    a.x = std::max(a.x, b.x);
    a.y = std::max(a.y, b.y);
    a.width = std::max(right - a.x, 0.0f);
    a.height = std::max(bottom - a.y, 0.0f);
}

GUIStyle::GUIStyle() = default;

void GUIStyle::SetDefaultFont(Font* font) { s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0; }

Font* GetBuiltinDefaultFont()
{
    if (Font* font = Resolve<Font>(s_BuiltinDefaultFont))
        return font;
    Font* font = TextRendering::GetDefaultFont();
    s_BuiltinDefaultFont = font != nullptr ? font->GetInstanceID() : 0;
    Font* resolved = Resolve<Font>(s_BuiltinDefaultFont);
    if (resolved == nullptr)
        LogString("Couldn't load default font or font material!");
    return resolved;
}

Font* GUIStyle::GetFont() const
{
    if (Font* own = Resolve<Font>(m_Font.GetInstanceID()))
        return own;
    if (Font* fallback = Resolve<Font>(s_DefaultFont))
        return fallback;
    return GetBuiltinDefaultFont();
}

float GUIStyle::GetLineHeight() const
{
    const Font* font = GetFont();
    if (font == nullptr)
        return 0;
    if (m_FontSize != 0 && font->m_FontSize != 0)
        return float(std::min(m_FontSize, 500)) * font->m_LineSpacing / float(font->m_FontSize);
    return font->m_LineSpacing;
}

const GUIStyleState& GUIStyle::SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const int32_t base = on ? kOnNormal : kNormal;
    const GUIStyleState* candidate = nullptr;
    const GUIStyleState& hover = m_States[base + kHover];
    if (isHover && HasBackground(hover))
        candidate = &hover;
    if (hasKeyboardFocus)
    {
        const GUIStyleState& focused = m_States[base + kFocused];
        if (HasBackground(focused))
            candidate = &focused;
        else if (HasBackground(hover))
            candidate = &hover;
    }
    const GUIStyleState& active = m_States[base + kActive];
    if (isHover && isActive && HasBackground(active))
        candidate = &active;
    if (candidate != nullptr && HasBackground(*candidate))
        return *candidate;
    const GUIStyleState& normal = m_States[base];
    if (on && !HasBackground(normal))
        return m_States[kNormal];
    return normal;
}

GUIContentLayout LayoutGUIContent(const Rectf& R, Vector2f image, Vector2f text, int32_t position, int32_t alignment, Vector2f offset)
{
    GUIContentLayout out;
    if (image.x > 0)
    {
        float f = 1;
        if (position == GUIStyle::kImageLeft)
            f = std::clamp(std::min(R.height / image.y, (R.width - text.x) / image.x), 0.0f, 1.0f);
        else if (position == GUIStyle::kImageAbove)
            f = std::clamp(std::min(R.width / image.x, (R.height - text.y) / image.y), 0.0f, 1.0f);
        else if (position == GUIStyle::kImageOnly)
            f = std::min({R.height / image.y, R.width / image.x, 1.0f});
        image = Vector2f(std::floor(image.x * f + 0.5f), std::floor(image.y * f + 0.5f));
    }
    Vector2f size;
    switch (position)
    {
        case GUIStyle::kImageLeft: size = Vector2f(image.x + text.x, std::max(image.y, text.y)); break;
        case GUIStyle::kImageAbove: size = Vector2f(std::max(image.x, text.x), image.y + text.y); break;
        case GUIStyle::kImageOnly: size = image; break;
        case GUIStyle::kTextOnly: size = text; break;
        default: return out;
    }
    out.contentSize = size;
    float h = 0, v = 0;
    if (alignment >= 0 && alignment <= 8)
    {
        h = float(alignment % 3) * 0.5f;
        v = float(alignment / 3) * 0.5f;
    }
    const float x0 = offset.x + R.x + h * (R.width - size.x);
    const float y0 = offset.y + R.y + v * (R.height - size.y);
    Vector2f imageAt, textAt;
    switch (position)
    {
        case GUIStyle::kImageLeft:
            imageAt = Vector2f(x0, y0 + (size.y - image.y) * 0.5f);
            textAt = Vector2f(image.x > 0 ? x0 + image.x + 1 : x0, y0 + (size.y - text.y) * 0.5f);
            break;
        case GUIStyle::kImageAbove:
            imageAt = Vector2f(std::floor(x0 + (size.x - image.x) * 0.5f + 0.5f), y0);
            textAt = Vector2f(x0 + (size.x - text.x) * 0.5f, y0 + image.y);
            break;
        case GUIStyle::kImageOnly: imageAt = Vector2f(std::floor(x0 + (size.x - image.x) * 0.5f + 0.5f), y0); break;
        default: textAt = Vector2f(x0, y0); break;
    }
    out.hasImage = position != GUIStyle::kTextOnly && image.x > 0;
    out.hasText = position != GUIStyle::kImageOnly && text.x > 0;
    if (out.hasImage)
        out.imageRect = Rectf{imageAt.x, imageAt.y, image.x, image.y};
    if (out.hasText)
        out.textRect = Rectf{textAt.x, textAt.y, text.x, text.y};
    return out;
}

CachedTextMesh* GUIStyle::GetTextMesh(const GUIState& state, const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const
{
    TextRendering::ITextRendering* text = GetITextRendering();
    if (text == nullptr)
        return nullptr;
    Rectf r = AlignToPixels(Inset(rect, m_Padding));
    r.width = std::ceil(r.width * 128.0f) / 128.0f;
    float wrapWidth = 0;
    if (m_WordWrap)
    {
        if (m_ImagePosition == kImageOnly)
            return nullptr;
        wrapWidth = r.width;
        if (m_ImagePosition == kImageLeft)
            if (Texture2D* image = ContentImage(content))
            {
                const Vector2f size(float(image->GetDataWidth()), float(image->GetDataHeight()));
                wrapWidth -= std::floor(size.x * ImageScale(r.width, r.height, size) + 0.5f);
            }
    }
    TextRendering::TextMeshRequest request;
    request.anchor = m_Alignment;
    request.alignment = 3;
    request.parseTags = m_RichText;
    request.pixelSnap = true;
    request.color = color;
    request.size = m_FontSize;
    request.wrapWidth = wrapWidth;
    request.tabSize = 16.0f;
    request.lineSpacing = 1.0f;
    request.pixelScale = state.m_PixelsPerPoint * GUIClip::GetScale(state.m_CanvasGUIState.m_GUIClipState);
    request.style = m_FontStyle;
    request.keepFrames = 5;
    return text->GetTextMesh(content.m_Text, GetFont(), request);
}

namespace
{
void DrawText(const GUIStyle& style, const Rectf& textRect, CachedTextMesh& mesh)
{
    Material* material = GetGUITextMaterial();
    GfxDevice* device = GetUncheckedGfxDevice();
    ShaderStateContext* context = ShaderStateContext::GetGlobal();
    if (material == nullptr || device == nullptr || context == nullptr)
        return;
    material->UnshareMaterialData();
    material->SetColor(ResolveFastPropertyName("_Color"), ColorRGBAf(1, 1, 1, 1));
    if (Font* font = style.GetFont())
        if (Texture* texture = Resolve<Texture>(font->GetTexture()))
            material->SetTexture(ResolveFastPropertyName("_MainTex"), texture);
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    Vector2f pixel;
    const Vector2f at = SnapGUIPointToPixel(TextRendering::GetTextPositionForAlignment(mesh.anchor, mesh.GetTextHeight(), textRect), pixel);
    Matrix4x4f view;
    view.MakeTranslation(Vector3f(at.x, at.y, 0));
    device->SetViewMatrix(view);
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const uint32_t channels = material->SetPass(pass, *context, 0);
        if (channels != 0xFFFFFFFFu)
            mesh.DrawMaterial(*device, channels, 0);
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
} // namespace

void GUIStyle::Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    Rectf r = rect;
    if (m_FixedWidth != 0)
        r.width = m_FixedWidth;
    if (m_FixedHeight != 0)
        r.height = m_FixedHeight;
    r = AlignToPixels(r);
    const GUIStyleState& selected = SelectState(isHover, isActive, on, hasKeyboardFocus);
    const Rectf& visible = state.m_CanvasGUIState.m_GUIClipState.visibleRect;

    GUIClip::SetClipTextureRect(visible);
    if (Texture2D* background = selected.m_Background.Get())
    {
        const Rectf grown{r.x - float(m_Overflow.left), r.y - float(m_Overflow.top), r.width + float(m_Overflow.left + m_Overflow.right),
                          r.height + float(m_Overflow.top + m_Overflow.bottom)};
        DrawTexture(grown, *background, m_Border, Multiply(state.color, state.backgroundColor));
    }

    const ColorRGBAf tint = Multiply(state.color, state.contentColor);
    const ColorRGBAf textColor = Multiply(selected.m_TextColor, tint);
    CachedTextMesh* mesh = nullptr;
    Vector2f textSize(0, 0);
    if (m_ImagePosition != kImageOnly && !content.m_Text.empty())
        if ((mesh = GetTextMesh(state, r, content, To32(textColor))) != nullptr)
            textSize = Vector2f(mesh->bounds.width, mesh->bounds.height);
    Texture2D* image = m_ImagePosition != kTextOnly ? ContentImage(content) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0, 0);
    const Rectf contentRect = AlignToPixels(Inset(r, m_Padding));
    GUIContentLayout layout = LayoutGUIContent(contentRect, imageSize, textSize, m_ImagePosition, m_Alignment, m_ContentOffset);
    if (layout.hasText)
        layout.textRect = AlignToPixels(layout.textRect);

    bool clipped = false;
    if (m_TextClipping == 1 && (layout.contentSize.x > contentRect.width || layout.contentSize.y > contentRect.height))
    {
        Rectf clip{contentRect.x + m_ContentOffset.x + m_ClipOffset.x, contentRect.y + m_ContentOffset.y + m_ClipOffset.y, contentRect.width,
                   contentRect.height};
        IntersectRect(clip, visible);
        if (clip.width == 0 || clip.height == 0)
            return;
        GUIClip::SetClipTextureRect(clip);
        clipped = true;
    }
    else
        GUIClip::SetClipTextureRect(visible);
    if (mesh != nullptr && layout.hasText && layout.textRect.width != 0)
        DrawText(*this, layout.textRect, *mesh);
    if (image != nullptr && layout.hasImage && layout.imageRect.width != 0)
        DrawTexture(layout.imageRect, *image, RectOffset(), tint);
    if (clipped)
        GUIClip::SetClipTextureRect(visible);
}

void GUIStyle::DrawWithControlID(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on) const
{
    const int32_t hot = state.globalInput->hotControl;
    const Vector2f mouse = state.currentEvent->mousePosition;
    const bool mouseOver = rect.x <= mouse.x && mouse.x < rect.x + rect.width && rect.y <= mouse.y && mouse.y < rect.y + rect.height;
    bool isHover = false, ownsTooltip = false;
    if (mouseOver && state.m_CanvasGUIState.m_GUIClipState.mouseInside != 0)
    {
        state.mouseUsed = 1;
        isHover = controlID == hot || hot == 0;
        ownsTooltip = true;
    }
    const bool hasKeyboardFocus = controlID == state.keyboardControl;
    const bool isActive = controlID == hot && mouseOver;
    Draw(state, rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (!content.m_Tooltip.empty())
    {
        if (controlID == hot || ownsTooltip)
            state.SetMouseTooltip(content.m_Tooltip);
        if (hasKeyboardFocus)
            state.SetKeyboardTooltip(content.m_Tooltip);
    }
}

Vector2f GUIStyle::CalcSize(const GUIState& state, const GUIContent& content) const
{
    if (m_FixedWidth != 0 && m_FixedHeight != 0)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f textSize(0, 0);
    if (!content.m_Text.empty() && m_ImagePosition != kImageOnly)
    {
        const ColorRGBAf color = Multiply(Multiply(state.color, state.contentColor), m_States[kNormal].m_TextColor);
        if (CachedTextMesh* mesh = GetTextMesh(state, Rectf{0, 0, 0, 0}, content, To32(color)))
            textSize = Vector2f(mesh->bounds.width, mesh->bounds.height);
    }
    Texture2D* image = m_ImagePosition != kTextOnly ? ContentImage(content) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0, 0);
    Vector2f size;
    switch (m_ImagePosition)
    {
        case kImageLeft: size = Vector2f(textSize.x + imageSize.x, std::max(textSize.y, imageSize.y)); break;
        case kImageAbove: size = Vector2f(std::max(textSize.x, imageSize.x), textSize.y + imageSize.y); break;
        case kImageOnly: size = imageSize; break;
        case kTextOnly: size = textSize; break;
        default: size = Vector2f(0, 0); break;
    }
    if (m_ImagePosition != kImageOnly && image == nullptr && content.m_Text.empty())
        size.y = GetLineHeight();
    return Vector2f(m_FixedWidth != 0 ? m_FixedWidth : size.x + float(m_Padding.left + m_Padding.right),
                    m_FixedHeight != 0 ? m_FixedHeight : size.y + float(m_Padding.top + m_Padding.bottom));
}

Object* GetDefaultSkinObject()
{
    if (Object* skin = DereferenceInstanceIDUntyped(s_DefaultSkin))
        return skin;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    s_DefaultSkin = resources.GetResourceInstanceID(MonoBehaviour::GetTypeStatic(), "GameSkin/GameSkin.guiskin");
    // The skin reads its script while it loads, and a load cannot load another object: nothing
    // preloads the built-in file's scripts, so the skin's goes first.
    if (s_DefaultSkin != 0)
        DereferenceInstanceIDUntyped(resources.GetResourceInstanceID(MonoScript::GetTypeStatic(), "GUISkin"));
    return DereferenceInstanceIDUntyped(s_DefaultSkin);
}

ScriptingObjectPtr GetDefaultSkin()
{
    MonoBehaviour* skin = dynamic_cast<MonoBehaviour*>(GetDefaultSkinObject());
    if (skin == nullptr)
    {
        ErrorString("Failed to find default skin in editor resources!");
        return nullptr;
    }
    return skin->GetInstance();
}

Material* GetGUIBlitMaterial() { return GUIMaterial(s_Materials[0]); }
Material* GetGUIBlendMaterial() { return GUIMaterial(s_Materials[1]); }
Material* GetGUITextMaterial() { return GUIMaterial(s_Materials[2]); }
Material* GetGUIRoundedRectMaterial() { return GUIMaterial(s_Materials[3]); }

void ReleaseTempGUIContents()
{
    for (GUIContent& slot : s_TempContents)
    {
        slot.m_Text.Destroy();
        slot.m_Tooltip.Destroy();
        slot.m_Image = 0;
    }
    s_NextTemp = 0;
}

void ForgetGUIMaterials()
{
    for (GUIMaterialSlot& slot : s_Materials)
        slot.instanceID = 0;
    ForgetGUIClipTexture();
}
