// Executing a command buffer: the state is built, the stream is walked once applying each
// command, and the device is put back as it was found. Errors skip one command; only an
// unknown kind ends the walk.
#include <cstring>
#include "Runtime/Camera/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/Graphics/AsyncReadback/AsyncReadbackManager.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include "Runtime/Graphics/Helpers/CopyTexture.h"
#include "Runtime/Graphics/Helpers/GpuFencePool.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Helpers/ProceduralDraws.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kInvalidPassMessages[6] = {
    "RenderingCommandBuffer: invalid pass index %i in DrawRenderer",
    "RenderingCommandBuffer: invalid pass index %i in DrawMesh",
    "RenderingCommandBuffer: invalid pass index %i in DrawProcedural",
    "RenderingCommandBuffer: invalid pass index %i in DrawProceduralIndirect",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstanced",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstancedIndirect",
};

bool IsAsyncComputeKind(int32_t kind) { return (kind >= 6 && kind <= 10) || kind == 19 || (kind >= 37 && kind <= 41); }

// The scale kind of a command's matrix, with the odd-negative bit for a mirroring one.
uint32_t MatrixTransformType(const Matrix4x4f& m)
{
    const float det = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
                      m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
                      m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
    return uint32_t(ClassifyMatrixScale(m, 1e-5f)) | (det < 0.0f ? 4u : 0u);
}

// The device buffer of a compute buffer's handle, null when no buffer has it.
GfxBuffer* ArgumentsBuffer(uint32_t handle)
{
    for (ComputeBuffer* b = ComputeBuffer::First(); b != nullptr && handle != 0; b = b->Next())
        if (b->GetBufferID() == handle)
            return b->GetDeviceBuffer();
    return nullptr;
}

template <class T>
T* ResolveObject(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(DereferenceInstanceIDUntyped(instanceID)) : nullptr;
}

// What the walk must put back at its end.
struct SavedDeviceState
{
    float depthBias = 0, slopeDepthBias = 0;
    bool scissorOn = false;
    RectInt scissor{};
    Matrix4x4f view, world, projection;
    SavedRenderTargets targets;

    explicit SavedDeviceState(GfxDevice& device) : targets(device)
    {
        device.GetGlobalDepthBias(&depthBias, &slopeDepthBias);
        scissorOn = device.IsScissorEnabled();
        scissor = device.GetScissorRect();
        view = device.GetViewMatrix();
        world = device.GetWorldMatrix();
        projection = device.GetProjectionMatrix();
    }
};

class Executor
{
public:
    Executor(const RenderingCommandBuffer& buffer, ShaderStateContext& context, RenderNodeQueue& queue, CommandBufferState& state, int32_t queueValue)
        : m_Buffer(buffer), m_Context(context), m_Queue(queue), m_State(state), m_Device(GetGfxDevice()), m_QueueValue(queueValue)
    {
    }

    void Run(bool keepState);

    // One handler per command kind; a variable block moves blockEnd past its payload.
#define RENDER_COMMAND_HANDLER(kind, name, align, bytes) void On##name(const uint8_t* block, size_t& blockEnd);
    RENDER_COMMAND_LIST(RENDER_COMMAND_HANDLER)
#undef RENDER_COMMAND_HANDLER

private:
    // The handler of the kind's row.
    void Dispatch(int32_t kind, const uint8_t* block, size_t& blockEnd)
    {
        switch (kind)
        {
#define RENDER_COMMAND_HANDLER(kind, name, align, bytes) \
    case kind: On##name(block, blockEnd); return;
            RENDER_COMMAND_LIST(RENDER_COMMAND_HANDLER)
#undef RENDER_COMMAND_HANDLER
            default: return;
        }
    }
    void SetGlobalArray(const uint8_t* block, size_t& blockEnd, int32_t type);
    void GpuSyncRecordAt(const uint8_t* block, bool begin);

    Texture* Target(const CommandTarget& target, const dynamic_array<Texture*>& list, const char* caller, bool& ok) const
    {
        Texture* texture = target.index >= 0 && size_t(target.index) < list.size() ? list[size_t(target.index)] : nullptr;
        ok = m_State.GetAndCheckRT(target.type, target.nameID, caller, texture);
        return texture;
    }
    // The queue index of a draw entry's node, -1 for none.
    int32_t NodeOfEntry(int32_t entry) const
    {
        return entry >= 0 && size_t(entry) < m_State.nodeIndices.size() ? m_State.nodeIndices[size_t(entry)] : -1;
    }
    ShaderPropertySheet* Sheet(int32_t index) const
    {
        return index >= 0 && size_t(index) < m_Buffer.GetPropertySheets().size() ? m_Buffer.GetPropertySheets()[size_t(index)] : nullptr;
    }
    void DrawWithMaterial(int32_t kindIndex, int32_t materialIndex, int32_t pass, int32_t sheet, const auto& drawPass);
    void SetRenderTarget(const RenderCommandSetRenderTarget& c);
    void SetRenderTargetMulti(const RenderCommandSetRenderTargetMulti& c);
    void Blit(const RenderCommandBlit& c);
    void GetTemporaryRT(const RenderCommandGetTemporaryRT& c);
    void SetBuiltinOrGlobal(int32_t nameID, const float* values, bool matrix);
    void RequestReadback(const AsyncReadbackRequest& request, void* callback);

    const RenderingCommandBuffer& m_Buffer;
    ShaderStateContext& m_Context;
    RenderNodeQueue& m_Queue;
    CommandBufferState& m_State;
    GfxDevice& m_Device;
    int32_t m_QueueValue;
    bool m_TargetsChanged = false;
    bool m_ScissorChanged = false;
    RenderTexture* m_ShadowModeTexture = nullptr;
    int32_t m_ShadowModeFilter = 0;
    // The stage programs the last applied pass chose; instanced draws lay out from them.
    ShaderLabSubProgram* m_PassPrograms[kShaderStageCount] = {};
};

void Executor::Run(bool keepState)
{
    const GrowableBuffer& stream = m_Buffer.GetStream();
    if (stream.GetSize() == 0)
        return;
    const SavedDeviceState saved(m_Device);
    const uint8_t savedFlag = m_Context.executingCommandBuffer;
    m_Context.executingCommandBuffer = 1;

    int32_t previous = kRenderCommandCount;
    size_t position = 0;
    while (position < stream.GetSize())
    {
        position = GrowableBuffer::Align(position, 4);
        uint32_t kind;
        std::memcpy(&kind, stream.GetData() + position, 4);
        position += 4;
        if (kind >= uint32_t(kRenderCommandCount))
        {
            LogMessageOnce(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", int32_t(kind), previous,
                                  m_Buffer.GetName().c_str())
                               .c_str(),
                           kLogModeError, 0);
            break;
        }
        const RenderCommandLayout layout = kRenderCommandLayouts[kind];
        if (layout.alignment != 0)
            position = GrowableBuffer::Align(position, layout.alignment);
        size_t end = position + layout.bytes;
        Dispatch(int32_t(kind), stream.GetData() + position, end);
        position = end;
        if (m_QueueValue != kGraphicsQueue && !IsAsyncComputeKind(int32_t(kind)))
            LogMessageOnce(Format("Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed in async "
                                  "compute: (previous command: %d)",
                                  m_Buffer.GetName().c_str(), int32_t(kind), previous)
                               .c_str(),
                           kLogModeError, 0);
        previous = int32_t(kind);
    }

    if (keepState)
        return;
    if (m_ShadowModeTexture != nullptr)
    {
        m_ShadowModeTexture->SetShadowSamplingMode(0);
        m_ShadowModeTexture->SetFilterMode(m_ShadowModeFilter);
    }
    if (m_TargetsChanged)
        saved.targets.Restore(0);
    m_Context.executingCommandBuffer = savedFlag;
    m_Device.SetGlobalDepthBias(saved.depthBias, saved.slopeDepthBias);
    if (m_ScissorChanged)
    {
        if (!saved.scissorOn)
            m_Device.DisableScissor();
        else
            m_Device.SetScissorRect(saved.scissor);
    }
    m_Device.SetProjectionMatrix(saved.projection);
    m_Device.SetViewMatrix(saved.view);
    m_Device.SetWorldMatrix(saved.world);
    UpdateCameraClipPlanes(m_Device);
}

// Kinds 0 to 5: the material's passes (-1 all of them) with its keywords, and the instanced
// kinds' own, added to the global set for the command; `drawPass` draws once per applied pass
// with its channel mask.
void Executor::DrawWithMaterial(int32_t kindIndex, int32_t materialIndex, int32_t pass, int32_t sheet, const auto& drawPass)
{
    if (materialIndex < 0 || size_t(materialIndex) >= m_State.sharedMaterials.size())
        return;
    SharedMaterialData* data = m_State.sharedMaterials[size_t(materialIndex)];
    Shader* shader = m_State.shaders[size_t(materialIndex)];
    ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (data == nullptr || form == nullptr || form->subShaders.empty())
        return;
    const ShaderLabSubShader& sub = *form->subShaders[size_t(form->activeSubShader)];
    const int32_t passCount = int32_t(sub.passes.size());
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        LogMessageOnce(Format(kInvalidPassMessages[kindIndex], pass).c_str(), kLogModeError, 0);
        return;
    }
    const ShaderKeywordSet savedKeywords = m_Context.keywords;
    for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        m_Context.keywords.words[w] |= data->keywords.words[w];
    if (kindIndex == 4)
    {
        m_Context.keywords.Enable(kKeywordInstancingOn);
        m_Context.keywords.Disable(kKeywordProceduralInstancingOn);
    }
    else if (kindIndex == 5)
        m_Context.keywords.Enable(kKeywordProceduralInstancingOn);
    const ShaderPropertySheet* properties = Sheet(sheet);
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t last = pass == -1 ? passCount : pass + 1;
    for (int32_t p = first; p < last; ++p)
    {
        const uint32_t channels = sub.passes[size_t(p)]->ApplyPass(data->stateKey, &data->properties, m_Context, shader, p, nullptr, m_PassPrograms, nullptr);
        if (channels == 0xFFFFFFFFu)
            continue;
        if (properties != nullptr)
            m_Device.SetShaderPropertiesShared(*properties);
        drawPass(channels);
    }
    m_Context.keywords = savedKeywords;
}

void Executor::SetRenderTarget(const RenderCommandSetRenderTarget& c)
{
    bool ok;
    Texture* texture = Target(c.target, m_State.renderTargets, "SetRenderTarget", ok);
    if (!ok)
        return;
    RenderTexture* rt = AsCreatedRenderTexture(texture);
    uint32_t flags = 0;
    if (c.colorLoad == 2)
        flags |= kSetActiveDontLoadColor;
    if (c.depthLoad == 2)
        flags |= kSetActiveDontLoadDepth;
    if (rt != nullptr && c.colorStore == 3 && rt->GetColorSurface() != nullptr)
        m_Device.SetSurfaceStoreAction(rt->GetColorSurface(), 3);
    if (rt != nullptr && c.depthStore == 3 && rt->GetDepthSurface() != nullptr)
        m_Device.SetSurfaceStoreAction(rt->GetDepthSurface(), 3);
    SetActiveRenderTexture(rt, c.mipLevel, c.cubeFace, c.depthSlice, flags);
    m_TargetsChanged = true;
}

void Executor::SetRenderTargetMulti(const RenderCommandSetRenderTargetMulti& c)
{
    RenderSurfaceBase* colors[8] = {};
    RenderTexture* textures[8] = {};
    const int32_t count = c.colorCount < 0 ? 0 : c.colorCount > 8 ? 8
                                                                  : c.colorCount;
    for (int32_t i = 0; i < count; ++i)
    {
        bool ok;
        Texture* texture = Target(CommandTarget{c.colorIndex[i], c.colorType[i], c.colorNameID[i]}, m_State.renderTargets, "SetRenderTarget color buffer", ok);
        if (!ok)
            return;
        textures[i] = AsCreatedRenderTexture(texture);
        colors[i] = textures[i] != nullptr ? textures[i]->GetColorSurface() : m_Device.GetBackBufferColorSurface();
        if (c.colorStore[i] == 3 && colors[i] != nullptr)
            m_Device.SetSurfaceStoreAction(colors[i], 3);
    }
    bool ok;
    RenderTexture* depthTexture = AsCreatedRenderTexture(Target(c.depth, m_State.renderTargets, "SetRenderTarget depth buffer", ok));
    if (!ok)
        return;
    RenderSurfaceBase* depth = depthTexture != nullptr ? depthTexture->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    if (c.depthStore == 3 && depth != nullptr)
        m_Device.SetSurfaceStoreAction(depth, 3);
    uint32_t flags = (c.colorLoad[0] == 2 ? kSetActiveDontLoadColor : 0u) | (c.depthLoad == 2 ? kSetActiveDontLoadDepth : 0u);
    SetActiveRenderTextureMRT(count, colors, depth, textures, c.mipLevel, c.cubeFace, c.depthSlice, flags);
    m_TargetsChanged = true;
}

void Executor::Blit(const RenderCommandBlit& c)
{
    Texture* source = c.source.index >= 0 && size_t(c.source.index) < m_State.textures.size() ? m_State.textures[size_t(c.source.index)] : nullptr;
    bool ok = true;
    if (source == nullptr && c.source.type != kRTTypeCurrentActive)
        source = Target(c.source, m_State.textures, "Blit source", ok);
    Material* material = c.material >= 0 && size_t(c.material) < m_State.materials.size() ? m_State.materials[size_t(c.material)] : nullptr;
    uint32_t flags = c.destination.type != kRTTypeCurrentActive ? kBlitSetRenderTarget : 0u;
    SharedMaterialData* data = material != nullptr ? m_State.sharedMaterials[size_t(c.material)] : nullptr;
    if (source != nullptr && data != nullptr && data->properties.HasProperty(ResolveFastPropertyName("_MainTex")))
        flags |= kBlitBindMainTexture;
    // The active target is taken after the flags.
    if (c.source.type == kRTTypeCurrentActive)
        source = GetActiveRenderTexture(0);
    bool destinationOk;
    Texture* destination = Target(c.destination, m_State.renderTargets, "Blit destination", destinationOk);
    if (!ok || !destinationOk)
        return;
    RenderTexture* target = AsCreatedRenderTexture(destination);
    int32_t slice = 0;
    if (c.destination.type == kRTTypeCurrentActive)
        slice = m_Device.GetActiveDepthSlice();
    else if (source != nullptr && target != nullptr && source->GetDimension() == 5 && target->GetDimension() == 5 && target->GetUsageMode() == 2)
        slice = -1;
    if (IGraphicsBlit* blit = gGraphicsBlit.Get())
    {
        if (material == nullptr)
            blit->Blit(source, target, slice, Vector2f(c.scaleX, c.scaleY), Vector2f(c.offsetX, c.offsetY), flags);
        else
            blit->BlitWithMaterial(source, target, slice, material, c.pass, flags, -1, Vector2f(1, 1), Vector2f(0, 0));
    }
    m_TargetsChanged = true;
}

void Executor::GetTemporaryRT(const RenderCommandGetTemporaryRT& c)
{
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return;
    const RenderCommandDescriptor& d = c.descriptor;
    RenderTextureDescriptor desc;
    desc.width = d.width;
    desc.height = d.height;
    desc.antiAliasing = d.antiAliasing;
    desc.volumeDepth = d.volumeDepth;
    desc.colorFormat = d.colorFormat;
    desc.depthFormat = d.depthFormat;
    desc.dimension = d.dimension;
    desc.shadowSamplingMode = d.shadowSamplingMode;
    desc.usageMode = d.stereoUsage;
    desc.flags = d.flags;
    desc.memoryless = d.memoryless;
    if (c.useDeviceStereo != 0)
        desc.usageMode = m_Device.GetSinglePassStereo() != 0 ? 2 : 0;
    RenderTexture* texture = manager->GetTextures().GetTempBuffer(desc);
    if (texture == nullptr)
        return;
    if (!texture->IsCreated())
        texture->Create();
    texture->SetFilterMode(c.filterMode);
    m_State.pairs->push_back(TempTargetPair{c.nameID, texture});
    SetTextureProperty(*texture, FastTexturePropertyName(FastPropertyName(c.nameID)), m_Context.properties);
}

void Executor::SetBuiltinOrGlobal(int32_t nameID, const float* values, bool matrix)
{
    const uint32_t kindBits = uint32_t(nameID) & kFastPropertyKindMask;
    const uint32_t index = uint32_t(nameID) & kFastPropertyIndexMask;
    BuiltinParamValues& builtins = m_Device.GetBuiltinParamValues();
    if (nameID != -1 && !matrix && kindBits == kFastPropertyBuiltinVector && index < uint32_t(kBuiltinVectorCount))
    {
        builtins.vectors[index] = Vector4f(values[0], values[1], values[2], values[3]);
        builtins.changed = 1;
    }
    else if (nameID != -1 && matrix && kindBits == kFastPropertyBuiltinMatrix && index < uint32_t(kBuiltinMatrixCount))
    {
        std::memcpy(&builtins.matrices[index], values, sizeof(Matrix4x4f));
        builtins.changed = 1;
    }
    else if (matrix)
    {
        Matrix4x4f m;
        std::memcpy(&m, values, sizeof(m));
        m_Context.properties.SetMatrix(FastPropertyName(nameID), m, 0);
    }
    else
        m_Context.properties.SetVector(FastPropertyName(nameID), Vector4f(values[0], values[1], values[2], values[3]), 0);
}

void Executor::RequestReadback(const AsyncReadbackRequest& request, void* callback)
{
    AsyncReadbackManager* manager = AsyncReadbackManager::Get();
    if (manager == nullptr || !manager->IsValid(request))
        AsyncReadbackManager::InvokeCallback(callback, request);
    else
        manager->SetCallback(request.node, callback);
}

void Executor::OnDrawRenderer(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandDrawRenderer*>(block);
    const int32_t node = NodeOfEntry(c.entry);
    if (node == -1)
        return;
    RenderNode& n = m_Queue.nodes[size_t(node)];
    m_Device.SetWorldMatrixAndType(n.transform.worldMatrix, n.transform.transformType);
    int32_t subMesh = c.submesh;
    const int32_t count = n.rendererData.staticBatchSubMeshCount;
    if (count != 0 && subMesh >= count)
        subMesh = count - 1;
    subMesh += n.rendererData.staticBatchFirstSubMesh;
    DrawWithMaterial(0, c.material, c.pass, -1, [&](uint32_t channels) {
        MeshNodePass pass{channels};
        if (n.drawCallback != nullptr)
            n.drawCallback(n, subMesh, &pass);
    });
}

void Executor::OnDrawMesh(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandDrawMesh*>(block);
    const int32_t node = NodeOfEntry(c.entry);
    if (node == -1)
        return;
    m_Device.SetWorldMatrixAndType(c.matrix, MatrixTransformType(c.matrix));
    const RenderNode& n = m_Queue.nodes[size_t(node)];
    DrawWithMaterial(1, c.material, c.pass, c.sheet, [&](uint32_t channels) {
        MeshNodePass pass{channels};
        MeshNodeDraw(n, c.submesh, &pass);
    });
}

void Executor::OnDrawProcedural(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandDrawProcedural*>(block);
    m_Device.SetWorldMatrixAndType(c.matrix, 1);
    DrawWithMaterial(2, c.material, c.pass, c.sheet, [&](uint32_t) { DrawProceduralGeometry(c.topology, c.vertexCount, c.instanceCount); });
}

void Executor::OnDrawProceduralIndirect(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandDrawProceduralIndirect*>(block);
    m_Device.SetWorldMatrixAndType(c.matrix, 1);
    DrawWithMaterial(3, c.material, c.pass, c.sheet, [&](uint32_t) { DrawProceduralGeometryIndirect(c.topology, c.argsBuffer, c.argsOffset); });
}

void Executor::OnDrawMeshInstanced(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandDrawMeshInstanced*>(block);
    const int32_t node = NodeOfEntry(c.entry);
    ShaderPropertySheet* instances = Sheet(c.sheet);
    auto draw = InstalledTableOrEmpty(gMeshBatchingDraws).instancedArraysDraw;
    if (node == -1 || instances == nullptr || draw == nullptr)
        return;
    const RenderNode& n = m_Queue.nodes[size_t(node)];
    DrawWithMaterial(4, c.material, c.pass, c.sheet, [&](uint32_t channels) {
        const GpuProgramParamTable* stages[kShaderStageCount] = {};
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            if (m_PassPrograms[stage] != nullptr)
                stages[stage] = &m_PassPrograms[stage]->GetParameters();
        draw(n, c.submesh, channels, stages, *instances);
    });
}

void Executor::OnDrawMeshInstancedIndirect(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandDrawMeshInstancedIndirect*>(block);
    const int32_t node = NodeOfEntry(c.entry);
    if (node == -1)
        return;
    const auto* mesh = static_cast<const MeshNodeData*>(m_Queue.nodes[size_t(node)].nodeData);
    GfxBuffer* arguments = ArgumentsBuffer(c.argsBuffer);
    if (mesh == nullptr || mesh->renderingData == nullptr || arguments == nullptr)
        return;
    DrawWithMaterial(5, c.material, c.pass, c.sheet, [&](uint32_t channels) {
        MeshDrawBuffers geometry;
        GfxDrawArgs range;
        if (mesh->renderingData->GetBuffersWithRange(m_Device, geometry, range, channels, uint32_t(c.submesh)))
            m_Device.DrawBuffersIndirect(geometry.indexBuffer, geometry.streams, int32_t(geometry.streamCount), arguments, c.argsOffset,
                                         geometry.declaration);
    });
}

void Executor::OnSetComputeValueParam(const uint8_t* block, size_t& blockEnd)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetComputeValueParam*>(block);
    const int32_t bytes = c.byteCount < 0 ? 0 : c.byteCount;
    blockEnd += size_t(bytes);
    if (ComputeShader* shader = ResolveObject<ComputeShader>(c.shader))
        shader->SetValueParam(FastPropertyName(c.nameID), uint32_t(bytes), block + sizeof(c), 0);
}

void Executor::OnSetComputeTextureParam(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetComputeTextureParam*>(block);
    ComputeShader* shader = ResolveObject<ComputeShader>(c.shader);
    Texture* texture = ResolveObject<Texture>(c.texture);
    if (texture == nullptr && c.type != 0)
    {
        if (m_State.GetAndCheckRT(c.type, c.typeNameID, "SetComputeTextureParam", texture))
            AsCreatedRenderTexture(texture);
    }
    if (shader == nullptr)
        return;
    if (texture == nullptr)
    {
        // A kernel is never left sampling what an earlier command bound there.
        shader->SetTextureParam(c.kernel, FastPropertyName(c.nameID), TextureID{int32_t(GetBuiltinDefaultTextureID(2))}, 2, 0, 0, true);
        return;
    }
    int32_t mip = c.mipLevel;
    if (mip < 0 || mip >= texture->GetMipmapCount())
    {
        ErrorString(Format("Attempting to bind MIP %d of Texture ID %d as an UAV, but the texture only has %d MIP levels!", mip,
                           texture->GetTextureID().m_ID, texture->GetMipmapCount())
                        .c_str());
        mip = 0;
    }
    const RenderTexture* rt = dynamic_cast<const RenderTexture*>(texture);
    const bool readOnly = rt == nullptr || !rt->GetEnableRandomWrite();
    shader->SetTextureParam(c.kernel, FastPropertyName(c.nameID), texture->GetTextureID(), texture->GetDimension(), mip, 0, readOnly);
}

void Executor::OnSetComputeBufferParam(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetComputeBufferParam*>(block);
    if (ComputeShader* shader = ResolveObject<ComputeShader>(c.shader))
        shader->SetBufferParam(c.kernel, FastPropertyName(c.nameID), c.buffer, 0);
}

void Executor::OnDispatchCompute(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandDispatchCompute*>(block);
    ComputeShader* shader = ResolveObject<ComputeShader>(c.shader);
    if (shader == nullptr)
        return;
    if (c.argsBuffer == 0)
        shader->DispatchKernel(c.kernel, c.x, c.y, c.z, &m_Context);
    else
        shader->DispatchKernelIndirect(c.kernel, c.argsBuffer, c.argsOffset, &m_Context);
}

void Executor::OnCopyCounterValue(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandCopyCounterValue*>(block);
    ComputeBuffer::CopyCount(c.source, c.destination, c.offset);
}

void Executor::OnSetRenderTarget(const uint8_t* block, size_t&)
{
    SetRenderTarget(*reinterpret_cast<const RenderCommandSetRenderTarget*>(block));
}

void Executor::OnSetRenderTargetMulti(const uint8_t* block, size_t&)
{
    SetRenderTargetMulti(*reinterpret_cast<const RenderCommandSetRenderTargetMulti*>(block));
}

void Executor::OnSetRandomWriteTarget(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetRandomWriteTarget*>(block);
    bool ok;
    Texture* texture = Target(c.target, m_State.renderTargets, "SetRWTexture target", ok);
    if (!ok)
        return;
    RenderTexture* rt = dynamic_cast<RenderTexture*>(texture);
    if (texture != nullptr && (rt == nullptr || !rt->GetEnableRandomWrite()))
    {
        LogMessageOnce(Format("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random write "
                              "enabled",
                              texture->GetName())
                           .c_str(),
                       kLogModeError, 0);
        m_Device.SetRandomWriteTargetTexture(c.slot, TextureID());
        return;
    }
    m_Device.SetRandomWriteTargetTexture(c.slot, rt != nullptr ? AsCreatedRenderTexture(rt)->GetTextureID() : TextureID());
}

void Executor::OnSetRandomWriteTargetBuffer(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetRandomWriteTargetBuffer*>(block);
    if (c.preserveCounter == 0 && c.buffer != nullptr && c.buffer->GetBufferID() != 0)
        c.buffer->SetCounterValue(0);
    m_Device.SetRandomWriteTargetBuffer(c.slot, c.buffer != nullptr ? c.buffer->GetBufferID() : 0);
}

void Executor::OnClearRandomWriteTargets(const uint8_t*, size_t&)
{
    m_Device.ClearRandomWriteTargets();
}

void Executor::OnSetViewport(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandRect*>(block);
    m_Device.SetViewport(RectInt{int32_t(c.x), int32_t(c.y), int32_t(c.width), int32_t(c.height)});
}

void Executor::OnEnableScissorRect(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandRect*>(block);
    m_Device.SetScissorRect(RectInt{int32_t(c.x), int32_t(c.y), int32_t(c.width), int32_t(c.height)});
    m_ScissorChanged = true;
}

void Executor::OnDisableScissorRect(const uint8_t*, size_t&)
{
    m_Device.DisableScissor();
    m_ScissorChanged = true;
}

void Executor::OnCopyTexture(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandCopyTexture*>(block);
    bool sourceOk, destinationOk = true;
    Texture* source = Target(c.source, m_State.textures, "Copy source", sourceOk);
    Texture* destination =
        c.destination.index >= 0 && size_t(c.destination.index) < m_State.textures.size() ? m_State.textures[size_t(c.destination.index)] : nullptr;
    if (destination == nullptr)
    {
        destination = Target(c.destination, m_State.textures, "Copy destination", destinationOk);
        AsCreatedRenderTexture(destination);
    }
    if (!sourceOk || !destinationOk)
        return;
    switch (c.mode)
    {
        case 1: CopyTextureFull(source, destination); break;
        case 2: CopyTextureElementAllMips(source, c.sourceElement, destination, c.destinationElement); break;
        case 3: CopyTextureElementMip(source, c.sourceElement, c.sourceMip, destination, c.destinationElement, c.destinationMip); break;
        case 4:
            CopyTextureRect(source, c.sourceElement, c.sourceMip, c.sourceX, c.sourceY, c.width, c.height, destination, c.destinationElement,
                            c.destinationMip, c.destinationX, c.destinationY);
            break;
        default: break;
    }
}

void Executor::OnConvertTexture(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandConvertTexture*>(block);
    const auto at = [&](int32_t i) { return i >= 0 && size_t(i) < m_State.textures.size() ? m_State.textures[size_t(i)] : nullptr; };
    ConvertTexture(at(c.source), c.sourceElement, at(c.destination), c.destinationElement);
}

void Executor::OnBlit(const uint8_t* block, size_t&)
{
    Blit(*reinterpret_cast<const RenderCommandBlit*>(block));
}

void Executor::OnClearRenderTarget(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandClearRenderTarget*>(block);
    GraphicsHelper::Clear(uint32_t(c.flags), ColorRGBAf(c.r, c.g, c.b, c.a), c.depth, c.stencil, &m_Context);
}

void Executor::OnGetTemporaryRT(const uint8_t* block, size_t&)
{
    GetTemporaryRT(*reinterpret_cast<const RenderCommandGetTemporaryRT*>(block));
}

void Executor::OnReleaseTemporaryRT(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandName*>(block);
    TempTargetPair* pair = m_State.FindTempRTPair(c.nameID);
    if (pair == nullptr)
        return;
    if (RenderBufferManager* manager = GetRenderBufferManager())
        manager->GetTextures().ReleaseTempBuffer(pair->texture);
    *pair = m_State.pairs->back();
    m_State.pairs->pop_back();
}

void Executor::OnSetGlobalFloat(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetGlobalFloat*>(block);
    m_Context.properties.SetFloat(FastPropertyName(c.nameID), 0, c.value);
}

void Executor::OnSetGlobalVector(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetGlobalVector*>(block);
    SetBuiltinOrGlobal(c.nameID, &c.x, false);
}

void Executor::OnSetGlobalMatrix(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetGlobalMatrix*>(block);
    SetBuiltinOrGlobal(c.nameID, c.matrix.m_Data, true);
}

void Executor::OnSetGlobalTexture(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetGlobalTexture*>(block);
    Texture* texture = c.source.index >= 0 && size_t(c.source.index) < m_State.textures.size() ? m_State.textures[size_t(c.source.index)] : nullptr;
    if (c.source.type != -1 && !m_State.GetAndCheckRT(c.source.type, c.source.nameID, "SetGlobalTexture", texture))
        return;
    m_Context.properties.SetTexture(FastTexturePropertyName(FastPropertyName(c.nameID)), texture);
}

void Executor::OnSetGlobalBuffer(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetGlobalBuffer*>(block);
    m_Context.properties.SetBuffer(FastPropertyName(c.nameID), c.buffer, 0);
}

void Executor::SetGlobalArray(const uint8_t* block, size_t& blockEnd, int32_t type)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetGlobalArray*>(block);
    const size_t elementBytes = type == 0 ? 4 : type == 1 ? 16
                                                          : 64;
    const int32_t count = c.count < 0 ? 0 : c.count;
    blockEnd += size_t(count) * elementBytes;
    m_Context.properties.SetArrayProperty(FastPropertyName(c.nameID), type, block + sizeof(c), count);
}
void Executor::OnSetGlobalFloatArray(const uint8_t* block, size_t& blockEnd) { SetGlobalArray(block, blockEnd, 0); }
void Executor::OnSetGlobalVectorArray(const uint8_t* block, size_t& blockEnd) { SetGlobalArray(block, blockEnd, 1); }
void Executor::OnSetGlobalMatrixArray(const uint8_t* block, size_t& blockEnd) { SetGlobalArray(block, blockEnd, 2); }

void Executor::OnSetShaderKeyword(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetShaderKeyword*>(block);
    if (c.enable != 0)
        m_Context.keywords.Enable(c.keyword);
    else
        m_Context.keywords.Disable(c.keyword);
}

void Executor::OnSetViewProjectionMatrices(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetViewProjectionMatrices*>(block);
    if (c.hasProjection != 0)
    {
        m_Device.SetProjectionMatrix(c.projection);
        if (c.hasView != 0)
            m_Device.SetViewMatrix(c.view);
        else
            m_Device.UpdateViewProjectionMatrix();
    }
    else if (c.hasView != 0)
        m_Device.SetViewMatrix(c.view);
    UpdateCameraClipPlanes(m_Device);
}

void Executor::OnSetGlobalDepthBias(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetGlobalDepthBias*>(block);
    m_Device.SetGlobalDepthBias(c.bias, c.slopeBias);
}

void Executor::OnSetShadowSamplingMode(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandSetShadowSamplingMode*>(block);
    bool ok;
    RenderTexture* rt = dynamic_cast<RenderTexture*>(Target(c.target, m_State.renderTargets, "Shadowmap", ok));
    if (!ok || rt == nullptr || !rt->IsDepthTexture())
        return;
    if (m_ShadowModeTexture == nullptr || m_ShadowModeTexture != rt)
        m_ShadowModeFilter = rt->GetSettings().m_FilterMode;
    rt->SetShadowSamplingMode(c.mode);
    m_ShadowModeTexture = rt;
    if (c.mode == 1)
        rt->SetFilterMode(0);
}

void Executor::OnIssuePluginEvent(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandIssuePluginEvent*>(block);
    m_Device.IssuePluginEvent(c.callback, c.eventId);
}

// Kept so old buffers still walk; they do nothing.
void Executor::OnNoOp38(const uint8_t*, size_t&) {}
void Executor::OnNoOp39(const uint8_t*, size_t&) {}

void Executor::GpuSyncRecordAt(const uint8_t* block, bool begin)
{
    const auto& c = *reinterpret_cast<const RenderCommandGpuSyncRecord*>(block);
    GpuSyncRecord* record = c.fence != nullptr ? c.fence->payload : nullptr;
    m_Device.SetGpuSyncStage(c.stage);
    if (begin)
        m_Device.BeginGpuSyncRecord(record);
    else
        m_Device.EndGpuSyncRecord(record);
}
void Executor::OnBeginGpuSyncRecord(const uint8_t* block, size_t&) { GpuSyncRecordAt(block, true); }
void Executor::OnEndGpuSyncRecord(const uint8_t* block, size_t&) { GpuSyncRecordAt(block, false); }

void Executor::OnGenerateMips(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandGenerateMips*>(block);
    if (RenderTexture* rt = ResolveObject<RenderTexture>(c.renderTexture))
        GenerateMips(*rt);
}

void Executor::OnResolveAntiAliasedSurface(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandResolveAntiAliasedSurface*>(block);
    RenderTexture* source = ResolveObject<RenderTexture>(c.source);
    if (source == nullptr)
        return;
    if (c.destination == 0)
        ResolveAntiAliasedSurface(*source);
    else if (RenderTexture* destination = ResolveObject<RenderTexture>(c.destination))
        ResolveAntiAliasedSurface(*source, *destination);
}

void Executor::OnIssuePluginEventAndData(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandIssuePluginEventAndData*>(block);
    m_Device.IssuePluginEventAndData(c.callback, c.eventId, c.data);
}

void Executor::OnIssuePluginCustomBlit(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandIssuePluginCustomBlit*>(block);
    Texture* source = m_State.ResolveIdentifier(c.source, "Plugin Custom Blit Source");
    RenderTexture* destination = dynamic_cast<RenderTexture*>(m_State.ResolveIdentifier(c.destination, "Plugin Custom Blit Destination"));
    struct
    {
        uint32_t source;
        uint32_t unused;
        RenderSurfaceBase* destination;
        uint32_t command, argument1, argument2;
    } parameters{source != nullptr ? uint32_t(source->GetTextureID().m_ID) : 0u, 0u,
                 destination != nullptr ? destination->GetColorSurface() : nullptr, c.command, c.argument1, c.argument2};
    if (c.callback != nullptr)
        m_Device.IssuePluginEventAndData(c.callback, int32_t(c.command), &parameters);
}

void Executor::OnIssuePluginCustomTextureUpdate(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandIssuePluginCustomTextureUpdate*>(block);
    // The plug-in writes a pointer at byte 8.
    alignas(8) uint8_t parameters[kPluginTextureUpdateSize] = {};
    parameters[0] = c.formatFlag;
    if (c.formatFlag != 0)
    {
        const uint64_t texture = c.texture;
        std::memcpy(parameters + 16, &texture, 8);
        std::memcpy(parameters + 24, &c.userData, 4);
    }
    else
    {
        std::memcpy(parameters + 16, &c.userData, 4);
        std::memcpy(parameters + 20, &c.texture, 4);
    }
    if (c.callback != nullptr)
        m_Device.IssuePluginCustomTextureUpdate(c.callback, parameters);
}

void Executor::OnSetInvertCulling(const uint8_t* block, size_t&)
{
    m_Device.SetUserBackfaceMode(reinterpret_cast<const RenderCommandSetInvertCulling*>(block)->invert != 0);
}

void Executor::OnRequestAsyncReadback(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandRequestAsyncReadback*>(block);
    AsyncReadbackManager* manager = AsyncReadbackManager::Get();
    RequestReadback(manager != nullptr ? manager->RequestBuffer(c.buffer, c.size, c.offset) : AsyncReadbackRequest{}, c.callback);
}

void Executor::OnRequestAsyncReadbackTexture(const uint8_t* block, size_t&)
{
    const auto& c = *reinterpret_cast<const RenderCommandRequestAsyncReadbackTexture*>(block);
    AsyncReadbackManager* manager = AsyncReadbackManager::Get();
    RequestReadback(manager != nullptr ? manager->RequestTexture(c.texture, c.mip, c.x, c.width, c.y, c.height, c.z, c.depth, c.format)
                                       : AsyncReadbackRequest{},
                    c.callback);
}

} // namespace

void RenderingCommandBuffer::Execute(const RenderingCommandBuffer& buffer, ShaderStateContext& context, RenderNodeQueue& queue, bool keepState,
                                     TempTargetPairs* pairs, int32_t queueValue, Texture* const* cameraTargetOverride)
{
    CommandBufferState state(buffer, queue, pairs, cameraTargetOverride);
    Executor(buffer, context, queue, state, queueValue).Run(keepState);
}

void CommandBufferEventLists::Execute(int32_t event, int32_t mask, ShaderStateContext& context, RenderNodeQueue& queue) const
{
    if (event < 0 || event >= m_EventCount)
        return;
    const dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if ((m_Masks[event][i] & mask) == 0)
            continue;
        RenderingCommandBuffer& buffer = *buffers[i];
        // A buffer for another queue waits for the graphics work recorded before it.
        if (buffer.GetExecutionQueue() != kGraphicsQueue)
            if (GpuFencePool* pool = GpuFencePool::Get())
            {
                GfxDevice& device = GetGfxDevice();
                GpuFenceRecord* fence = pool->Acquire();
                device.SetGpuSyncStage(1);
                device.BeginGpuSyncRecord(fence->payload);
                device.SetGpuSyncStage(0);
                device.EndGpuSyncRecord(fence->payload);
                GpuFencePool::Release(fence);
            }
        RenderingCommandBuffer::Execute(buffer, context, queue, false, nullptr, buffer.GetExecutionQueue(), nullptr);
    }
}
