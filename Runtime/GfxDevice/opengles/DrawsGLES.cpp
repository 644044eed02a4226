// The OpenGL ES device's shader binding, built-in matrix uploads and draws.
#include "Runtime/GfxDevice/opengles/DrawsGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/SamplersGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
// Desktop GL's draw buffers of a stereo back buffer.
constexpr GLenum kBackLeft = 0x0402, kBackRight = 0x0403;

enum
{
    kSlotObjectToWorld,
    kSlotWorldToObject,
    kSlotView,
    kSlotInverseView,
    kSlotProjection,
    kSlotViewProjection,
};

// Primitives of `n` indices or vertices of an engine topology.
uint64_t PrimitiveCount(uint32_t topology, uint64_t n)
{
    switch (topology)
    {
        case 0: return n / 3;
        case 1: return n >= 2 ? n - 2 : 0;
        case 2: return 2 * (n / 4);
        case 3: return n / 2;
        case 4: return n >= 1 ? n - 1 : 0;
        case 5: return n;
        default: return 0;
    }
}

int32_t IndexSize(const GfxBuffer* buffer) { return buffer->indexFormat == kGfxIndexFormat32 ? 4 : 2; }

GLuint NameOf(GfxBuffer* buffer)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetData() : nullptr;
    return data != nullptr ? data->GetName() : 0;
}

void RecordUse(GfxBuffer* buffer)
{
    if (DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetData() : nullptr)
        data->RecordUse();
}

// A buffer parameter's compute buffer on its storage binding, its counter at the binding's first slot.
void BindParameterBuffer(GfxDevice& device, int32_t binding, int32_t counterBinding, uint32_t handle)
{
    if (binding < 0)
        return;
    static_cast<GfxDeviceGLES&>(device).BindComputeBuffer(handle, uint32_t(binding), counterBinding >= 0 ? int64_t(counterBinding) : -1, true, false);
}
} // namespace

// ---- Vertex declarations ----

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& layout) { return m_VertexDeclarations.GetVertexDeclaration(layout); }

// ---- Programs and parameters ----

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values)
{
    GpuProgram* program = programs != nullptr ? programs[kGlslStageVertex] : nullptr;
    const GpuProgramParamTable* table = params != nullptr ? AsParamTable(params[kGlslStageVertex]) : nullptr;
    if (program != nullptr && program->kind == kGpuProgramKindGLES && table != nullptr)
    {
        m_CurrentProgram = static_cast<GlslGpuProgramGLES*>(program);
        m_CurrentParameters = table;
        m_ConstantBuffers.ResetBindings();
        if (!m_CurrentProgram->GetVariants().empty())
            ApplyParameterValues(m_CurrentProgram->GetUniformCache(), m_ApplyStamp, *table, values != nullptr ? values[kGlslStageVertex] : nullptr,
                                 true, UniformApplyTargetsGLES{*this, m_ConstantBuffers, &BindParameterBuffer});
        m_CurrentProgram->MarkRebindPending();
        ++m_ApplyStamp;
        m_BuiltinsDirty = true;
    }
    else
    {
        m_CurrentProgram = nullptr;
        m_CurrentParameters = nullptr;
    }
    for (int32_t slot = 0; slot < kBuiltinMatrixParamSlotCount; ++slot)
        m_BuiltinBindings[slot] = table != nullptr && table->builtinMatrices[slot].index >= 0 ? &table->builtinMatrices[slot] : nullptr;
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    if (sheet.GetPropertyCount() == 0 || m_CurrentProgram == nullptr || m_CurrentParameters == nullptr || m_CurrentProgram->GetVariants().empty())
        return;
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    WriteSheetParameterValues(*m_CurrentParameters, sheet, scratch);
    m_BackEndScratch.assign(scratch.begin(), scratch.end());
    ApplyParameterValues(m_CurrentProgram->GetUniformCache(), m_ApplyStamp, *m_CurrentParameters, m_BackEndScratch.data(), false,
                         UniformApplyTargetsGLES{*this, m_ConstantBuffers, &BindParameterBuffer});
    ++m_ApplyStamp;
}

bool GfxDeviceGLES::IsShaderActive(int32_t stage) { return m_CurrentProgram != nullptr && m_CurrentProgram->HasStage(stage); }

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr && program == m_CurrentProgram)
        ForgetShaderBindings();
    GfxThreadableDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::ForgetShaderBindings()
{
    m_CurrentProgram = nullptr;
    m_CurrentParameters = nullptr;
    std::fill(std::begin(m_BuiltinBindings), std::end(m_BuiltinBindings), nullptr);
    m_BuiltinsDirty = true;
}

void GfxDeviceGLES::UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) { m_ConstantBuffers.FindOrCreate(key, data, size); }

void GfxDeviceGLES::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t instancingArraySize)
{
    for (int32_t i = 0; i < count; ++i)
        if (oldKeys[i] != newKeys[i])
        {
            const uint32_t to = m_ConstantBuffers.FindOrCreate(newKeys[i], nullptr, 0);
            m_ConstantBuffers.MoveBinding(int32_t(m_ConstantBuffers.FindIndex(oldKeys[i])), int32_t(to));
        }
    m_InstancingArraySize = int32_t(instancingArraySize);
}

void GfxDeviceGLES::SetTextures(int32_t, int32_t count, const GfxTextureParam* textures)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const GfxTextureParam& binding = textures[i];
        // An id the resource table cannot hold is logged there and drawn as no texture.
        const TextureRecordGLES* record = static_cast<const TextureRecordGLES*>(LookupTextureResourceGLES(TextureID{int32_t(binding.textureID)}));
        const GLuint name = record != nullptr ? record->name : 0;
        const GLenum target = record != nullptr ? record->target : GL_TEXTURE_2D;
        if (record != nullptr)
            m_State.barriers.AddIfNewer(record->lastWriteEpoch, kBarrierTextureFetch);
        m_State.BindTexture(m_GL, name, target, binding.unit, 0xFFFFFFFFu);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSettings* settings)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray || settings == nullptr || !IsTextureIdInRangeGLES(texture) || texture.m_ID == 0)
        return;
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name == 0 || record->name == kNoGLName)
    {
        record->name = m_GL.GenTexture();
        record->target = GetDefaultTextureTargetGLES(dimension);
    }
    m_State.BindTexture(m_GL, record->name, record->target, 0, 0xFFFFFFFFu);
    SamplerStateGLES sampler;
    sampler.filter = settings->filterMode;
    sampler.wrapU = settings->wrapU, sampler.wrapV = settings->wrapV, sampler.wrapW = settings->wrapW;
    sampler.anisotropy = settings->anisoLevel;
    sampler.mipBias = settings->mipBias;
    sampler.hasMipmaps = settings->hasMips != 0;
    // Shadow sampling 0 compares, 1 reads raw depth, anything else leaves the texture's mode.
    sampler.compareMode = settings->shadowSamplingMode;
    m_GL.ApplySamplerState(record->target, sampler, settings->colorSpace != 0);
}

// ---- Matrices ----

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetWorldMatrix(matrix);
    m_BuiltinsDirty = true;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetViewMatrix(matrix);
    const Matrix4x4f* m = m_BuiltinParams.matrices;
    m_StereoSupport.WriteSingleViewView(m[kBuiltinMatrixView], m[kBuiltinMatrixInverseView], m[kBuiltinMatrixViewProjection]);
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetProjectionMatrix(matrix);
    m_StereoSupport.WriteSingleViewProjection(m_BuiltinParams.matrices[kBuiltinMatrixProjection]);
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxThreadableDevice::UpdateViewProjectionMatrix();
    m_StereoSupport.WriteSingleViewViewProjection(m_BuiltinParams.matrices[kBuiltinMatrixViewProjection]);
}

void GfxDeviceGLES::UploadBuiltinMatrix(int32_t slot, const Matrix4x4f& matrix)
{
    const BuiltinMatrixParam* binding = m_BuiltinBindings[slot];
    const GlslProgramVariant* variant = m_CurrentProgram->GetCurrentVariant();
    if (binding == nullptr || variant == nullptr || variant->builtinMatrixLocations[slot] < 0)
        return;
    const GLint location = variant->builtinMatrixLocations[slot];
    if (binding->vectorised)
        m_GL.glUniform4fv(location, 4, matrix.GetPtr());
    else
        m_GL.glUniformMatrix4fv(location, 1, GL_FALSE, matrix.GetPtr());
}

// ---- Draws ----

void GfxDeviceGLES::BeforeDrawCall()
{
    ApplyPendingTargets();
    if (m_WorldViewDirty)
    {
        m_WorldViewMatrix = m_BuiltinParams.matrices[kBuiltinMatrixView];
        m_WorldViewMatrix.MultiplyInPlace(m_WorldMatrix);
        m_WorldViewDirty = 0;
    }
    if (m_CurrentProgram != nullptr)
    {
        m_CurrentProgram->PrepareForDraw(m_ApplyStamp, *m_CurrentParameters, m_InstancingArraySize);
        const Matrix4x4f* m = m_BuiltinParams.matrices;
        if (m_BuiltinsDirty)
        {
            UploadBuiltinMatrix(kSlotObjectToWorld, m_WorldMatrix);
            if (m_BuiltinBindings[kSlotWorldToObject] != nullptr)
            {
                Matrix4x4f inverse;
                InvertMatrixAffine(m_WorldMatrix, inverse); // zeros when singular
                UploadBuiltinMatrix(kSlotWorldToObject, inverse);
            }
        }
        if (m_BuiltinDirtyMask != 0)
        {
            if ((m_BuiltinDirtyMask & 1) != 0)
            {
                UploadBuiltinMatrix(kSlotView, m[kBuiltinMatrixView]);
                UploadBuiltinMatrix(kSlotInverseView, m[kBuiltinMatrixInverseView]);
            }
            if ((m_BuiltinDirtyMask & 2) != 0)
                UploadBuiltinMatrix(kSlotProjection, m[kBuiltinMatrixProjection]);
            UploadBuiltinMatrix(kSlotViewProjection, m[kBuiltinMatrixViewProjection]);
            ClearBuiltinDirtyMask();
        }
        m_BuiltinsDirty = false;
    }
    m_StereoSupport.BeforeDraw();
    BindRandomWriteTargets(m_CurrentParameters);
}

void GfxDeviceGLES::BindVertexStreams(VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                      uint32_t baseVertex)
{
    const uint32_t mask = m_CurrentProgram != nullptr ? uint32_t(m_CurrentProgram->channelMask) : 0u;
    // Null-geometry draws come without a declaration: they bind no channels.
    static const VertexChannelsInfo kNoChannels{};
    const VertexChannelsInfo& layout = declaration != nullptr ? static_cast<VertexDeclarationGLES*>(declaration)->layout : kNoChannels;
    SetupVertexAttributes(mask, layout, vertexBuffers, strides, streamCount, baseVertex, 0);
}

void GfxDeviceGLES::RecordDrawUses(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int32_t streamCount)
{
    RecordUse(indexBuffer);
    m_ConstantBuffers.RecordUse();
    for (int32_t stream = 0; stream < streamCount; ++stream)
        RecordUse(vertexBuffers[stream]);
}

void GfxDeviceGLES::CheckGeometryTopology(int32_t topology)
{
    static bool reported = false;
    if (m_CurrentProgram == nullptr || !m_CurrentProgram->HasStage(kGlslStageGeometry) || topology == m_CurrentProgram->GetGeometryInputTopology() ||
        reported)
        return;
    reported = true;
    LogMessageAt("The given primitive topology does not match with the topology expected by the geometry shader", __FILE__, __LINE__,
                 kLogModeScriptError | kLogModeDontExtractStacktrace);
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    if (GetGraphicsCapsGLES().hasBaseVertex)
        BindVertexStreams(declaration, vertexBuffers, strides, streamCount, 0);
    BeforeDrawCall();
    m_StereoSupport.Draw(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
    RecordDrawUses(indexBuffer, vertexBuffers, streamCount);
}

void GfxDeviceGLES::DrawRecords(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration, bool stereoInstanced)
{
    const bool baseVertexDraws = GetGraphicsCapsGLES().hasBaseVertex;
    const int32_t indexSize = indexFormat == kGfxIndexFormat32 ? 4 : 2;
    bool bound = false;
    uint32_t boundBaseVertex = 0;
    for (int32_t i = 0; i < drawCount; ++i)
    {
        const GfxDrawArgs& draw = draws[i];
        const uint32_t instances = stereoInstanced ? (draw.instanceCount != 0 ? draw.instanceCount * 2 : 2) : draw.instanceCount;
        uint32_t baseVertex = draw.baseVertex;
        if (!baseVertexDraws)
        {
            // The attribute offsets absorb the base vertex.
            if (!bound || boundBaseVertex != baseVertex)
            {
                BindVertexStreams(declaration, vertexBuffers, strides, streamCount, baseVertex);
                bound = true;
                boundBaseVertex = baseVertex;
            }
            baseVertex = 0;
        }
        CheckGeometryTopology(int32_t(draw.topology));
        if (indexBuffer == nullptr)
            m_GL.DrawArrays(int32_t(draw.topology), GLint(draw.firstVertex), GLsizei(draw.vertexCount), GLsizei(instances));
        else
        {
            m_GL.BindElementArrayBuffer(NameOf(indexBuffer));
            m_GL.DrawElements(int32_t(draw.topology), draw.firstIndexByte, GLsizei(draw.indexCount), GLint(baseVertex), GLsizei(instances), indexSize);
        }

        GfxFrameStats& stats = m_FrameStats;
        const uint64_t copies = std::max<uint32_t>(draw.instanceCount, 1);
        ++stats.drawCalls;
        if (i == 0)
            ++stats.batches;
        stats.vertices += uint64_t(draw.vertexCount) * copies;
        const uint64_t primitives = PrimitiveCount(draw.topology, indexBuffer != nullptr ? draw.indexCount : draw.vertexCount) * copies;
        stats.triangles += primitives;
        stats.primitives += primitives;
    }
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int32_t streamCount, GfxBuffer* argsBuffer,
                                        uint32_t argsOffset, VertexDeclaration* declaration)
{
    const GLuint arguments = NameOf(argsBuffer);
    if (declaration == nullptr || arguments == 0)
        return;
    // The operation names no strides nor topology: each stream's own stride, drawn as triangles.
    std::vector<uint32_t> strides;
    for (int32_t stream = 0; stream < streamCount; ++stream)
        strides.push_back(vertexBuffers[stream] != nullptr ? vertexBuffers[stream]->desc.stride : 0);
    m_State.barriers.nextMask = kBarrierMaskIndirectDraw;
    BindVertexStreams(declaration, vertexBuffers, strides.data(), streamCount, 0);
    BeforeDrawCall();
    CheckGeometryTopology(0);
    if (indexBuffer != nullptr)
    {
        m_GL.BindElementArrayBuffer(NameOf(indexBuffer));
        m_GL.DrawElementsIndirect(0, arguments, argsOffset, IndexSize(indexBuffer));
    }
    else
        m_GL.DrawArraysIndirect(0, arguments, argsOffset);
    RecordDrawUses(indexBuffer, vertexBuffers, streamCount);
}

void GfxDeviceGLES::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    BeforeDrawCall();
    m_GL.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawNullGeometryIndirect(int32_t topology, uint32_t argsBuffer, uint32_t argsOffset)
{
    const BufferGLES* arguments = argsBuffer != 0 ? GetComputeBuffer(argsBuffer) : nullptr;
    if (arguments == nullptr || arguments->GetData() == nullptr)
        return;
    m_State.barriers.nextMask = kBarrierMaskIndirectDraw;
    BeforeDrawCall();
    m_GL.DrawArraysIndirect(topology, arguments->GetData()->GetName(), argsOffset);
}

void GfxDeviceGLES::DrawProceduralIndexed(GfxBuffer* indexBuffer, int32_t topology, int32_t indexCount, int32_t instanceCount)
{
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    m_GL.BindElementArrayBuffer(NameOf(indexBuffer));
    m_GL.DrawElements(topology, 0, indexCount, 0, instanceCount, IndexSize(indexBuffer));
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, uint32_t argsBuffer, uint32_t argsOffset)
{
    const BufferGLES* arguments = argsBuffer != 0 ? GetComputeBuffer(argsBuffer) : nullptr;
    if (indexBuffer == nullptr || arguments == nullptr || arguments->GetData() == nullptr)
        return;
    m_State.barriers.nextMask = kBarrierMaskIndirectDraw;
    BeforeDrawCall();
    m_GL.BindElementArrayBuffer(NameOf(indexBuffer));
    m_GL.DrawElementsIndirect(topology, arguments->GetData()->GetName(), argsOffset, IndexSize(indexBuffer));
}

void GfxDeviceGLES::SetDrawBufferEnabled(int32_t, bool enabled)
{
    const GLenum buffer = enabled ? kBackRight : kBackLeft;
    if (m_Level >= kGLContextLevelES20 && m_Level <= kGLContextLevelES31AEP)
        m_GL.glDrawBuffers(1, &buffer);
    else
        m_GL.glDrawBuffer(buffer);
}
