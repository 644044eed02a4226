#pragma once
// The blits and the GUI texture drawing that the render loops own, as texture conversion and
// scripts' blit calls reach them. The render loops install them with the global shader-pass
// context; absent, nothing is drawn and no blit material exists.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Slot.h"

class Material;
class RenderTexture;
class Texture;

enum GraphicsBlitFlags : uint32_t
{
    kBlitSetRenderTarget = 1u << 0,
    kBlitBindMainTexture = 1u << 1,
};

// The built-in blit materials by index.
enum BuiltinBlitMaterial : int32_t
{
    kBlitMaterialConvertTexture = 3,
};

// What Graphics.DrawTexture hands on: rectangles as x, y, width, height.
struct GUITextureDraw
{
    float screenRect[4];
    float sourceRect[4];
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBA32 color;
    Vector4f firstVector, secondVector;
    Texture* texture;
    Material* material;
    int32_t pass;
};

class IGraphicsBlit
{
public:
    virtual ~IGraphicsBlit() = default;
    // Slice: the destination's depth slice for array and volume targets (-1 all), else 0.
    virtual void Blit(Texture* source, RenderTexture* destination, int32_t slice, Vector2f scale, Vector2f offset, uint32_t flags) = 0;
    // Pass -1 draws every pass; face 0 to 5 draws into that cube face, -1 none.
    virtual void BlitWithMaterial(Texture* source, RenderTexture* destination, int32_t slice, Material* material, int32_t pass, uint32_t flags,
                                  int32_t face, Vector2f scale, Vector2f offset) = 0;
    // Null (after its message) while the shader is missing.
    virtual Material* GetBlitMaterial(int32_t index) = 0;
    virtual void DrawGUITexture(const GUITextureDraw& draw) = 0;
};
extern Slot<IGraphicsBlit> gGraphicsBlit;
