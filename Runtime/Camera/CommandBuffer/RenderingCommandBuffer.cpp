#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

Slot<ICommandBufferFences> gCommandBufferFences("CommandBufferFences");

namespace
{
enum : size_t
{
    kStreamInitialCapacity = 256,
    kStreamMinimumGrowth = 8192,
};

void RetainFence(GpuFenceRecord* fence)
{
    if (ICommandBufferFences* fences = gCommandBufferFences.Get())
        fences->Retain(fence);
}
void ReleaseFence(GpuFenceRecord* fence)
{
    if (ICommandBufferFences* fences = gCommandBufferFences.Get())
        fences->Release(fence);
}
} // namespace

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label)
    : ThreadSharedObject(label), m_Stream(label, kStreamInitialCapacity, kStreamMinimumGrowth), m_PropertySheets(label), m_DrawEntries(label),
      m_TextureIDs(label), m_MaterialIDs(label), m_RenderTargetIDs(label), m_Name("Unnamed command buffer", label), m_Fences(kMemDynamicArray),
      m_Callbacks(kMemDynamicArray)
{
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : ThreadSharedObject(label), m_Stream(source.m_Stream, source.m_Stream.GetLabel()), m_PropertySheets(source.m_PropertySheets, label),
      m_DrawEntries(source.m_DrawEntries, label), m_TextureIDs(source.m_TextureIDs, label), m_MaterialIDs(source.m_MaterialIDs, label),
      m_RenderTargetIDs(source.m_RenderTargetIDs, label), m_Name(source.m_Name), m_Fences(source.m_Fences, kMemDynamicArray),
      m_Callbacks(kMemDynamicArray), m_ExecutionQueue(kGraphicsQueue), m_ReadsCameraTarget(source.m_ReadsCameraTarget)
{
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        sheet->AddRef();
    for (GpuFenceRecord* fence : m_Fences)
        RetainFence(fence);
}

RenderingCommandBuffer::~RenderingCommandBuffer() { Clear(); }

void RenderingCommandBuffer::Clear()
{
    m_Stream.Clear();
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        sheet->Release();
    m_PropertySheets.clear_dealloc();
    m_DrawEntries.clear_dealloc();
    m_TextureIDs.clear_dealloc();
    m_MaterialIDs.clear_dealloc();
    m_RenderTargetIDs.clear_dealloc();
    for (GpuFenceRecord* fence : m_Fences)
        ReleaseFence(fence);
    m_Fences.clear_dealloc();
    ReleaseCallbacks();
}

void RenderingCommandBuffer::ReleaseCallbacks()
{
    IScriptingObjectBridge* bridge = GetIScriptingObjectBridge();
    for (ScriptingGCHandle& handle : m_Callbacks)
        if (bridge != nullptr)
            bridge->ReleaseAndClear(handle);
    m_Callbacks.clear_dealloc();
}

void RenderingCommandBuffer::AddFence(GpuFenceRecord* fence)
{
    RetainFence(fence);
    m_Fences.push_back(fence);
}

void RenderingCommandBuffer::AddCallback(ScriptingObjectPtr delegate)
{
    ScriptingGCHandle& handle = m_Callbacks.emplace_back();
    if (IScriptingObjectBridge* bridge = GetIScriptingObjectBridge())
        bridge->AcquireStrong(handle, delegate);
}

void RenderingCommandBuffer::WriteCommand(RenderCommandType kind, const void* block, size_t blockBytes, const void* payload, size_t payloadBytes)
{
    m_Stream.Write(uint32_t(kind));
    const uint32_t alignment = uint32_t(kind) < uint32_t(kRenderCommandCount) ? kRenderCommandLayouts[kind].alignment : 0u;
    if (alignment == 0)
        return;
    m_Stream.Write(block, blockBytes, alignment);
    if (payloadBytes != 0)
        m_Stream.Write(payload, payloadBytes, 1);
}

int32_t RenderingCommandBuffer::AddPropertySheet(const ShaderPropertySheet* sheet)
{
    if (sheet == nullptr)
        return -1;
    const int32_t index = int32_t(m_PropertySheets.size());
    m_PropertySheets.push_back(VX_NEW(ShaderPropertySheet, GetMemoryLabel(), *sheet, GetMemoryLabel()));
    return index;
}

int32_t RenderingCommandBuffer::AddMaterial(int32_t materialID)
{
    const int32_t index = int32_t(m_MaterialIDs.size());
    m_MaterialIDs.push_back(materialID);
    return index;
}

CommandTarget RenderingCommandBuffer::SplitTexture(const RenderTargetIdentifier& id)
{
    const CommandTarget target{int32_t(m_TextureIDs.size()), id.type, id.nameID};
    m_TextureIDs.push_back(id.instanceID);
    return target;
}

CommandTarget RenderingCommandBuffer::SplitRenderTarget(const RenderTargetIdentifier& id)
{
    const CommandTarget target{int32_t(m_RenderTargetIDs.size()), id.type, id.nameID};
    m_RenderTargetIDs.push_back(id.instanceID);
    return target;
}

void RenderingCommandBuffer::NoteSource(const RenderTargetIdentifier& id)
{
    if (id.type == kRTTypeCurrentActive || id.type == kRTTypeCameraTarget)
        m_ReadsCameraTarget = true;
}

void RenderingCommandBuffer::DrawMesh(const Matrix4x4f& matrix, int32_t meshID, int32_t materialID, int32_t submesh, int32_t pass,
                                      const ShaderPropertySheet* sheet)
{
    RenderCommandDrawMesh block;
    block.matrix = matrix;
    block.sheet = AddPropertySheet(sheet);
    block.material = AddMaterial(materialID);
    block.entry = int32_t(m_DrawEntries.size());
    m_DrawEntries.push_back(DrawEntry{0, meshID, block.material, 0});
    block.submesh = int16_t(submesh);
    block.pass = int16_t(pass);
    WriteCommand(kRenderCommandDrawMesh, block);
}

void RenderingCommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int32_t submesh, int32_t pass)
{
    RenderCommandDrawRenderer block;
    block.material = AddMaterial(materialID);
    block.entry = int32_t(m_DrawEntries.size());
    m_DrawEntries.push_back(DrawEntry{rendererID, 0, block.material, 0});
    block.submesh = int16_t(submesh);
    block.pass = int16_t(pass);
    WriteCommand(kRenderCommandDrawRenderer, block);
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t materialID, int32_t pass,
                                  Vector2f scale, Vector2f offset)
{
    RenderCommandBlit block{};
    block.source = SplitTexture(source);
    block.destination = SplitRenderTarget(destination);
    block.material = AddMaterial(materialID);
    block.pass = int16_t(pass);
    block.scaleX = scale.x;
    block.scaleY = scale.y;
    block.offsetX = offset.x;
    block.offsetY = offset.y;
    WriteCommand(kRenderCommandBlit, block);
    NoteSource(source);
}

void RenderingCommandBuffer::SetRenderTargetMulti(int32_t count, const RenderTargetIdentifier* colors, const int32_t* loadActions,
                                                  const int32_t* storeActions, const RenderTargetIdentifier& depth, int32_t depthLoad,
                                                  int32_t depthStore, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    RenderCommandSetRenderTargetMulti block{};
    block.colorCount = count;
    for (int32_t i = 0; i < 8; ++i)
        block.colorNameID[i] = -1;
    for (int32_t i = 0; i < count && i < 8; ++i)
    {
        const CommandTarget target = SplitRenderTarget(colors[i]);
        block.colorIndex[i] = target.index;
        block.colorType[i] = target.type;
        block.colorNameID[i] = target.nameID;
        block.colorLoad[i] = uint8_t(loadActions != nullptr ? loadActions[i] : 0);
        block.colorStore[i] = uint8_t(storeActions != nullptr ? storeActions[i] : 0);
    }
    block.depth = SplitRenderTarget(depth);
    block.depthLoad = uint8_t(depthLoad);
    block.depthStore = uint8_t(depthStore);
    block.mipLevel = mipLevel;
    block.cubeFace = cubeFace;
    block.depthSlice = depthSlice;
    WriteCommand(kRenderCommandSetRenderTargetMulti, block);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                             int32_t colorLoad, int32_t colorStore, int32_t depthLoad, int32_t depthStore)
{
    RenderCommandSetRenderTarget block{};
    block.target = SplitRenderTarget(target);
    block.mipLevel = mipLevel;
    block.cubeFace = cubeFace;
    block.depthSlice = depthSlice;
    block.colorLoad = uint8_t(colorLoad);
    block.colorStore = uint8_t(colorStore);
    block.depthLoad = uint8_t(depthLoad);
    block.depthStore = uint8_t(depthStore);
    WriteCommand(kRenderCommandSetRenderTarget, block);
}

void RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filterMode, int32_t colorFormat,
                                            int32_t readWrite, int32_t antiAliasing, bool randomWrite, uint32_t memoryless, bool dynamicScale)
{
    RenderCommandGetTemporaryRT block{};
    block.nameID = nameID;
    RenderCommandDescriptor& d = block.descriptor;
    d.width = width;
    d.height = height;
    d.antiAliasing = antiAliasing;
    d.volumeDepth = 1;
    d.colorFormat = colorFormat;
    d.depthFormat = depthBits <= 0 ? 0 : depthBits <= 16 ? 1
                                                         : 2;
    d.dimension = 2;
    d.shadowSamplingMode = 2;
    d.stereoUsage = 0;
    d.flags = 0x82u | 0x20u | (readWrite != 1 ? 0x4u : 0u) | (randomWrite ? 0x10u : 0u) | (dynamicScale ? 0x400u : 0u);
    d.memoryless = memoryless;
    block.filterMode = filterMode;
    block.useDeviceStereo = 1;
    WriteCommand(kRenderCommandGetTemporaryRT, block);
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t nameID) { WriteCommand(kRenderCommandReleaseTemporaryRT, RenderCommandName{nameID}); }

void RenderingCommandBuffer::ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    WriteCommand(kRenderCommandClearRenderTarget, RenderCommandClearRenderTarget{color.r, color.g, color.b, color.a, int32_t(clearFlags), depth, stencil});
}

void RenderingCommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    WriteCommand(kRenderCommandSetGlobalFloat, RenderCommandSetGlobalFloat{nameID, value});
}

void RenderingCommandBuffer::SetGlobalVector(int32_t nameID, const Vector4f& value)
{
    WriteCommand(kRenderCommandSetGlobalVector, RenderCommandSetGlobalVector{nameID, value.x, value.y, value.z, value.w});
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    WriteCommand(kRenderCommandSetGlobalMatrix, RenderCommandSetGlobalMatrix{nameID, value});
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& source)
{
    WriteCommand(kRenderCommandSetGlobalTexture, RenderCommandSetGlobalTexture{nameID, SplitTexture(source)});
    NoteSource(source);
}

void RenderingCommandBuffer::SetViewport(float x, float y, float width, float height)
{
    WriteCommand(kRenderCommandSetViewport, RenderCommandRect{x, y, width, height});
}

void RenderingCommandBuffer::SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection)
{
    RenderCommandSetViewProjectionMatrices block{};
    block.projection = projection != nullptr ? *projection : Matrix4x4f::identity;
    block.view = view != nullptr ? *view : Matrix4x4f::identity;
    block.hasProjection = projection != nullptr;
    block.hasView = view != nullptr;
    WriteCommand(kRenderCommandSetViewProjectionMatrices, block);
}

void RenderingCommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    WriteCommand(kRenderCommandSetGlobalDepthBias, RenderCommandSetGlobalDepthBias{bias, slopeBias});
}

void RenderingCommandBuffer::SetInvertCulling(bool invert) { WriteCommand(kRenderCommandSetInvertCulling, RenderCommandSetInvertCulling{invert}); }

void RenderingCommandBuffer::CopyTexture(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination)
{
    RenderCommandCopyTexture block{};
    block.source = SplitTexture(source);
    block.destination = SplitTexture(destination);
    block.mode = 1;
    WriteCommand(kRenderCommandCopyTexture, block);
}

void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t pass, int32_t topology, int32_t vertexCount,
                                            int32_t instanceCount, const ShaderPropertySheet* sheet)
{
    RenderCommandDrawProcedural block;
    block.matrix = matrix;
    block.sheet = AddPropertySheet(sheet);
    block.material = AddMaterial(materialID);
    block.pass = pass;
    block.topology = topology;
    block.vertexCount = vertexCount;
    block.instanceCount = instanceCount;
    WriteCommand(kRenderCommandDrawProcedural, block);
}
