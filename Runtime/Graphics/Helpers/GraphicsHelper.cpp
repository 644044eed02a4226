#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
StaticVertexFormat s_BlitQuadFormat(kBlitQuadChannels);

bool IsMemoryless(const RenderSurfaceBase* surface) { return surface != nullptr && (surface->flags & kSurfaceCreateMemoryless) != 0; }

void ResolveActions(const RenderSurfaceBase* surface, uint8_t& load, uint8_t& store, const char* loadWarning, const char* storeWarning)
{
    if (!IsMemoryless(surface))
        return;
    if (load == kGfxLoadActionLoad)
    {
        load = kGfxLoadActionDontCare;
        LogMessageOnce(loadWarning, kLogModeWarning, 0);
    }
    if (store == kGfxStoreActionStore)
    {
        store = kGfxStoreActionDontCare;
        LogMessageOnce(storeWarning, kLogModeWarning, 0);
    }
}
} // namespace

bool ViewportCoversTarget(GfxDevice& device)
{
    const RectInt viewport = device.GetViewport();
    const int32_t mip = device.GetActiveMipLevel();
    const int32_t width = std::max(1, device.GetCurrentTargetWidth() >> mip);
    const int32_t height = std::max(1, device.GetCurrentTargetHeight() >> mip);
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

void GraphicsHelper::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderStateContext* context)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool covers = ViewportCoversTarget(device);
    const bool stereoEye = device.GetSinglePassStereo() != 0 && device.GetActiveStereoEye() != 3;
    if ((!covers && !caps.hasScissoredClear) || stereoEye || caps.forceClearByDrawing)
    {
        DrawClearQuad(clearFlags, color, context);
        return;
    }
    if (covers)
    {
        device.Clear(clearFlags, color, depth, stencil);
        return;
    }
    const bool scissored = device.IsScissorEnabled();
    const RectInt previous = device.GetScissorRect();
    device.SetScissorRect(device.GetViewport());
    device.Clear(clearFlags, color, depth, stencil);
    if (scissored)
        device.SetScissorRect(previous);
    else
        device.DisableScissor();
}

void DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderStateContext* context)
{
    Shader* shader = GetClearShader();
    ShaderLabShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return;
    const int32_t active = std::clamp<int32_t>(runtime->activeSubShader, 0, int32_t(runtime->subShaders.size()) - 1);
    if (runtime->subShaders[size_t(active)]->passes.size() != 8)
        return;
    if (context == nullptr)
        context = ShaderStateContext::GetGlobal();
    if (context == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.MakeOrthographic(0, 1, 0, 1, -1, 100);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    const bool stereo = device.GetSinglePassStereo() != 0;
    if (stereo)
    {
        device.SaveStereoGlobals();
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
            device.SetStereoMatrix(eye, kStereoMatrixViewProjection, ortho);
        }
    }
    const bool wireframe = device.GetWireframe();
    const bool stencilAllowed = context->stencilAllowed;
    context->stencilAllowed = true;
    const int32_t passIndex = int32_t(clearFlags & 7);
    if (runtime->GetPass(active, passIndex)->ApplyPass(0, runtime->defaultProperties, *context, shader, passIndex, nullptr, nullptr, nullptr) != 0xFFFFFFFFu)
    {
        device.SetWireframe(false);
        device.ImmediateBegin(kImmediateQuads, 0x9);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0, 0, -100);
        device.ImmediateVertex(0, 1, -100);
        device.ImmediateVertex(1, 1, -100);
        device.ImmediateVertex(1, 0, -100);
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
    context->stencilAllowed = stencilAllowed;
    if (stereo)
        device.RestoreStereoGlobals();
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

bool WriteBlitQuad(GfxDevice& device, bool flip, float x, float y, float width, float height)
{
    DynamicVBO* vbo = GetDynamicVBO(device);
    void* vertices = nullptr;
    if (vbo == nullptr || !vbo->GetChunkWith16BitIndices(20, 4, 0, 2, &vertices, nullptr) || vertices == nullptr)
        return false;
    const float vA = flip ? y + height : y, vB = flip ? y : y + height;
    const float quad[4][5] = {{0, 0, 0.1f, x, vA}, {0, 1, 0.1f, x, vB}, {1, 1, 0.1f, x + width, vB}, {1, 0, 0.1f, x + width, vA}};
    std::memcpy(vertices, quad, sizeof(quad));
    vbo->ReleaseChunk(4, 0);
    return true;
}

void DrawBlitQuad(GfxDevice& device, uint32_t inputChannels)
{
    DynamicVBO* vbo = GetDynamicVBO(device);
    MeshVertexFormat* format = s_BlitQuadFormat.GetVertexFormat();
    if (vbo == nullptr)
        return;
    vbo->DrawChunk(format != nullptr ? format->GetVertexDeclaration(device, inputChannels) : nullptr);
}

void ResolveMemorylessSurfaceActions(RenderTargetSetup& setup)
{
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
        ResolveActions(setup.color[i], setup.colorLoadAction[i], setup.colorStoreAction[i], "Ignoring color surface load action as it is memoryless",
                       "Ignoring color surface store action as it is memoryless");
    ResolveActions(setup.depth, setup.depthLoadAction, setup.depthStoreAction, "Ignoring depth surface load action as it is memoryless",
                   "Ignoring depth surface store action as it is memoryless");
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, uint32_t colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int32_t mipLevel,
                                  int32_t cubeFace, int32_t depthSlice, uint32_t flags)
{
    RenderTargetSetup setup = {};
    setup.colorCount = std::min<uint32_t>(colorCount, 8);
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        setup.color[i] = colors[i];
        if (colors[i] == nullptr)
            continue;
        setup.colorLoadAction[i] = colors[i]->loadAction;
        setup.colorStoreAction[i] = colors[i]->storeAction;
        if (!IsMemoryless(colors[i]))
            colors[i]->loadAction = kGfxLoadActionLoad;
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        if (!IsMemoryless(depth))
            depth->loadAction = kGfxLoadActionLoad;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    ResolveMemorylessSurfaceActions(setup);
    device.SetRenderTargets(setup);
}

void PackStageParameters(std::vector<uint8_t>& buffer, GpuProgram** programs, const GpuProgramParameters** parameters, const uint8_t** values,
                         GpuProgram* const* stagePrograms, const GpuProgramParameters* const* stageParameters, const ShaderPropertySheet* first,
                         const ShaderPropertySheet* second, WriteStageValuesFunction* write)
{
    size_t offsets[6] = {};
    for (int stage = 0; stage < 6; ++stage)
    {
        programs[stage] = nullptr;
        parameters[stage] = nullptr;
        values[stage] = nullptr;
        if (stagePrograms[stage] == nullptr || stageParameters[stage] == nullptr)
            continue;
        offsets[stage] = buffer.size();
        write(*stagePrograms[stage], *stageParameters[stage], first, second, buffer);
        programs[stage] = stagePrograms[stage];
        parameters[stage] = stageParameters[stage];
    }
    // The buffer may have moved while it grew: pointers only now.
    for (int stage = 0; stage < 6; ++stage)
        if (programs[stage] != nullptr)
            values[stage] = buffer.data() + offsets[stage];
}
