#pragma once
// Textures and sampler states bound per stage (0 compute, 1 vertex, 2 fragment) and slot,
// issued to the open encoder as one range call per stage where the changed slots allow.
#include <map>
#include "Host/Metal/MetalCommands.h"

// The sampler settings of a texture id; each distinct key makes one sampler state.
struct MetalSamplerKey
{
    uint8_t filterMode = 0, wrapU = 0, wrapV = 0, wrapW = 0, anisoLevel = 0, samplerFlags = 0;
    friend bool operator==(const MetalSamplerKey&, const MetalSamplerKey&) = default;
    // Three 16-bit words (first byte low), compared last word first.
    uint64_t Order() const
    {
        return uint64_t(anisoLevel | samplerFlags << 8) << 32 | uint64_t(wrapV | wrapW << 8) << 16 | uint64_t(filterMode | wrapU << 8);
    }
    friend bool operator<(const MetalSamplerKey& a, const MetalSamplerKey& b) { return a.Order() < b.Order(); }
};

// What a texture id stands for on this device.
struct MetalTextureEntry
{
    host::metal::Ref<host::metal::Texture> texture;
    // The single-sample texture a multisampled surface resolves into; copies read it first.
    host::metal::Ref<host::metal::Texture> resolvedTexture;
    MetalSamplerKey sampler;
    uint8_t handedOut = 0; // bit 0: a native pointer went out; the outside keeps that texture
};

// Slots changed since the stage was cleared (all) and since the last flush (pending); a first
// index of -1 is an empty range.
struct MetalBindingRanges
{
    int32_t firstAll = -1, firstPending = -1, lastAll = 0, lastPending = 0;
    void MarkDirtyRange(int32_t slot);
    void ClearPending() { firstPending = -1, lastPending = 0; }
};

class MetalTextureBindings
{
public:
    enum
    {
        kStages = 3,
        kTextureSlots = 64,
        kSamplerSlots = 32,
    };
    enum EncoderKind
    {
        kEncoderCompute = 0,
        kEncoderVertex = 1,
        kEncoderFragment = 2,
    };

    MetalTextureBindings() = default;
    ~MetalTextureBindings() { ClearStages(0, kStages - 1); }
    MetalTextureBindings(const MetalTextureBindings&) = delete;
    MetalTextureBindings& operator=(const MetalTextureBindings&) = delete;

    // A null entry is an id without a texture: the default entry stands in.
    void SetStageTexture(int32_t stage, int32_t textureSlot, int32_t samplerSlot, int32_t mipLevel, const MetalTextureEntry* entry);
    // `encoder` is a render encoder for kinds 1 and 2, a compute encoder for kind 0.
    void FlushStageBindings(int32_t stage, host::metal::CommandEncoder& encoder, int32_t kind, bool all);
    void BindRenderStages(host::metal::RenderCommandEncoder& encoder);
    void BindStageForCompute(int32_t stage, host::metal::ComputeCommandEncoder& encoder) { FlushStageBindings(stage, encoder, kEncoderCompute, true); }
    void ClearStages(int32_t first, int32_t last);
    // Releases the cached sampler states and the default texture too (device end).
    void ReleaseAll();
    host::metal::SamplerState* GetSamplerState(const MetalSamplerKey& key);
    const MetalTextureEntry& GetDefaultTextureEntry();

    host::metal::Texture* StageTexture(int32_t stage, int32_t slot) const { return m_StageTextures[stage][slot].Get(); }
    host::metal::SamplerState* StageSampler(int32_t stage, int32_t slot) const { return m_StageSamplers[stage][slot].Get(); }
    const MetalBindingRanges& TextureRanges(int32_t stage) const { return m_TextureRanges[stage]; }
    const MetalBindingRanges& SamplerRanges(int32_t stage) const { return m_SamplerRanges[stage]; }
    size_t SamplerCacheSize() const { return m_SamplerCache.size(); }

private:
    std::map<MetalSamplerKey, host::metal::Ref<host::metal::SamplerState>> m_SamplerCache;
    host::metal::Ref<host::metal::Texture> m_StageTextures[kStages][kTextureSlots];
    MetalBindingRanges m_TextureRanges[kStages];
    host::metal::Ref<host::metal::SamplerState> m_StageSamplers[kStages][kSamplerSlots];
    MetalSamplerKey m_StageSamplerKeys[kStages][kSamplerSlots];
    MetalBindingRanges m_SamplerRanges[kStages];
    MetalTextureEntry m_DefaultEntry;
    bool m_ReportedSlots = false;
};
