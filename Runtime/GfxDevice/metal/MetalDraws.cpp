#include "Runtime/GfxDevice/metal/MetalDraws.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

using namespace host::metal;

uint32_t MetalPrimitiveType(uint32_t topology)
{
    static const uint32_t kTypes[6] = {3, 4, 3, 1, 2, 0};
    return topology < 6 ? kTypes[topology] : 3;
}

uint32_t MetalPrimitiveCount(uint32_t topology, uint32_t n)
{
    switch (topology)
    {
        case 0: return n / 3;
        case 1: return n >= 2 ? n - 2 : 0;
        case 2: return (n / 2) & ~1u;
        case 3: return n / 2;
        case 4: return n > 0 ? n - 1 : 0;
        case 5: return n;
        default: return 0;
    }
}

void CountMetalDraw(GfxFrameStats& stats, const GfxDrawArgs& draw, uint32_t count, uint32_t instances, bool firstRange)
{
    stats.drawCalls += 1;
    stats.triangles += uint64_t(instances) * MetalPrimitiveCount(draw.topology, count);
    stats.primitives += uint64_t(instances) * MetalPrimitiveCount(draw.topology, count);
    stats.vertices += uint64_t(instances) * draw.vertexCount;
    if (firstRange)
        stats.batches += 1;
}

// ---- Buffer bindings ----

bool GfxDeviceMetal::SetBufferBinding(uint32_t stage, uint32_t index, Buffer* buffer, uint64_t offset, bool flushNow)
{
    if (stage > kMetalStageFragment || index >= kMetalBufferIndexCount)
    {
        if (!m_ReportedBufferIndex)
            PrintfConsole("Metal: buffer index %u is past the %u buffer slots; the draw is skipped\n", index, uint32_t(kMetalBufferIndexCount));
        m_ReportedBufferIndex = true;
        return false;
    }
    MetalBufferBindings::Stage& s = m_BufferBindings.stages[stage];
    if (s.buffers[index] == buffer)
    {
        if (s.offsets[index] == offset)
            return true;
        s.offsets[index] = offset;
        s.changedOffsets.Widen(int32_t(index));
        if (s.changedBuffers.Empty() || flushNow)
            FlushBufferBindings(stage, stage);
        return true;
    }
    s.buffers[index] = buffer;
    s.offsets[index] = offset;
    s.changedBuffers.Widen(int32_t(index));
    s.changedOffsets.Widen(int32_t(index));
    if (flushNow)
        FlushBufferBindings(stage, stage);
    return true;
}

void GfxDeviceMetal::FlushBufferBindings(uint32_t firstStage, uint32_t lastStage)
{
    const bool offsetSetters = GetGraphicsCaps().metal.hasSetVertexBufferOffset;
    for (uint32_t stage = firstStage; stage <= std::min<uint32_t>(lastStage, kMetalStageFragment); ++stage)
    {
        MetalBufferBindings::Stage& s = m_BufferBindings.stages[stage];
        const MetalBufferBindings::Range range = s.changedOffsets;
        if (range.Empty())
            continue;
        const uint32_t first = uint32_t(range.first), count = uint32_t(range.last - range.first + 1);
        const bool offsetOnly = count == 1 && s.changedBuffers.Empty() && offsetSetters;
        if (stage == kMetalStageCompute)
        {
            ComputeCommandEncoder* encoder = m_Context.computeEncoder ? m_Context.computeEncoder.Get() : GetEarlyComputeEncoder(m_Context);
            for (uint32_t i = first; encoder != nullptr && i < first + count; ++i)
                encoder->setBuffer(s.buffers[i], s.offsets[i], i);
        }
        else if (RenderCommandEncoder* encoder = m_Context.renderEncoder.Get())
        {
            const bool vertex = stage == kMetalStageVertex;
            if (offsetOnly)
                vertex ? encoder->setVertexBufferOffset(s.offsets[first], first) : encoder->setFragmentBufferOffset(s.offsets[first], first);
            else if (count == 1)
                vertex ? encoder->setVertexBuffer(s.buffers[first], s.offsets[first], first) : encoder->setFragmentBuffer(s.buffers[first], s.offsets[first], first);
            else
                vertex ? encoder->setVertexBuffers(s.buffers + first, s.offsets + first, first, count)
                       : encoder->setFragmentBuffers(s.buffers + first, s.offsets + first, first, count);
        }
        s.changedBuffers = s.changedOffsets = MetalBufferBindings::Range();
    }
}

// ---- Programs and state ----

void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values)
{
    EnsureRenderPass();
    m_ConstantBuffers.BeginRegistration();
    // Pass application hands its programs by shader stage, vertex 1 and fragment 2; the device
    // keeps them as its stages 0 and 1.
    constexpr int32_t kPassStage[2] = {1, 2};
    const GpuProgramParamTable* tables[2] = {};
    for (int32_t stage = 0; stage < 2; ++stage)
    {
        InstallProgram(stage, programs != nullptr ? programs[kPassStage[stage]] : nullptr, params != nullptr ? params[kPassStage[stage]] : nullptr);
        tables[stage] = m_InstalledPrograms[stage] != nullptr ? static_cast<const GpuProgramParamTable*>(m_InstalledParameters[stage]) : nullptr;
        if (tables[stage] != nullptr)
            m_ConstantBuffers.Register(*tables[stage], stage);
    }
    for (int32_t stage = 0; stage < 2; ++stage)
        if (tables[stage] != nullptr)
            WriteProgramValues(stage, *tables[stage], values != nullptr ? values[kPassStage[stage]] : nullptr);
    for (int32_t kind = 0; kind < kBuiltinMatrixParamSlotCount; ++kind)
    {
        MetalBuiltinMatrixSlot& slot = m_BuiltinSlots[kind];
        slot = MetalBuiltinMatrixSlot();
        for (int32_t stage = 0; stage < 2; ++stage)
        {
            const BuiltinMatrixParam* m = tables[stage] != nullptr ? &tables[stage]->builtinMatrices[kind] : nullptr;
            if (m == nullptr || m->index < 0 || m->bufferNameId == -1 || m->bufferSize <= 0)
                continue;
            slot.entry[stage] = m_ConstantBuffers.Find(MakeConstantBufferKey(uint32_t(m->bufferNameId), uint32_t(m->bufferSize)));
            slot.offset[stage] = uint32_t(m->index);
            if (slot.entry[stage] >= 0)
                slot.stageMask |= uint8_t(1u << stage);
        }
    }
}

void GfxDeviceMetal::WriteProgramValues(int32_t stage, const GpuProgramParamTable& table, const uint8_t* values)
{
    if (values == nullptr)
        return;
    const uint8_t* at = values;
    const auto word = [&at] {
        uint32_t value;
        std::memcpy(&value, at, 4);
        at += 4;
        return value;
    };
    std::vector<float> floats;
    // One section of value records; false when a record names no parameter (the rest cannot
    // be read). Values go into the entry, or nowhere for -1.
    const auto section = [&](const dynamic_array<ValueParameter>& list, int32_t entry) {
        for (uint32_t header = word(); (header & 0xFFFFu) != 0xFFFFu; header = word())
        {
            const uint32_t position = header & 0xFFFFu, count = header >> 16;
            if (position >= list.size())
                return false;
            const ValueParameter& p = list[position];
            const uint32_t elementBytes = p.IsMatrix() ? 64 : p.columnCount == 1 ? 4
                                                                                 : 16;
            floats.resize(size_t(count) * elementBytes / 4);
            std::memcpy(floats.data(), at, floats.size() * 4);
            at += floats.size() * 4;
            if (entry < 0)
                continue;
            uint32_t n = p.IsMatrix() ? 16 * count : p.columnCount == 1 ? count
                                                                        : 4 * count;
            if (!p.IsMatrix() && p.columnCount == 2)
            {
                // Two-component arrays are packed: each element's pair follows the last.
                for (uint32_t e = 1; e < count; ++e)
                    std::memcpy(&floats[e * 2], &floats[e * 4], 8);
                n = 2 * count;
            }
            m_ConstantBuffers.WriteValues(GetConstantScratch(), entry, p.type, uint32_t(p.index), floats.data(), n);
        }
        return true;
    };
    if (!section(table.values, -1))
        return;
    for (const ConstantBuffer& buffer : table.constantBuffers)
        if (!section(buffer.values, m_ConstantBuffers.Find(MakeConstantBufferKey(uint32_t(buffer.nameId), uint32_t(buffer.size)))))
            return;
    at += size_t(word()) * sizeof(GfxTextureParam);
    for (uint32_t position = word(); position != kParamBufferSectionEnd; position = word())
    {
        const uint32_t id = word();
        BufferMetal* buffer = id != 0 && position < table.buffers.size() ? FindComputeBuffer(id) : nullptr;
        if (buffer != nullptr && buffer->allocation.buffer && table.buffers[position].index >= 0)
            SetBufferBinding(stage == 0 ? kMetalStageVertex : kMetalStageFragment, uint32_t(table.buffers[position].index), buffer->allocation.buffer.Get(),
                             buffer->allocation.offset, false);
    }
}

void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    if (sheet.GetPropertyCount() == 0)
        return;
    EnsureRenderPass();
    for (int32_t stage = 0; stage < 2; ++stage)
    {
        const auto* table = static_cast<const GpuProgramParamTable*>(m_InstalledParameters[stage]);
        if (m_InstalledPrograms[stage] == nullptr || table == nullptr)
            continue;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        WriteSheetParameterValues(*table, sheet, values);
        WriteProgramValues(stage, *table, values.data());
    }
}

void GfxDeviceMetal::UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) { m_ConstantBuffers.WriteKey(GetConstantScratch(), key, data, size); }

void GfxDeviceMetal::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t)
{
    for (int32_t i = 0; i < count && oldKeys != nullptr && newKeys != nullptr; ++i)
        m_ConstantBuffers.Resize(oldKeys[i], newKeys[i]);
}

void GfxDeviceMetal::SetInstancingConstants(uint32_t firstInstance, int32_t instanceCount)
{
    const int32_t entry = m_ConstantBuffers.drawCallInfoEntry;
    if (entry < 0)
        return;
    const uint32_t words[4] = {firstInstance, instanceCount > 0 ? uint32_t(instanceCount) : 1u, 0, 0};
    m_ConstantBuffers.Write(GetConstantScratch(), entry, 0, words, sizeof(words));
    const uint8_t state = m_ConstantBuffers.Group(4).state;
    if (state != kMetalGroupEmpty && state != kMetalGroupBound)
        m_ConstantBuffers.Bind(*this, true);
}

void GfxDeviceMetal::StereoSelectEye(int32_t eye, bool bindOnly)
{
    MetalScratchBuffer& scratch = GetConstantScratch();
    if (m_ConstantBuffers.stereoEyeIndexEntry >= 0)
    {
        const uint32_t index = eye == kStereoEyeNone ? 0u : uint32_t(eye);
        m_ConstantBuffers.Write(scratch, m_ConstantBuffers.stereoEyeIndexEntry, 0, &index, 4);
    }
    if (bindOnly)
    {
        m_ConstantBuffers.Bind(*this, true);
        return;
    }
    if (m_ConstantBuffers.stereoGlobalsEntry >= 0)
        m_ConstantBuffers.Write(scratch, m_ConstantBuffers.stereoGlobalsEntry, 0, m_StereoSupport.GetImage(eye == kStereoEyeNone ? 0 : 1), kStereoGlobalsSize);
    m_ConstantBuffers.Bind(*this, false);
}

void GfxDeviceMetal::InvalidateState()
{
    GfxDeviceMetalBase::InvalidateState();
    m_LastPipeline = nullptr;
    m_BufferBindings.Reset();
    m_ConstantBuffers.Invalidate();
}

void GfxDeviceMetal::BeforeDrawCall()
{
    if (m_WorldViewDirty)
    {
        m_WorldViewMatrix = m_BuiltinParams.matrices[kBuiltinMatrixView];
        m_WorldViewMatrix.MultiplyInPlace(m_WorldMatrix);
        m_WorldViewDirty = 0;
    }
    EnsureRenderPass();
    const auto write = [this](int32_t kind, const Matrix4x4f& matrix) {
        const MetalBuiltinMatrixSlot& slot = m_BuiltinSlots[kind];
        for (int32_t stage = 0; stage < 2; ++stage)
            if ((slot.stageMask & (1u << stage)) != 0)
                m_ConstantBuffers.Write(GetConstantScratch(), slot.entry[stage], slot.offset[stage], matrix.GetPtr(), 64);
    };
    write(0, m_WorldMatrix);
    if (m_BuiltinSlots[1].stageMask != 0)
    {
        Matrix4x4f inverse;
        InvertMatrixAffine(m_WorldMatrix, inverse);
        write(1, inverse);
    }
    if (const uint32_t dirty = GetBuiltinDirtyMask(); dirty != 0)
    {
        const Matrix4x4f* m = m_BuiltinParams.matrices;
        if ((dirty & 1) != 0)
        {
            write(2, m[kBuiltinMatrixView]);
            write(3, m[kBuiltinMatrixInverseView]);
        }
        if ((dirty & 2) != 0)
            write(4, m[kBuiltinMatrixProjection]);
        write(5, m[kBuiltinMatrixViewProjection]);
        ClearBuiltinDirtyMask();
    }
    // Ends by selecting the eye, which binds the constant buffer groups.
    m_StereoSupport.BeforeDraw();
    BindRandomWriteTargets();
    FlushBufferBindings(kMetalStageVertex, kMetalStageFragment);
}

namespace
{
// The first buffer index past the program's own constant and storage buffers.
int32_t FirstVertexBufferIndex(const GpuProgramParamTable* table)
{
    int32_t next = 0;
    if (table == nullptr)
        return 0;
    for (const ConstantBuffer& buffer : table->constantBuffers)
        next = std::max(next, buffer.binding + 1);
    for (const BufferBinding& buffer : table->buffers)
        next = std::max(next, buffer.index + 1);
    return next;
}
} // namespace

bool GfxDeviceMetal::ApplyRenderEncoderState(const VertexDeclaration* declaration, const uint32_t* strides, int32_t streamCount, bool callBeforeDraw,
                                             MetalPipelineInfo& info)
{
    EnsureRenderPass();
    RenderCommandEncoder* encoder = m_Context.renderEncoder.Get();
    auto* vertex = dynamic_cast<GpuProgramMetal*>(m_InstalledPrograms[0]);
    auto* fragment = dynamic_cast<GpuProgramMetal*>(m_InstalledPrograms[1]);
    if (encoder == nullptr || vertex == nullptr || fragment == nullptr)
        return false;
    const RenderSurfaceBase* depthSurface = m_Context.depthSurface;
    const bool hasDepth = GetSurfacePixelFormat(depthSurface) != 0;
    const bool hasStencil = GetSurfaceStencilPixelFormat(depthSurface) != 0;

    const int32_t base = FirstVertexBufferIndex(static_cast<const GpuProgramParamTable*>(m_InstalledParameters[0]));
    if (base + std::max(streamCount, 1) > int32_t(kMetalBufferIndexCount))
    {
        if (!m_ReportedBufferIndex)
            PrintfConsole("Metal: buffer index %d is past the %u buffer slots; the draw is skipped\n", base + std::max(streamCount, 1) - 1,
                          uint32_t(kMetalBufferIndexCount));
        m_ReportedBufferIndex = true;
        return false;
    }
    metal::PipeKey key = metal::MakePipeKey();
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.vertexDeclaration = dynamic_cast<const VertexDeclarationMetal*>(declaration);
    key.blendState = m_CurrentBlend;
    key.remap = uint64_t(GetSubPassRemap(0)) | uint64_t(GetSubPassRemap(1)) << 32;
    key.renderPassFormatId = GetCurrentRenderPassFormatId();
    key.vertexBufferBase = uint16_t(base);
    key.tessellated = vertex->patchType != 0 ? 1 : 0;
    for (int32_t s = 0; s < 4; ++s)
        key.streamStrides[s] = s < streamCount && strides != nullptr ? uint8_t(std::min<uint32_t>(strides[s], 254)) : 255;
    RenderPipelineState* pipeline = GetOrCreateRenderPipelineState(key);
    if (pipeline == nullptr)
        return false;
    info.vertexBufferBase = uint32_t(base);
    info.tessellated = key.tessellated != 0;
    m_PipelineInfo = info;
    if (callBeforeDraw)
        BeforeDrawCall();
    if (pipeline != m_LastPipeline)
    {
        encoder->setRenderPipelineState(pipeline);
        m_LastPipeline = pipeline;
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        DepthStencilState* state = GetOrCreateDepthStencilState(CurrentDepthStencilKey(hasDepth, hasStencil));
        if (state != nullptr && hasDepth)
            encoder->setDepthStencilState(state);
        encoder->setStencilReferenceValue(uint32_t(m_StencilRef));
    }
    if (m_RasterDirty && m_CurrentRaster != nullptr)
    {
        m_RasterDirty = false;
        const GfxRasterState& raster = m_CurrentRaster->desc;
        encoder->setCullMode(uint32_t(m_ForcedCullMode != -1 ? m_ForcedCullMode : raster.cullMode));
        const bool flipped = m_OddNegativeScale != (m_InvertProjectionMatrix != 0);
        encoder->setFrontFacingWinding(flipped != (m_UserBackfaceMode != 0) ? 1 : 0);
        encoder->setDepthBias(-(float(raster.depthBias) + m_GlobalDepthBias), -(raster.slopeDepthBias + m_GlobalSlopeDepthBias), 0.0f);
        if (ProtocolDeclaresMethod("MTLRenderCommandEncoder", "setDepthClipMode:"))
            encoder->setDepthClipMode(raster.depthClip == 0 ? 1 : 0);
        encoder->setTriangleFillMode(m_FillMode);
    }
    return true;
}

// ---- Draws ----

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                 const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    m_StereoSupport.Draw(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
    m_StereoSupport.AfterDraw();
}

void GfxDeviceMetal::StereoDrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                       int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration, bool stereoInstanced)
{
    if (declaration == nullptr)
        return;
    MetalPipelineInfo info;
    if (!ApplyRenderEncoderState(declaration, strides, streamCount, true, info))
        return;
    DrawSubMeshes(info, indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, stereoInstanced ? 1 : 0, declaration);
}

void GfxDeviceMetal::DrawSubMeshes(const MetalPipelineInfo& info, GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers,
                                   const uint32_t* strides, int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, uint32_t instanceShift,
                                   VertexDeclaration* declaration)
{
    RenderCommandEncoder* encoder = m_Context.renderEncoder.Get();
    if (encoder == nullptr || draws == nullptr)
        return;
    if (info.tessellated)
    {
        m_InstanceShift = instanceShift;
        DrawBuffersWithFillMode(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
        m_InstanceShift = 0;
        return;
    }
    GfxFrameStats& stats = GetFrameStats();
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    for (int32_t i = 0; i < drawCount; ++i)
    {
        const GfxDrawArgs& draw = draws[i];
        SetInstancingConstants(0, int32_t(draw.instanceCount));
        for (int32_t s = 0; s < streamCount && s < 4; ++s)
        {
            auto* stream = static_cast<BufferMetal*>(vertexBuffers != nullptr ? vertexBuffers[s] : nullptr);
            if (stream == nullptr || !stream->allocation.buffer)
                continue;
            const uint64_t offset = stream->headerSize + uint64_t(draw.baseVertex) * (strides != nullptr ? strides[s] : 0) + stream->allocation.offset;
            SetBufferBinding(kMetalStageVertex, info.vertexBufferBase + uint32_t(s), stream->allocation.buffer.Get(), offset, false);
        }
        FlushBufferBindings(kMetalStageVertex, kMetalStageVertex);
        const uint32_t primitive = MetalPrimitiveType(draw.topology);
        const uint32_t instances = std::max<uint32_t>(draw.instanceCount, 1) << instanceShift;
        const uint32_t count = index != nullptr ? draw.indexCount : draw.vertexCount;
        if (index != nullptr && index->allocation.buffer)
            encoder->drawIndexedPrimitives(primitive, draw.indexCount, indexFormat == kGfxIndexFormat32 ? 1 : 0, index->allocation.buffer.Get(),
                                           index->headerSize + draw.firstIndexByte + index->allocation.offset, instances);
        else
            encoder->drawPrimitives(primitive, draw.firstVertex, draw.vertexCount, instances);
        CountMetalDraw(stats, draw, count, instances, i == 0);
    }
}

// A draw without vertex streams: `count` vertices, or indices of the index buffer when given.
void GfxDeviceMetal::DrawWithoutStreams(BufferMetal* index, int32_t topology, int32_t count, int32_t instanceCount)
{
    MetalPipelineInfo info;
    if (!ApplyRenderEncoderState(nullptr, nullptr, 0, true, info))
        return;
    GfxDrawArgs draw;
    draw.topology = uint32_t(topology);
    (index != nullptr ? draw.indexCount : draw.vertexCount) = uint32_t(std::max(count, 0));
    draw.instanceCount = uint32_t(std::max(instanceCount, 0));
    const int32_t indexFormat = index != nullptr && index->desc.stride == 4 ? kGfxIndexFormat32 : 2;
    // Instanced stereo doubles the instances; multi-pass stereo draws once per eye.
    const uint32_t shift = GetSinglePassStereo() == 2 && m_StereoSupport.IsInstanced() ? 1 : 0;
    ForEachStereoEyePass([&] { DrawSubMeshes(info, index, indexFormat, nullptr, nullptr, 0, &draw, 1, shift, nullptr); }, false);
}

void GfxDeviceMetal::ForEachStereoEyePass(const std::function<void()>& draw, bool instancedToo)
{
    const int32_t mode = GetSinglePassStereo();
    if (mode != 1 && !(instancedToo && mode == 2))
    {
        draw();
        return;
    }
    const int32_t mask = GetActiveStereoEye();
    const int32_t currentBit = m_StereoSupport.GetCurrentEye() == kStereoEyeLeft ? 1 : 2;
    if ((mask & currentBit) != 0)
        draw();
    if ((mask & (3 - currentBit)) != 0)
    {
        m_StereoSupport.SwitchEye();
        FlushBufferBindings(kMetalStageVertex, kMetalStageFragment);
        draw();
    }
}

void GfxDeviceMetal::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) { DrawWithoutStreams(nullptr, topology, vertexCount, instanceCount); }

void GfxDeviceMetal::DrawProceduralIndexed(GfxBuffer* indexBuffer, int32_t topology, int32_t indexCount, int32_t instanceCount)
{
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    if (index != nullptr && index->allocation.buffer)
        DrawWithoutStreams(index, topology, indexCount, instanceCount);
}

// ---- Indirect draws ----

void GfxDeviceMetal::DrawIndirectArgs(uint32_t primitive, BufferMetal* index, uint32_t indexType, BufferMetal& arguments, uint32_t argsOffset,
                                      bool alwaysIndirect)
{
    RenderCommandEncoder* encoder = m_Context.renderEncoder.Get();
    if (encoder == nullptr || !arguments.allocation.buffer)
        return;
    const bool indexed = index != nullptr && index->allocation.buffer;
    const uint64_t indexOffset = indexed ? index->headerSize + index->allocation.offset : 0;
    if (alwaysIndirect || GetGraphicsCaps().metal.hasIndirectDraws)
    {
        const uint64_t at = arguments.allocation.offset + arguments.headerSize + argsOffset;
        if (indexed)
            encoder->drawIndexedPrimitivesIndirect(primitive, indexType, index->allocation.buffer.Get(), indexOffset, arguments.allocation.buffer.Get(), at);
        else
            encoder->drawPrimitivesIndirect(primitive, arguments.allocation.buffer.Get(), at);
        return;
    }
    // Read on the CPU: the words must lie inside the buffer's data.
    const uint32_t words = indexed ? 2 : 3;
    const uint64_t dataSize = arguments.allocation.size > arguments.headerSize ? arguments.allocation.size - arguments.headerSize : 0;
    const uint8_t* data = arguments.Data();
    if (data == nullptr || uint64_t(argsOffset) + words * 4 > dataSize)
    {
        PrintfConsole("Metal: indirect arguments at offset %u lie outside their buffer of %llu bytes; the draw is skipped\n", argsOffset,
                      static_cast<unsigned long long>(dataSize));
        return;
    }
    uint32_t value[3] = {};
    std::memcpy(value, data + argsOffset, words * 4);
    if (indexed)
        encoder->drawIndexedPrimitives(primitive, value[0], indexType, index->allocation.buffer.Get(), indexOffset, value[1]);
    else
        encoder->drawPrimitives(primitive, value[2], value[0], value[1]);
}

void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int32_t streamCount, GfxBuffer* argsBuffer,
                                         uint32_t argsOffset, VertexDeclaration* declaration)
{
    auto* arguments = static_cast<BufferMetal*>(argsBuffer);
    if (declaration == nullptr || arguments == nullptr)
        return;
    // The operation names no strides nor topology: each stream's own stride, drawn as triangles.
    uint32_t strides[4] = {};
    for (int32_t s = 0; s < streamCount && s < 4; ++s)
        strides[s] = vertexBuffers != nullptr && vertexBuffers[s] != nullptr ? vertexBuffers[s]->desc.stride : 0;
    MetalPipelineInfo info;
    if (!ApplyRenderEncoderState(declaration, strides, std::min(streamCount, 4), true, info))
        return;
    for (int32_t s = 0; s < streamCount && s < 4; ++s)
        if (auto* stream = static_cast<BufferMetal*>(vertexBuffers[s]); stream != nullptr && stream->allocation.buffer)
            SetBufferBinding(kMetalStageVertex, info.vertexBufferBase + uint32_t(s), stream->allocation.buffer.Get(), stream->headerSize + stream->allocation.offset,
                             false);
    SetInstancingConstants(0, 0);
    FlushBufferBindings(kMetalStageVertex, kMetalStageFragment);
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    // The GPU's instance count cannot be doubled: every stereo mode but 0 and 3 draws per eye.
    ForEachStereoEyePass([&] { DrawIndirectArgs(MetalPrimitiveType(0), index, index != nullptr && index->desc.stride == 4 ? 1 : 0, *arguments, argsOffset); },
                         true);
    m_StereoSupport.AfterDraw();
}

void GfxDeviceMetal::DrawNullGeometryIndirect(int32_t topology, uint32_t argsBuffer, uint32_t argsOffset)
{
    BufferMetal* arguments = argsBuffer != 0 ? FindComputeBuffer(argsBuffer) : nullptr;
    if (arguments == nullptr)
        return;
    MetalPipelineInfo info;
    if (!ApplyRenderEncoderState(nullptr, nullptr, 0, true, info))
        return;
    ForEachStereoEyePass([&] { DrawIndirectArgs(MetalPrimitiveType(uint32_t(topology)), nullptr, 0, *arguments, argsOffset); }, true);
    m_StereoSupport.AfterDraw();
}

void GfxDeviceMetal::DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, uint32_t argsBuffer, uint32_t argsOffset)
{
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    BufferMetal* arguments = argsBuffer != 0 ? FindComputeBuffer(argsBuffer) : nullptr;
    if (index == nullptr || !index->allocation.buffer || arguments == nullptr)
        return;
    MetalPipelineInfo info;
    if (!ApplyRenderEncoderState(nullptr, nullptr, 0, true, info))
        return;
    // The index count lives on the GPU only, so the GPU reads the arguments.
    ForEachStereoEyePass([&] { DrawIndirectArgs(MetalPrimitiveType(uint32_t(topology)), index, index->desc.stride == 4 ? 1 : 0, *arguments, argsOffset, true); },
                         true);
    m_StereoSupport.AfterDraw();
}

// ---- Batched draws ----

namespace
{
// The buffer stage of a batch binding stage: 1 vertex, 2 fragment, 3 compute.
uint32_t BatchBufferStage(uint32_t stage)
{
    if (stage == 1)
        return kMetalStageVertex;
    return stage == 2 ? kMetalStageFragment : kMetalStageCompute;
}
} // namespace

void GfxDeviceMetal::DrawBuffersBatched(const MetalDrawBatch& batch)
{
    BeforeDrawCall();
    const size_t drawCount = batch.draws.size();
    const uint32_t blockBytes = batch.perDrawSize;
    MetalScratchAllocation blocks;
    uint64_t stride = 0;
    if (blockBytes > 0 && drawCount > 0)
    {
        // Each block is bound as a whole buffer: room for what the programs read of it.
        stride = (uint64_t(std::max(blockBytes, batch.readSize)) + 63) & ~uint64_t(63);
        const uint64_t total = stride * drawCount;
        if (batch.perDrawData.size() < uint64_t(blockBytes) * drawCount || total > 0xFFFFFFFFu ||
            ScratchAllocate(GetConstantScratch(), uint32_t(total), &blocks, 64) == nullptr || blocks.contents == nullptr)
        {
            PrintfConsole("Metal: a batch of %u draws has no room for its per-draw data; the batch is skipped\n", uint32_t(drawCount));
            return;
        }
        for (size_t i = 0; i < drawCount; ++i)
            std::memcpy(blocks.contents + blocks.offset + i * stride, batch.perDrawData.data() + i * blockBytes, blockBytes);
    }
    const auto bindWord = [this](uint32_t word, Buffer* buffer, uint64_t offset) {
        bool bound = false;
        for (uint32_t stage = 1; stage <= 3; ++stage)
            if ((word & (1u << (24 + stage))) != 0)
                bound = SetBufferBinding(BatchBufferStage(stage), (word >> (4 * stage)) & 0xFu, buffer, offset, false) || bound;
        return bound;
    };
    size_t textureAt = 0, rangeAt = 0;
    int32_t materialAt = -1;
    int32_t oddNegativeScale = -1;
    const auto takeTextures = [&](uint32_t count) {
        const GfxTextureParam* first = textureAt < batch.textures.size() ? batch.textures.data() + textureAt : nullptr;
        const uint32_t available = uint32_t(std::min<size_t>(count, batch.textures.size() - std::min(textureAt, batch.textures.size())));
        textureAt += count;
        return std::make_pair(first, int32_t(available));
    };
    for (size_t i = 0; i < drawCount; ++i)
    {
        const MetalBatchDraw& draw = batch.draws[i];
        // Every cursor moves on first, so a skipped draw leaves the next one its own records.
        const size_t firstRange = rangeAt;
        rangeAt += draw.rangeCount;
        const int32_t odd = (draw.flags & kMetalBatchDrawOddNegativeScale) != 0 ? 1 : 0;
        if (odd != oddNegativeScale)
            SetOddNegativeScale(odd != 0);
        oddNegativeScale = odd;
        const auto [fragmentTextures, fragmentCount] = takeTextures(draw.fragmentTextureCount);
        if (fragmentCount > 0)
            SetTextures(kMetalStageFragment, fragmentCount, fragmentTextures);
        if ((draw.flags & kMetalBatchDrawNextMaterial) != 0 && materialAt + 1 < int32_t(batch.materials.size()))
        {
            ++materialAt;
            const MetalBatchMaterial& material = batch.materials[size_t(materialAt)];
            InstallProgram(0, material.vertexProgram, material.vertexParameters);
            InstallProgram(1, material.fragmentProgram, material.fragmentParameters);
        }
        std::pair<const GfxTextureParam*, int32_t> stageTextures[3];
        if ((draw.flags & kMetalBatchDrawMaterialBuffer) != 0)
            for (int32_t stage = 0; stage < 3; ++stage)
                stageTextures[stage] = takeTextures(draw.stageTextureCounts[stage]);
        if (materialAt < 0 || rangeAt > batch.ranges.size())
            continue;
        const MetalBatchMaterial& material = batch.materials[size_t(materialAt)];
        const int32_t streamCount = std::min(std::max(material.streamCount, 0), 4);
        MetalPipelineInfo info;
        if (material.declaration == nullptr || !ApplyRenderEncoderState(material.declaration, material.strides, streamCount, false, info))
            continue;
        bool bound = blocks.buffer && bindWord(batch.bindings, blocks.buffer.Get(), blocks.offset + i * stride);
        if ((draw.flags & kMetalBatchDrawMaterialBuffer) != 0)
        {
            auto* buffer = static_cast<BufferMetal*>(material.materialBuffer);
            if (buffer != nullptr && buffer->allocation.buffer)
                bound = bindWord(material.materialBindings, buffer->allocation.buffer.Get(), buffer->headerSize + buffer->allocation.offset) || bound;
            for (int32_t stage = 0; stage < 3; ++stage)
                if (stageTextures[stage].second > 0)
                {
                    if (stage < 2)
                        SetTextures(int32_t(BatchBufferStage(uint32_t(stage + 1))), stageTextures[stage].second, stageTextures[stage].first);
                    else
                        for (int32_t t = 0; t < stageTextures[stage].second; ++t)
                        {
                            const GfxTextureParam& texture = stageTextures[stage].first[t];
                            const TextureID id{int32_t(texture.textureID)};
                            if (id.m_ID != 0)
                                m_TextureBindings.SetStageTexture(kMetalStageCompute, texture.unit, texture.samplerIndex, -1,
                                                                  TextureIdInRange(id, "DrawBuffersBatched") ? FindTextureEntry(id) : nullptr);
                        }
                }
        }
        if (bound)
            m_ConstantBuffers.Bind(*this, false);
        DrawSubMeshes(info, material.indexBuffer, material.indexFormat, material.streams, material.strides, streamCount, batch.ranges.data() + firstRange,
                      int32_t(draw.rangeCount), 0, material.declaration);
    }
    m_StereoSupport.AfterDraw();
}

// ---- Fill modes and tessellation ----

void GfxDeviceMetal::DrawBuffersWithFillMode(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                             int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    RenderCommandEncoder* encoder = m_Context.renderEncoder.Get();
    const auto* vertex = dynamic_cast<const GpuProgramMetal*>(m_InstalledPrograms[0]);
    if (encoder == nullptr || vertex == nullptr)
        return;
    const bool wasWireframe = GetWireframe();
    if (vertex->fillMode == kMetalFillWireframe && !wasWireframe)
    {
        encoder->setTriangleFillMode(1);
        SetWireframe(true);
    }
    DrawBuffersTessellated(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
    if (vertex->fillMode == kMetalFillSolidWithWireframe)
    {
        // The overlay: source-alpha over what is there, every target's write mask kept, and the
        // lines drawn whatever the depth.
        const MetalBlendState* blend = m_CurrentBlend;
        const MetalDepthState* depth = m_CurrentDepth;
        GfxBlendState overlay = blend != nullptr ? blend->desc : GfxBlendState();
        for (GfxRenderTargetBlend& target : overlay.targets)
        {
            target.srcColor = target.srcAlpha = 5;
            target.dstColor = target.dstAlpha = 1;
            target.colorOp = target.alphaOp = 0;
        }
        GfxDepthState always = depth != nullptr ? depth->desc : GfxDepthState();
        always.depthFunc = 8;
        SetBlendState(CreateBlendState(overlay));
        SetDepthState(CreateDepthState(always));
        if (!GetWireframe())
        {
            encoder->setTriangleFillMode(1);
            SetWireframe(true);
        }
        MetalPipelineInfo info;
        if (ApplyRenderEncoderState(declaration, strides, streamCount, false, info))
            DrawBuffersTessellated(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
        SetBlendState(blend);
        SetDepthState(depth);
    }
    encoder->setTriangleFillMode(wasWireframe ? 1 : 0);
    SetWireframe(wasWireframe);
}

void GfxDeviceMetal::DrawBuffersTessellated(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                            int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    RenderCommandEncoder* encoder = m_Context.renderEncoder.Get();
    auto* vertex = dynamic_cast<GpuProgramMetal*>(m_InstalledPrograms[0]);
    if (encoder == nullptr || vertex == nullptr || !vertex->patchKernel || draws == nullptr || vertex->patchControlPointCount <= 0)
        return;
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    const bool indexed = index != nullptr && index->allocation.buffer;
    const uint32_t controlPoints = uint32_t(vertex->patchControlPointCount);
    streamCount = std::min(std::max(streamCount, 0), 4);

    // The kernel's buffers follow the program's own ones: its outputs, the factors, the patch
    // parameters and the indices, then the vertex streams it reads as stage input.
    const uint32_t first = vertex->header.tessellationBufferBase != 0 ? vertex->header.tessellationBufferBase : m_PipelineInfo.vertexBufferBase;
    uint32_t next = first;
    const bool perVertexOutput = vertex->controlPointStride != 0, perPatchOutput = vertex->patchDataStride != 0;
    const uint32_t perVertexIndex = perVertexOutput ? next++ : 0, perPatchIndex = perPatchOutput ? next++ : 0;
    const uint32_t factorIndex = next++, parameterIndex = next++;
    const uint32_t indexIndex = indexed ? next++ : 0;
    const uint32_t stageInBase = next;
    if (stageInBase + uint32_t(streamCount) > kMetalBufferIndexCount)
    {
        if (!m_ReportedBufferIndex)
            PrintfConsole("Metal: buffer index %u is past the %u buffer slots; the draw is skipped\n", stageInBase + uint32_t(streamCount),
                          uint32_t(kMetalBufferIndexCount));
        m_ReportedBufferIndex = true;
        return;
    }
    metal::ComputePipelineKey key = metal::MakeComputePipelineKey();
    key.function = vertex->patchKernel.Get();
    key.stageInputProgram = vertex;
    key.vertexDeclaration = dynamic_cast<const VertexDeclarationMetal*>(declaration);
    key.indexType = indexed ? (indexFormat == kGfxIndexFormat32 ? 4 : 2) : 0;
    key.bufferBase = uint16_t(stageInBase);
    for (int32_t s = 0; s < 4; ++s)
        key.streamStrides[s] = s < streamCount && strides != nullptr ? uint8_t(std::min<uint32_t>(strides[s], 254)) : 255;
    ComputePipelineState* kernel = GetOrCreateComputePipelineState(key);
    ComputeCommandEncoder* compute = GetEarlyComputeEncoder(m_Context);
    if (compute == nullptr)
        return;
    if (compute != m_TessellationEncoder.Get())
    {
        // A new encoder holds none of the bindings the table remembers.
        m_BufferBindings.stages[kMetalStageCompute] = MetalBufferBindings::Stage();
        m_LastComputeState = nullptr;
        m_TessellationEncoder = Ref<ComputeCommandEncoder>(compute);
    }
    if (kernel != nullptr && kernel != m_LastComputeState)
    {
        compute->setComputePipelineState(kernel);
        m_LastComputeState = kernel;
    }

    GfxFrameStats& stats = GetFrameStats();
    MetalScratchBuffer& scratch = GetComputeScratch();
    const uint32_t factorMode = vertex->factorStepFunction;
    // Six factors a quad patch, four a triangle's; half precision each.
    const uint32_t factorBytes = vertex->patchType == kMetalPatchQuad ? 12 : 8;
    const auto allocate = [&](uint64_t size, MetalScratchAllocation& out) {
        if (size == 0 || size > 0xFFFFFFFFu || (ScratchAllocate(scratch, uint32_t((size + 63) & ~uint64_t(63)), &out, 64), !out.buffer))
            return false;
        TrackAliasableAllocation(scratch, out);
        return true;
    };
    for (int32_t i = 0; i < drawCount; ++i)
    {
        const GfxDrawArgs& draw = draws[i];
        SetInstancingConstants(0, int32_t(draw.instanceCount));
        const uint32_t instances = std::max<uint32_t>(draw.instanceCount, 1) << m_InstanceShift;
        const uint32_t count = indexed ? draw.indexCount : draw.vertexCount;
        const uint64_t patches = count / controlPoints;
        if (patches == 0)
            continue;
        MetalScratchAllocation perVertex, perPatch, factors, parameters;
        if ((perVertexOutput && !allocate(patches * instances * controlPoints * vertex->controlPointStride, perVertex)) ||
            (perPatchOutput && !allocate(patches * instances * vertex->patchDataStride, perPatch)))
            continue;
        uint64_t factorStride = 0;
        if (factorMode != 0)
        {
            if (!allocate(patches * instances * factorBytes, factors))
                continue;
            factorStride = factorMode >= 2 ? factors.size : 0;
        }
        else
        {
            // Constant factors: the word pattern 0x0001 each, which the GPU clamps up to 1.
            if (ScratchAllocate(GetConstantScratch(), 64, &factors, 64) == nullptr || factors.contents == nullptr)
                continue;
            const uint16_t one = 0x0001;
            for (uint32_t w = 0; w < factorBytes / 2; ++w)
                std::memcpy(factors.contents + factors.offset + w * 2, &one, 2);
        }
        if (ScratchAllocate(GetConstantScratch(), 64, &parameters, 64) == nullptr || parameters.contents == nullptr)
            continue;
        const uint32_t patchCount = uint32_t(patches);
        const uint16_t pointCount = uint16_t(controlPoints);
        std::memset(parameters.contents + parameters.offset, 0, 64);
        std::memcpy(parameters.contents + parameters.offset, &patchCount, 4);
        std::memcpy(parameters.contents + parameters.offset + 4, &pointCount, 2);

        // The kernel: the vertex program's constant buffers, its outputs and inputs.
        m_ConstantBuffers.BindStageAt(*this, 0, kMetalStageCompute);
        if (perVertexOutput)
            SetBufferBinding(kMetalStageCompute, perVertexIndex, perVertex.buffer.Get(), perVertex.offset, false);
        if (perPatchOutput)
            SetBufferBinding(kMetalStageCompute, perPatchIndex, perPatch.buffer.Get(), perPatch.offset, false);
        SetBufferBinding(kMetalStageCompute, factorIndex, factors.buffer.Get(), factors.offset, false);
        SetBufferBinding(kMetalStageCompute, parameterIndex, parameters.buffer.Get(), parameters.offset, false);
        if (indexed)
            SetBufferBinding(kMetalStageCompute, indexIndex, index->allocation.buffer.Get(), index->headerSize + draw.firstIndexByte + index->allocation.offset,
                             false);
        for (int32_t s = 0; s < streamCount; ++s)
        {
            auto* stream = static_cast<BufferMetal*>(vertexBuffers != nullptr ? vertexBuffers[s] : nullptr);
            if (stream == nullptr || !stream->allocation.buffer)
                continue;
            const uint64_t offset = stream->headerSize + uint64_t(draw.baseVertex) * (strides != nullptr ? strides[s] : 0) + stream->allocation.offset;
            SetBufferBinding(kMetalStageCompute, stageInBase + uint32_t(s), stream->allocation.buffer.Get(), offset, false);
        }
        m_TextureBindings.BindStageForCompute(kMetalStageVertex, *compute);

        // The patches read what the kernel wrote.
        if (perVertexOutput)
            SetBufferBinding(kMetalStageVertex, m_PipelineInfo.vertexBufferBase, perVertex.buffer.Get(), perVertex.offset, false);
        if (perPatchOutput)
            SetBufferBinding(kMetalStageVertex, m_PipelineInfo.vertexBufferBase + 1, perPatch.buffer.Get(), perPatch.offset, false);
        encoder->setTessellationFactorBuffer(factors.buffer.Get(), factors.offset, factorStride);
        FlushBufferBindings(kMetalStageCompute, kMetalStageFragment);
        encoder->setTessellationFactorScale(1.0f);

        if (kernel != nullptr)
        {
            const uint32_t perGroup = std::max<uint32_t>(vertex->header.patchesPerThreadgroup, 1);
            compute->setStageInRegion({0, 0, 0}, {patchCount * controlPoints, instances, 1});
            compute->dispatchThreadgroups({(patchCount + perGroup - 1) / perGroup, instances, 1}, {perGroup * controlPoints, 1, 1});
        }
        encoder->drawPatches(controlPoints, 0, patchCount * instances, nullptr, 0, 1, 0);
        CountMetalDraw(stats, draw, count, instances, i == 0);
    }
}
