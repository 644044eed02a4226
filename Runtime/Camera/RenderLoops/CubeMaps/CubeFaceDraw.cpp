#include "Runtime/Camera/RenderLoops/CubeMaps/CubeFaceDraw.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"

const Vector3f kCubeFaceCorners[6][4] = {
    {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
    {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
    {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
    {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)},
};

namespace
{
constexpr uint32_t kNoPassApplied = 0xFFFFFFFFu;
constexpr uint32_t kPositionAndTexCoord0 = 0x11;
} // namespace

void DrawCubeFace(GfxDevice& device, ShaderStateContext& context, const CubeFaceDrawState& state, RenderTexture* target, int32_t mip, int32_t face,
                  float depth)
{
    if (face < 0 || face > 5)
        return;
    SetActiveRenderTexture(target, mip, face, 0, 0);
    if (GetGraphicsCaps().alwaysClearColor)
        device.Clear(1, ColorRGBAf(1, 0, 0, 0), 1, 0);
    Shader* shader = state.material != nullptr ? state.material->GetShader() : nullptr;
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (form == nullptr || state.material->SetPass(state.pass, context, form->activeSubShader) == kNoPassApplied)
        return;
    if (state.properties != nullptr)
        device.SetShaderPropertiesCopied(*state.properties);
    // Quad corners (0,0), (0,1), (1,1), (1,0) carry c0, c3, c2, c1.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const int order[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kImmediateQuads, kPositionAndTexCoord0);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& direction = kCubeFaceCorners[face][order[i]];
        device.ImmediateTexCoord(0, direction.x, direction.y, direction.z);
        device.ImmediateVertex(corners[i][0], corners[i][1], depth);
    }
    device.ImmediateEnd();
}
