#include "Runtime/GfxDevice/metal/MetalTextureBindings.h"
#include <algorithm>
#include <cstdio>
#include "Runtime/GfxDevice/metal/MetalFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

using namespace host::metal;

void MetalBindingRanges::MarkDirtyRange(int32_t slot)
{
    if (slot < 0)
        return;
    if (firstPending < 0)
        firstPending = lastPending = slot;
    else
    {
        firstPending = std::min(firstPending, slot);
        lastPending = std::max(lastPending, slot);
    }
    if (firstAll < 0)
    {
        firstAll = firstPending;
        lastAll = lastPending;
    }
    else
    {
        firstAll = std::min(firstAll, firstPending);
        lastAll = std::max(lastAll, lastPending);
    }
}

const MetalTextureEntry& MetalTextureBindings::GetDefaultTextureEntry()
{
    if (!m_DefaultEntry.texture)
    {
        Device* device = GetMetalDevice();
        if (device == nullptr)
            return m_DefaultEntry;
        Ref<TextureDescriptor> d = Ref<TextureDescriptor>::Adopt(new TextureDescriptor());
        d->pixelFormat = 70;
        d->width = d->height = 4;
        d->mipmapLevelCount = 1;
        d->storageMode = kStorageModeShared;
        m_DefaultEntry.texture = Ref<Texture>::Adopt(device->newTextureWithDescriptor(*d));
        static const uint8_t kTransparentBlack[64] = {};
        if (m_DefaultEntry.texture)
            m_DefaultEntry.texture->replaceRegion(0, 0, 4, 4, 0, 0, kTransparentBlack, 16);
        m_DefaultEntry.sampler = MetalSamplerKey{0, 1, 1, 1, 0, 0};
    }
    return m_DefaultEntry;
}

SamplerState* MetalTextureBindings::GetSamplerState(const MetalSamplerKey& key)
{
    auto found = m_SamplerCache.find(key);
    if (found != m_SamplerCache.end())
        return found->second.Get();
    Device* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    static const uint32_t kAddress[4] = {2, 0, 3, 3}; // repeat, clamp, mirror, mirror-once as mirror
    const auto address = [](uint8_t wrap) { return wrap < 4 ? kAddress[wrap] : 2u; };
    Ref<SamplerDescriptor> d = Ref<SamplerDescriptor>::Adopt(new SamplerDescriptor());
    d->minFilter = d->magFilter = key.filterMode == 0 ? 0 : 1;
    d->mipFilter = key.filterMode == 2 ? 2 : 1;
    if (key.anisoLevel != 0)
        d->maxAnisotropy = std::min<uint32_t>(key.anisoLevel, 16);
    d->sAddressMode = address(key.wrapU);
    d->tAddressMode = address(key.wrapV);
    d->rAddressMode = address(key.wrapW);
    char label[64];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", key.filterMode, key.wrapU, key.wrapV, key.wrapW);
    d->setLabel(label);
    Ref<SamplerState> state = Ref<SamplerState>::Adopt(device->newSamplerStateWithDescriptor(*d));
    m_SamplerCache[key] = state;
    return state.Get();
}

void MetalTextureBindings::SetStageTexture(int32_t stage, int32_t textureSlot, int32_t samplerSlot, int32_t mipLevel, const MetalTextureEntry* entry)
{
    if (stage < 0 || stage >= kStages)
        return;
    if (textureSlot >= kTextureSlots || samplerSlot >= kSamplerSlots)
    {
        // Shaders cannot address these slots; binding past the tables would overrun them.
        if (!m_ReportedSlots)
            ErrorString("Metal: texture slots from 64 and sampler slots from 32 are not supported; those bindings are ignored");
        m_ReportedSlots = true;
        textureSlot = textureSlot >= kTextureSlots ? -1 : textureSlot;
        samplerSlot = samplerSlot >= kSamplerSlots ? -1 : samplerSlot;
    }
    if (entry == nullptr || !entry->texture)
        entry = &GetDefaultTextureEntry();
    if (textureSlot >= 0)
    {
        Ref<Texture> texture = entry->texture;
        if (mipLevel >= 0 && texture && (texture->usage() & 2) != 0 && GetGraphicsCaps().metal.hasTextureViews)
        {
            const uint32_t type = texture->textureType();
            const uint32_t slices = type == 1 || type == 3 ? texture->arrayLength() : type == kTextureTypeCube ? 6
                                                                                                               : 1;
            texture = Ref<Texture>::Adopt(texture->newTextureViewWithPixelFormat(texture->pixelFormat(), type, uint32_t(mipLevel), 1, 0, slices));
        }
        if (!(texture == m_StageTextures[stage][textureSlot]))
        {
            m_StageTextures[stage][textureSlot] = texture;
            m_TextureRanges[stage].MarkDirtyRange(textureSlot);
        }
    }
    if (samplerSlot < 0)
        return;
    if (m_StageSamplerKeys[stage][samplerSlot] == entry->sampler && m_StageSamplers[stage][samplerSlot])
        return;
    m_StageSamplerKeys[stage][samplerSlot] = entry->sampler;
    m_StageSamplers[stage][samplerSlot] = Ref<SamplerState>(GetSamplerState(entry->sampler));
    m_SamplerRanges[stage].MarkDirtyRange(samplerSlot);
}

namespace
{
struct Run
{
    uint32_t first = 0, count = 0;
};
Run RunOf(int32_t first, int32_t last) { return first < 0 ? Run{} : Run{uint32_t(first), uint32_t(last - first + 1)}; }

template <class T>
T* const* Slots(const Ref<T>* refs)
{
    static_assert(sizeof(Ref<T>) == sizeof(T*)); // a strong reference is the bare pointer
    return reinterpret_cast<T* const*>(refs);
}
} // namespace

void MetalTextureBindings::FlushStageBindings(int32_t stage, CommandEncoder& encoder, int32_t kind, bool all)
{
    if (stage < 0 || stage >= kStages)
        return;
    MetalBindingRanges& textureRanges = m_TextureRanges[stage];
    MetalBindingRanges& samplerRanges = m_SamplerRanges[stage];
    const Run textures = all ? RunOf(textureRanges.firstAll, textureRanges.lastAll) : RunOf(textureRanges.firstPending, textureRanges.lastPending);
    const Run samplers = all ? RunOf(samplerRanges.firstAll, samplerRanges.lastAll) : RunOf(samplerRanges.firstPending, samplerRanges.lastPending);
    Texture* const* stageTextures = Slots(m_StageTextures[stage]);
    SamplerState* const* stageSamplers = Slots(m_StageSamplers[stage]);
    const bool oneByOne = GetGraphicsCaps().metal.isVendorNVIDIA;
    if (kind == kEncoderCompute)
    {
        auto& compute = static_cast<ComputeCommandEncoder&>(encoder);
        if (textures.count == 1)
            compute.setTexture(stageTextures[textures.first], textures.first);
        else if (textures.count > 1)
            compute.setTextures(stageTextures + textures.first, textures.first, textures.count);
        if (samplers.count == 1 || (samplers.count > 1 && oneByOne))
            for (uint32_t i = samplers.first; i < samplers.first + samplers.count; ++i)
                compute.setSamplerState(stageSamplers[i], i);
        else if (samplers.count > 1)
            compute.setSamplerStates(stageSamplers + samplers.first, samplers.first, samplers.count);
    }
    else
    {
        auto& render = static_cast<RenderCommandEncoder&>(encoder);
        const bool fragment = kind == kEncoderFragment;
        if (textures.count == 1)
            fragment ? render.setFragmentTexture(stageTextures[textures.first], textures.first) : render.setVertexTexture(stageTextures[textures.first], textures.first);
        else if (textures.count > 1)
            fragment ? render.setFragmentTextures(stageTextures + textures.first, textures.first, textures.count)
                     : render.setVertexTextures(stageTextures + textures.first, textures.first, textures.count);
        if (samplers.count == 1 || (samplers.count > 1 && oneByOne))
            for (uint32_t i = samplers.first; i < samplers.first + samplers.count; ++i)
                fragment ? render.setFragmentSamplerState(stageSamplers[i], i) : render.setVertexSamplerState(stageSamplers[i], i);
        else if (samplers.count > 1)
            fragment ? render.setFragmentSamplerStates(stageSamplers + samplers.first, samplers.first, samplers.count)
                     : render.setVertexSamplerStates(stageSamplers + samplers.first, samplers.first, samplers.count);
    }
    if (stage == kind)
    {
        textureRanges.ClearPending();
        samplerRanges.ClearPending();
    }
}

void MetalTextureBindings::BindRenderStages(RenderCommandEncoder& encoder)
{
    FlushStageBindings(1, encoder, kEncoderVertex, true);
    FlushStageBindings(2, encoder, kEncoderFragment, true);
}

void MetalTextureBindings::ClearStages(int32_t first, int32_t last)
{
    for (int32_t stage = std::max(first, 0); stage <= std::min(last, int32_t(kStages) - 1); ++stage)
    {
        for (Ref<Texture>& texture : m_StageTextures[stage])
            texture.Reset();
        for (Ref<SamplerState>& sampler : m_StageSamplers[stage])
            sampler.Reset();
        for (MetalSamplerKey& key : m_StageSamplerKeys[stage])
            key = MetalSamplerKey{};
        m_TextureRanges[stage] = MetalBindingRanges{};
        m_SamplerRanges[stage] = MetalBindingRanges{};
    }
}

void MetalTextureBindings::ReleaseAll()
{
    ClearStages(0, kStages - 1);
    m_SamplerCache.clear();
    m_DefaultEntry = MetalTextureEntry{};
}
