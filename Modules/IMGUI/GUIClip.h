#pragma once
// The clip state every GUI state carries: where the mouse is in GUI space, the visible rectangle,
// and for a Repaint the device set up so that one GUI unit is one pixel, origin top left, with the
// clip texture matrix of the visible area. The screen clip is the only clip in this player.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/DynamicArray.h"

struct InputEvent;
class Texture2D;

struct GUIClipEntry
{
    Rectf rect;
    Rectf requestedRect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};
// (-10000, -10000, 40000, 40000) scrolled by (10000, 10000): GUI coordinates are screen pixels.
extern const GUIClipEntry kScreenClip;

struct GUIClipState
{
    dynamic_array<GUIClipEntry> clipStack{kMemEditorGui};
    Matrix4x4f guiMatrix = Matrix4x4f::identity;
    Matrix4x4f inverseGuiMatrix = Matrix4x4f::identity;
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    Matrix4x4f inverseWorldMatrix = Matrix4x4f::identity;
    Vector2f mousePosition{0, 0};
    Vector2f previousMousePosition{0, 0};
    Rectf visibleRect;
    float scale = 1.0f;
    // -1 when the mouse lies inside the visible area, else 0.
    int32_t mouseInside = 0;
};

namespace GUIClip
{
void BeginOnGUI(GUIClipState& state, InputEvent& event);
void EndOnGUI(GUIClipState& state, InputEvent& event);
void Apply(GUIClipState& state, InputEvent& event);
Vector2f Unclip(const GUIClipState& state, Vector2f point);
// Aligns the rectangle to device pixels and makes its clip texture matrix the device's.
void SetClipTextureRect(const Rectf& rect);
inline float GetScale(const GUIClipState& state) { return state.scale; }
} // namespace GUIClip

// Maps R onto texture coordinates 0.0625..0.9375, the texels inside the clip texture's border.
Matrix4x4f GUIClipTextureMatrix(const Rectf& rect);

// The 16 x 16 alpha texture "VexalGUIClip": 255 inside, 0 on the one-texel border.
Texture2D* GetGUIClipTexture();
void ForgetGUIClipTexture();
