#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Utilities/SpookyHash.h"

Hash128 ComputeRuntimeTextureHash(const host::gi::Geo::GeoGuid& system, int32_t kind, int32_t albedoUpdates, int32_t outputUpdates)
{
    uint64_t first = system.A, second = system.B;
    SpookyHash::Hash128(&kind, sizeof(kind), &first, &second);
    Hash128 hash(first, second);
    if (kind == kGITextureAlbedo || kind == kGITextureEmissive)
        SpookyHash::Append(&albedoUpdates, sizeof(albedoUpdates), hash);
    else if (kind == kGITextureIrradiance || kind == kGITextureDirectionality || kind == kGITextureInputWorkspace)
        SpookyHash::Append(&outputUpdates, sizeof(outputUpdates), hash);
    return hash;
}

Hash128 ComputeRuntimeTextureHash(EnlightenRuntimeManager& manager, const host::gi::Geo::GeoGuid& system, int32_t kind)
{
    return ComputeRuntimeTextureHash(system, kind, manager.GetAlbedoUpdateCount(), manager.GetOutputUpdateCount());
}

namespace
{
// The colour of every input point as the kit lit it last, in point order; false when the kit
// holds no lighting of the system.
bool FillInputWorkspacePixels(EnlightenRuntimeManager& manager, const host::gi::Geo::GeoGuid& system, const RadiosityData& data, std::vector<ColorRGBA32>& pixels)
{
    using namespace host::gi;
    HLRTManager* kit = manager.GetUpdateManagerIfAny();
    if (kit == nullptr)
        return false;
    void* buffer = nullptr;
    kit->EnqueueCommand(Enlighten::WorkerFunctionParameterCommand<Enlighten::CopyInputLightingBufferInfo>(&Enlighten::CopyInputLightingBuffer,
                                                                                                          Enlighten::CopyInputLightingBufferInfo{system, &buffer}));
    kit->FlushCommands();
    if (buffer == nullptr)
        return false;
    std::fill(pixels.begin(), pixels.end(), ColorRGBA32(0, 0, 0, 0));
    const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data.inputWorkspace);
    for (int32_t i = 0; i < points && size_t(i) < pixels.size(); ++i)
    {
        Enlighten::InputWorkspaceLitDebugPoint lit;
        if (!Enlighten::GetInputWorkspaceLitDebugPoint(data.inputWorkspace, i, buffer, lit))
            continue;
        pixels[size_t(i)] = ColorRGBA::FromColorRGBAf(ColorRGBAf(lit.m_Value[0], lit.m_Value[1], lit.m_Value[2], 1.0f));
    }
    Geo::Free(buffer, "inputBuffer");
    return true;
}
} // namespace

Texture2D* CreateRuntimeTexture(EnlightenRuntimeManager& manager, const host::gi::Geo::GeoGuid& system, int32_t kind)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return nullptr;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const Hash128 inputSystem(system.A, system.B);
    const EnlightenSystemInformation* info = mapping.FindSystem(inputSystem);
    int32_t tilesX = 0, tilesY = 0;
    if (info == nullptr || mapping.GetTerrainChunksForSystem(inputSystem, tilesX, tilesY))
        return nullptr;
    const RadiosityData* data = manager.GetDataStore().FindSystem(info->radiositySystemHash);
    if (data == nullptr || data->systemCore == nullptr)
        return nullptr;

    int32_t width = 0, height = 0;
    const Texture2D* atlas = nullptr;
    switch (kind)
    {
        case kGITextureAlbedo:
        case kGITextureEmissive:
            if ((kind == kGITextureAlbedo ? data->albedoTextureData : data->emissiveTextureData) == nullptr || !data->GetAlbedoTextureSize(width, height))
                return nullptr;
            break;
        case kGITextureIrradiance:
        case kGITextureDirectionality:
            atlas = dynamic_cast<const Texture2D*>(manager.GetSystemOutputTexture(info->radiositySystemHash, kind == kGITextureIrradiance ? kGIAtlasIrradiance : kGIAtlasDirectionality));
            if (atlas == nullptr || !host::gi::Enlighten::GetTextureSize(data->systemCore, 0, width, height))
                return nullptr;
            break;
        case kGITextureInputWorkspace:
        {
            const int32_t points = host::gi::Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
            if (points <= 0)
                return nullptr;
            width = std::max(1, int32_t(std::sqrt(float(points))));
            height = int32_t(float(points) / float(width) + 1.0f);
            break;
        }
        default: return nullptr;
    }

    Texture2D* texture = BuildSystemTexture(width, height, kind);
    if (texture == nullptr)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    bool filled = false;
    if (kind == kGITextureEmissive || (kind == kGITextureIrradiance && IsIrradianceRGB9e5()))
    {
        std::vector<ColorRGBAf> colors(count);
        if (kind == kGITextureEmissive)
        {
            const Half* halves = reinterpret_cast<const Half*>(data->emissiveTextureData);
            for (size_t i = 0; i < count; ++i)
                colors[i] = ColorRGBAf(HalfToFloat(halves[i * 4]), HalfToFloat(halves[i * 4 + 1]), HalfToFloat(halves[i * 4 + 2]), HalfToFloat(halves[i * 4 + 3]));
            filled = true;
        }
        else
            filled = const_cast<Texture2D*>(atlas)->GetPixels(info->atlasOffsetX, info->atlasOffsetY, width, height, 0, 0, colors.data());
        if (filled)
            texture->SetPixels(0, 0, width, height, colors.data(), int64_t(count), 0, 0);
    }
    else
    {
        std::vector<ColorRGBA32> pixels(count);
        if (kind == kGITextureAlbedo)
        {
            std::memcpy(pixels.data(), data->albedoTextureData, count * 4);
            filled = true;
        }
        else if (kind == kGITextureInputWorkspace)
            filled = FillInputWorkspacePixels(manager, system, *data, pixels);
        else
            filled = const_cast<Texture2D*>(atlas)->GetPixelsAs32(info->atlasOffsetX, info->atlasOffsetY, width, height, 0, 0, pixels.data());
        if (filled)
            texture->SetPixels32(0, pixels.data(), int64_t(count));
    }
    if (!filled)
    {
        DeleteObjectInternal(texture);
        return nullptr;
    }
    texture->ApplyWithoutMipmaps();
    return texture;
}

void UpdateRuntimeTexture(EnlightenRuntimeManager& manager, RuntimeTextureEntry& entry)
{
    const Hash128 hash = ComputeRuntimeTextureHash(manager, entry.system, entry.kind);
    if (hash == entry.hash)
        return;
    if (entry.texture != nullptr)
        DeleteObjectInternal(entry.texture);
    entry.texture = CreateRuntimeTexture(manager, entry.system, entry.kind);
    entry.hash = hash;
}
