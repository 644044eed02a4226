#pragma once
// Drawing one face (and mip) of a cube render texture with a material pass: a quad over the
// face whose texture coordinates are the face's corner directions, for the cube-map filters.
#include <cstdint>
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class Material;
class RenderTexture;
class ShaderPropertySheet;
struct ShaderStateContext;

// Corner directions c0..c3 of faces +X, -X, +Y, -Y, +Z, -Z.
extern const Vector3f kCubeFaceCorners[6][4];

struct CubeFaceDrawState
{
    Material* material = nullptr;
    int32_t pass = 0;
    // Handed to the device after the pass (null: none).
    const ShaderPropertySheet* properties = nullptr;
};

void DrawCubeFace(GfxDevice& device, ShaderStateContext& context, const CubeFaceDrawState& state, RenderTexture* target, int32_t mip, int32_t face,
                  float depth);
