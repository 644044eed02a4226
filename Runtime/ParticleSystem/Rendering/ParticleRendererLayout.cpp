#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool HasMeshChannel(const Mesh& mesh, int channel) { return (mesh.GetChannelMask() & (1u << channel)) != 0; }

typedef ParticleSystemVertexStream S;

// One interleaved stream in channel order, from the layout's channel codes.
MeshVertexFormat* VertexFormatOf(const ParticleVertexLayout& layout)
{
    ChannelInfo channels[kShaderChannelCount] = {};
    uint32_t offset = 0;
    for (int c = 0; c < 14; ++c)
    {
        if ((layout.channelMask & (1u << c)) == 0)
            continue;
        const uint16_t code = layout.channelCodes[c];
        ChannelInfo& info = channels[c];
        info.stream = 0;
        info.offset = uint8_t(offset);
        info.format = uint8_t(code & 0xFF);
        info.dimension = uint8_t(code >> 8);
        offset += info.GetSize();
    }
    return GetMeshVertexFormatManager().GetVertexFormat(channels);
}
} // namespace

void ParticleSystemRenderer::UpdateVertexLayout()
{
    if (m_ActiveStreamsHash != 0)
        return;
    uint8_t list[kParticleStreamListBytes] = {};
    size_t n = 0;
    uint16_t startStride = 0;
    int texCoordCount = -1; // -1: as the list gives
    const uint16_t mode = EffectiveRenderMode(m_RenderMode);
    if (m_UseCustomVertexStreams)
    {
        n = ParticleStreamListLength(m_VertexStreams);
        std::memcpy(list, m_VertexStreams, n);
    }
    else if (mode == kParticleRenderMesh && m_CachedMeshes[0] != nullptr)
    {
        const Mesh& mesh = *m_CachedMeshes[0];
        int u = 0;
        for (int c = 0; c < 4; ++c)
            if (HasMeshChannel(mesh, kShaderChannelTexCoord0 + c))
                u = c + 1;
        if (CanUseGPUInstancing())
        {
            const uint8_t instanced[] = {uint8_t(S::Position), uint8_t(S::Color), uint8_t(S::FrameIndex)};
            std::memcpy(list, instanced, sizeof(instanced));
            n = sizeof(instanced);
            texCoordCount = u;
        }
        else
        {
            startStride = u > 1 ? 8 : 0;
            list[n++] = uint8_t(S::Position);
            if (HasMeshChannel(mesh, kShaderChannelNormal))
                list[n++] = uint8_t(S::Normal);
            if (HasMeshChannel(mesh, kShaderChannelTangent))
                list[n++] = uint8_t(S::Tangent);
            list[n++] = uint8_t(S::Color);
            for (int c = 0; c < u; ++c)
                list[n++] = uint8_t(uint8_t(S::TexCoord0) + c);
        }
    }
    else
    {
        const uint8_t quads[] = {uint8_t(S::Position), uint8_t(S::Normal), uint8_t(S::Color), uint8_t(S::TexCoord0)};
        std::memcpy(list, quads, sizeof(quads));
        n = sizeof(quads);
    }
    list[n] = kParticleStreamEnd;
    std::memcpy(m_ActiveVertexStreams, list, sizeof(list));

    m_InstancedLayout = mode == kParticleRenderMesh && CanUseGPUInstancing();
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(m_ActiveVertexStreams, m_UseCustomVertexStreams, m_InstancedLayout, startStride, GetInstanceID(), layout);
    if (texCoordCount >= 0)
        layout.texCoordCount = uint16_t(texCoordCount);
    m_NeedsNoiseSum = layout.needsNoiseSum;
    m_NeedsNoiseSample = layout.needsNoiseSample;
    m_VertexStride = layout.stride;
    m_CustomBlockSize = layout.customBlockSize;
    m_TexCoordCount = layout.texCoordCount;
    m_FrameData.vertexFormat = VertexFormatOf(layout);
    m_ActiveStreamsHash = HashActiveStreams(m_ActiveVertexStreams);
}

bool ParticleSystemRenderer::CanUseGPUInstancing()
{
    if (!m_EnableGPUInstancing || (GetGraphicsCaps().shaderCaps & GraphicsCaps::kShaderCapsInstancing) == 0)
        return false;
    const Material* material = GetMaterialCount() > 0 ? GetMaterial(0) : nullptr;
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ShaderLabShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr || parsed->activeSubShader < 0 || size_t(parsed->activeSubShader) >= parsed->subShaders.size())
        return false;
    const ShaderLabSubShader* sub = parsed->subShaders[size_t(parsed->activeSubShader)];
    if (sub == nullptr)
        return false;
    for (const ShaderLabPass* pass : sub->passes)
        if (pass != nullptr && pass->hasProceduralInstancingVariant)
            return true;
    return false;
}

void ParticleSystemRenderer::ReleaseInstanceData()
{
    for (MeshRenderingData*& mesh : m_InstancedMeshes)
    {
        if (mesh != nullptr)
            VX_DELETE(mesh, kMemParticles);
        mesh = nullptr;
    }
    if (m_InstanceBuffer != nullptr)
    {
        // The render thread may still read the buffer of the last frame.
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->WaitOnCPUFence(device->InsertCPUFence());
        VX_DELETE(m_InstanceBuffer, kMemParticles);
        m_InstanceBuffer = nullptr;
    }
    m_InstanceTarget.computeBufferID = 0;
    m_FrameData.instancing = ParticleInstanceDraw();
}

void ParticleSystemRenderer::SetupInstanceData(ParticleMeshList& list, const ParticleBuffer& particles, const ParticleSystem& system,
                                               const ParticleRenderData& data, ParticleRendererSettings& settings)
{
    const size_t count = particles.GetParticleCount();
    if (list.meshCount == 1)
        list.meshes[0].instanceCount = int32_t(count);
    else
        for (size_t i = 0; i < count; ++i)
            ++list.meshes[ChooseParticleMeshIndex(list, particles, i)].instanceCount;

    uint32_t bytes = 0, extra = 0;
    const size_t n = ParticleStreamListLength(m_ActiveVertexStreams);
    for (size_t e = 0; e < n; ++e)
    {
        const uint8_t s = m_ActiveVertexStreams[e];
        if (s > kParticleStreamEnd)
        {
            ErrorStringObject(Format(kUnexpectedStreamMessage, int(s)).c_str(), GetInstanceID());
            continue;
        }
        if (s == uint8_t(S::Position))
            bytes += 48;
        else if (s == uint8_t(S::Color))
            bytes += 4;
        else if (s == uint8_t(S::Normal) || s == uint8_t(S::Tangent) || (s >= uint8_t(S::TexCoord0) && s <= uint8_t(S::TexCoord3)))
            continue;
        else
        {
            bytes += 4 * uint32_t(ParticleStreamComponents(s));
            extra += 4 * uint32_t(ParticleStreamComponents(s));
        }
    }
    if (m_InstanceBuffer == nullptr || m_InstanceBuffer->GetCount() < count || m_InstanceBuffer->GetStride() != bytes)
    {
        if (m_InstanceBuffer != nullptr)
        {
            if (GfxDevice* device = GetUncheckedGfxDevice())
                device->WaitOnCPUFence(device->InsertCPUFence());
            VX_DELETE(m_InstanceBuffer, kMemParticles);
        }
        m_InstanceBuffer = VX_NEW(ComputeBuffer, kMemParticles, (uint64_t(count) + 31) / 32 * 32, bytes, 0u);
    }
    m_InstanceTarget.computeBufferID = m_InstanceBuffer->GetBufferID();
    list.instanceStride = uint32_t(m_InstanceBuffer->GetStride());
    settings.m_CustomBlockSize = uint16_t(extra);
    list.useMeshColors = list.meshCount > 0 && (list.meshes[0].meshData->vertexData.GetChannelMask() & (1u << kShaderChannelColor)) != 0;

    const uint32_t flags = data.flags;
    if (system.GetModules().uv.enabled && (flags & kParticleFlagSheetAnimated) != 0)
    {
        const uint32_t tilesX = std::max<uint32_t>(flags & kParticleFlagTilesXMask, 1);
        const uint32_t tilesY = std::max<uint32_t>((flags >> kParticleFlagTilesYShift) & kParticleFlagTilesYMask, 1);
        list.uvShiftData[0] = (flags & (1u << kParticleFlagUVChannelShift)) != 0 && m_TexCoordCount >= 1 ? 1.0f : 0.0f;
        list.uvShiftData[1] = float(tilesX);
        list.uvShiftData[2] = 1.0f / float(tilesX);
        list.uvShiftData[3] = 1.0f / float(tilesY);
    }
    else
    {
        const float none[4] = {0.0f, 1.0f, 1.0f, 1.0f};
        std::copy(none, none + 4, list.uvShiftData);
    }

    // The draw reads the meshes' device buffers through references the renderer keeps; they are
    // replaced only when a mesh's data changed, so nodes of an earlier pass of the frame keep
    // theirs.
    ParticleInstanceDraw& draw = m_FrameData.instancing;
    for (int k = 0; k < 4; ++k)
    {
        const bool current = k < list.meshCount && m_InstancedMeshes[k] != nullptr && m_InstancedMeshes[k]->GetSharedMeshData() == list.meshes[k].meshData;
        if (!current)
        {
            if (m_InstancedMeshes[k] != nullptr)
                VX_DELETE(m_InstancedMeshes[k], kMemParticles);
            m_InstancedMeshes[k] = k < list.meshCount ? VX_NEW(MeshRenderingData, kMemParticles, *m_CachedMeshes[k], nullptr) : nullptr;
        }
        draw.meshes[k] = m_InstancedMeshes[k];
        draw.instanceCounts[k] = k < list.meshCount ? list.meshes[k].instanceCount : 0;
    }
    draw.meshCount = list.meshCount;
    draw.instanceBuffer = m_InstanceBuffer;
    std::copy(list.uvShiftData, list.uvShiftData + 4, draw.uvShiftData);
    draw.useMeshColors = list.useMeshColors;
}
