#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"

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
    const uint16_t mode = EffectiveRenderMode(m_RenderMode);
    if (m_UseCustomVertexStreams)
    {
        n = ParticleStreamListLength(m_VertexStreams);
        std::memcpy(list, m_VertexStreams, n);
    }
    else if (mode == kParticleRenderMesh && m_CachedMeshes[0] != nullptr)
    {
        // Mesh particles are never drawn instanced here: no shader pass says it reads instance data.
        const Mesh& mesh = *m_CachedMeshes[0];
        int u = 0;
        for (int c = 0; c < 4; ++c)
            if (HasMeshChannel(mesh, kShaderChannelTexCoord0 + c))
                u = c + 1;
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
    else
    {
        const uint8_t quads[] = {uint8_t(S::Position), uint8_t(S::Normal), uint8_t(S::Color), uint8_t(S::TexCoord0)};
        std::memcpy(list, quads, sizeof(quads));
        n = sizeof(quads);
    }
    list[n] = kParticleStreamEnd;
    std::memcpy(m_ActiveVertexStreams, list, sizeof(list));

    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(m_ActiveVertexStreams, m_UseCustomVertexStreams, false, startStride, GetInstanceID(), layout);
    m_NeedsNoiseSum = layout.needsNoiseSum;
    m_NeedsNoiseSample = layout.needsNoiseSample;
    m_VertexStride = layout.stride;
    m_CustomBlockSize = layout.customBlockSize;
    m_TexCoordCount = layout.texCoordCount;
    m_FrameData.vertexFormat = VertexFormatOf(layout);
    m_ActiveStreamsHash = HashActiveStreams(m_ActiveVertexStreams);
}
