#include "Modules/IMGUI/GUIClip.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/ScreenManager.h"

const GUIClipEntry kScreenClip{{-10000, -10000, 40000, 40000}, {-10000, -10000, 40000, 40000}, {10000, 10000}, {0, 0}, {0, 0}};

namespace
{
constexpr int32_t kBuiltinMatrixGUIClipTexture = 14;
int32_t s_ClipTexture = 0;

// x and y of m * (p, 0, 1), divided by w; (0, 0) when w is too small to divide by.
Vector2f TransformPoint(const Matrix4x4f& m, Vector2f p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0, 0);
    return Vector2f(x / w, y / w);
}

float AxisLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}

bool Overlap(const Rectf& a, const Rectf& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Vector2f TargetSize(int32_t display)
{
    if (RenderTexture* target = GetActiveRenderTexture(0))
        return Vector2f(float(target->GetDataWidth()), float(target->GetDataHeight()));
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        const ScreenRect rect = screen->GetDisplayRect(display);
        return Vector2f(rect.width, rect.height);
    }
    return Vector2f(0, 0);
}

void ClipTexel(Texture2D&, void* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (texel != nullptr)
        *static_cast<uint8_t*>(texel) = (x != 0 && x != width - 1 && y != 0 && y != height - 1) ? 255 : 0;
}
} // namespace

Matrix4x4f GUIClipTextureMatrix(const Rectf& r)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float m00 = r.width > 0 ? 0.875f / r.width : inf;
    const float m11 = r.height > 0 ? 0.875f / r.height : inf;
    Matrix4x4f m(m00, 0, 0, 0.0625f - r.x * m00, 0, m11, 0, 0.0625f - r.y * m11, 0, 0, 0, 1, 0, 0, 0, 1);
    return m;
}

namespace GUIClip
{
Vector2f Unclip(const GUIClipState& state, Vector2f point) { return TransformPoint(state.inverseGuiMatrix, point); }

void BeginOnGUI(GUIClipState& state, InputEvent& event)
{
    state.mousePosition = event.mousePosition;
    state.previousMousePosition = event.mousePosition - event.delta;
    state.worldMatrix = state.inverseWorldMatrix = state.guiMatrix = state.inverseGuiMatrix = Matrix4x4f::identity;
    state.clipStack.clear();
    Apply(state, event);
}

void Apply(GUIClipState& state, InputEvent& event)
{
    const GUIClipEntry& top = state.clipStack.empty() ? kScreenClip : state.clipStack.back();
    state.worldMatrix = state.guiMatrix;
    if (!InvertMatrixGeneral(state.worldMatrix, state.inverseWorldMatrix))
        state.inverseWorldMatrix = Matrix4x4f::identity;
    state.scale = (AxisLength(state.worldMatrix, 0) + AxisLength(state.worldMatrix, 1)) * 0.5f;

    const Rectf& clip = top.rect;
    const Vector2f corners[4] = {TransformPoint(state.inverseWorldMatrix, Vector2f(clip.x, clip.y)),
                                 TransformPoint(state.inverseWorldMatrix, Vector2f(clip.x + clip.width, clip.y)),
                                 TransformPoint(state.inverseWorldMatrix, Vector2f(clip.x, clip.y + clip.height)),
                                 TransformPoint(state.inverseWorldMatrix, Vector2f(clip.x + clip.width, clip.y + clip.height))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vector2f& c : corners)
    {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
    }
    state.visibleRect = Rectf{minX, minY, maxX - minX, maxY - minY};

    const Vector2f mouse = Unclip(state, state.mousePosition);
    event.mousePosition = mouse;
    if (event.rawType != InputEvent::kScrollWheel)
        event.delta = mouse - Unclip(state, state.previousMousePosition);

    const Vector2f q = TransformPoint(state.inverseWorldMatrix, state.mousePosition);
    Rectf test = state.visibleRect;
    if (Overlap(clip, state.visibleRect))
    {
        const float left = std::min(clip.x, test.x), topY = std::min(clip.y, test.y);
        const float right = std::max(clip.x + clip.width, test.x + test.width), bottom = std::max(clip.y + clip.height, test.y + test.height);
        test = Rectf{left, topY, right - left, bottom - topY};
    }
    const bool inside = test.x <= q.x && q.x < test.x + test.width && test.y <= q.y && q.y < test.y + test.height;
    state.mouseInside = inside ? -1 : 0;

    if (event.rawType != InputEvent::kRepaint)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    const Vector2f size = TargetSize(event.displayIndex);
    SetGUIScreenSize(size);
    if (device == nullptr || !(size.x > 0) || !(size.y > 0))
        return;
    const Vector3f s(std::max(clip.width, 0.0f) / size.x, std::max(clip.height, 0.0f) / size.y, 1.0f);
    const Vector2f o(clip.x - top.renderOffset.x, clip.y - top.renderOffset.y);
    const Vector2f p = TransformPoint(state.worldMatrix, o);
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(s.x * p.x, s.y * p.y, 0));
    m.ScaleColumns(s);
    device->SetViewport(RectInt{0, 0, int32_t(size.x), int32_t(size.y)});
    const Vector2f q2 = TransformPoint(state.worldMatrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const float left = s.x * q2.x, topEdge = s.y * q2.y;
    Matrix4x4f n = m;
    n.MultiplyInPlace(state.worldMatrix);
    const float pixelsPerPoint = GetGUIState().m_PixelsPerPoint;
    Matrix4x4f projection;
    projection.MakeOrthographic(left, left + clip.width / pixelsPerPoint, topEdge + clip.height / pixelsPerPoint, topEdge, -1.0f, 100.0f);
    projection.MultiplyInPlace(n);
    Matrix4x4f inverse;
    if (!InvertMatrixGeneral(projection, inverse))
        inverse = Matrix4x4f::identity;
    SetGUIClipMatrices(projection, inverse);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
    SetClipTextureRect(state.visibleRect);
}

void EndOnGUI(GUIClipState& state, InputEvent& event)
{
    state.scale = 1.0f;
    event.delta = state.mousePosition - state.previousMousePosition;
    event.mousePosition = state.mousePosition;
    SetGUIScreenSize(Vector2f(0, 0));
}

void SetClipTextureRect(const Rectf& rect)
{
    Vector4f pixels;
    const Vector4f aligned = SnapGUIRectToPixels(Vector4f(rect.x, rect.y, rect.width, rect.height), pixels);
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    BuiltinParamValues& params = device->GetBuiltinParamValues();
    params.matrices[kBuiltinMatrixGUIClipTexture] = GUIClipTextureMatrix(Rectf{aligned.x, aligned.y, aligned.z, aligned.w});
    params.changed = 1;
}
} // namespace GUIClip

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* texture = dynamic_cast<Texture2D*>(DereferenceInstanceIDUntyped(s_ClipTexture)))
        return texture;
    Texture2D* texture = CreateTextureFromCallback("VexalGUIClip", 16, 16, kTexFormatAlpha8, &ClipTexel, false, false);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapMode(kTexWrapClamp);
    s_ClipTexture = texture->GetInstanceID();
    return texture;
}

void ForgetGUIClipTexture() { s_ClipTexture = 0; }
