#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Host/GI/KitData.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Lightmap/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The RGB9e5 shared-exponent format the irradiance output prefers.
constexpr GraphicsFormat kRGB9e5Format = GraphicsFormat(73);
constexpr uint32_t kHideFlags = 61;
constexpr int32_t kFilterPoint = 0;
constexpr int32_t kWrapClamp = 1;

struct TextureKind
{
    const char* suffix;
    TextureFormat format;
    int32_t colorSpace;
    uint32_t flags;
    int32_t lightmapFormat;
    bool point;
};

bool KindOf(int32_t kind, TextureKind& out)
{
    switch (kind)
    {
        case kGITextureCharting: out = {" Charting", kTexFormatRGBA32, 1, 0, 0, true}; return true;
        case kGITextureAlbedo: out = {" Albedo", kTexFormatRGBA32, 1, 0, 0, true}; return true;
        case kGITextureEmissive: out = {" Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0, true}; return true;
        case kGITextureIrradiance:
            out = IsRGB9e5Supported() ? TextureKind{" Irradiance RGB9e5", kTexFormatRGB9e5Float, 0, 0, 0, false} : TextureKind{" Irradiance RGBM", kTexFormatRGBA32, 0, 0, 9, false};
            return true;
        case kGITextureDirectionality: out = {" Realtime Directionality", kTexFormatRGBA32, 0, 0, 0, false}; return true;
        case kGITextureBaked: out = {" Baked", kTexFormatRGBA32, 1, 0x20, 2, false}; return true;
        case kGITextureBakedDirectionality: out = {" Baked Dir", kTexFormatRGBA32, 1, 0x20, 0, false}; return true;
        case kGITextureInputWorkspace: out = {" Input Workspace", kTexFormatRGBA32, 1, 0, 0, true}; return true;
        case kGITextureBakedAlbedo: out = {" Baked Albedo", kTexFormatARGB32, 1, 0, 0, true}; return true;
        case kGITextureBakedEmissive: out = {" Baked Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0, true}; return true;
        case kGITextureBakedCharting: out = {" Baked Charting", kTexFormatRGBA32, 1, 0, 0, true}; return true;
        case kGITextureBakedTexelValidity: out = {" Baked Texel Validity", kTexFormatRGBA32, 1, 0, 0, true}; return true;
        case kGITextureBakedUVOverlap: out = {" Baked UV Overlap", kTexFormatRGBA32, 1, 0, 0, true}; return true;
        case kGITextureBakedLightmapCulling: out = {" Baked Lightmap Culling", kTexFormatRGBA32, 1, 0, 0, true}; return true;
        default: out = {"", kTexFormatRGBA32, 1, 0, 0, false}; return false;
    }
}

const EnlightenSystemInformation* FindSystem(const EnlightenSceneMapping& mapping, const host::gi::Geo::GeoGuid& system)
{
    return mapping.FindSystem(Hash128(system.A, system.B));
}
} // namespace

bool IsRGB9e5Supported() { return GetGraphicsCaps().IsFormatSupported(kRGB9e5Format, kUsageSample, 0); }
bool IsIrradianceRGB9e5() { return GIOutputTextureFormats[0] == kGIOutputFormatRGB9e5; }

Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind)
{
    TextureKind k;
    if (!KindOf(kind, k))
        ErrorString("Explicitly handle all the GI texture types in BuildSystemTexture.");
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadDefault, kMemBaseObject);
    texture->SetHideFlags(kHideFlags);
    if (!texture->InitTexture(width, height, k.format, k.flags, 1, -1, nullptr, 0))
    {
        DeleteObjectInternal(texture);
        return nullptr;
    }
    const core::string name = Format("Vexal GI (%dx%d)%s", width, height, k.suffix);
    texture->SetName(name.c_str());
    texture->SetLightmapFormat(k.lightmapFormat);
    texture->SetWrapMode(kWrapClamp);
    texture->SetStoredColorSpaceNoApply(k.colorSpace);
    if (k.point)
        texture->SetFilterMode(kFilterPoint);
    // Every GI texture starts black with alpha 0.
    texture->UnshareTextureData();
    if (const TextureImageData* data = texture->GetImageData())
        std::fill(const_cast<TextureImageData*>(data)->bytes.begin(), const_cast<TextureImageData*>(data)->bytes.end(), uint8_t(0));
    texture->ApplyWithoutMipmaps();
    return texture;
}

int32_t GetSystemTextureRowBytes(const host::gi::Geo::GeoGuid& system, int32_t slot, const EnlightenSceneMapping& mapping)
{
    const EnlightenSystemAtlasInformation* atlas = mapping.GetSystemAtlas(FindSystem(mapping, system));
    if (atlas == nullptr || slot < 0 || slot >= kGIAtlasSlotCount)
        return 0;
    return GetBytesFromTextureFormat(TextureFormat(GIOutputTextureFormats[slot])) * atlas->atlasSize;
}

uint8_t* GetSystemTexturePointer(EnlightenRuntimeManager& manager, const host::gi::Geo::GeoGuid& system, AtlasedSystem& object, int32_t slot, const EnlightenSceneMapping& mapping)
{
    const EnlightenSystemInformation* info = FindSystem(mapping, system);
    const EnlightenSystemAtlasInformation* atlasInfo = mapping.GetSystemAtlas(info);
    if (atlasInfo == nullptr || slot < kGIAtlasIrradiance || slot > kGIAtlasDirectionality)
    {
        object.m_AtlasTextures = nullptr;
        return nullptr;
    }
    std::map<Hash128, GIAtlasTextures*>& atlases = manager.GetAtlasTextures();
    GIAtlasTextures*& record = atlases[atlasInfo->atlasHash];
    if (record == nullptr)
    {
        record = new (VX_MALLOC(kMemGI, sizeof(GIAtlasTextures))) GIAtlasTextures();
        record->systemRefCount.store(1, std::memory_order_seq_cst);
    }
    else
        record->systemRefCount.fetch_add(1, std::memory_order_seq_cst);
    object.m_AtlasTextures = record;

    const int32_t size = atlasInfo->atlasSize;
    auto ensure = [&](int32_t index, int32_t kind) -> Texture2D* {
        if (Texture2D* existing = dynamic_cast<Texture2D*>(Object::IDToPointer(record->textureIds[index])))
            return existing;
        Texture2D* built = BuildSystemTexture(size, size, kind);
        record->textureIds[index] = built != nullptr ? built->GetInstanceID() : 0;
        record->needsUpload[index].store(built != nullptr, std::memory_order_release);
        record->hasOutput[index].store(false, std::memory_order_release);
        return built;
    };
    Texture2D* texture = ensure(slot, slot == kGIAtlasIrradiance ? kGITextureIrradiance : kGITextureDirectionality);

    const RadiosityData* data = manager.GetDataStore().FindSystem(info->radiositySystemHash);
    if (slot == kGIAtlasDirectionality)
    {
        Texture2D* rgbx = ensure(kGIAtlasRGBX, kGITextureDirectionality);
        const host::gi::Geo::GeoRGBXTexture* source = data != nullptr ? data->rgbxTexture : nullptr;
        ImageReference target;
        if (rgbx != nullptr && source != nullptr && source->GetTexels() != nullptr && rgbx->GetWritableImageReference(target, 0, 0))
        {
            const ImageReference texels(source->GetWidth(), source->GetHeight(), source->GetWidth() * 4, kTexFormatRGBA32, source->GetTexels());
            target.BlitImageAt(info->atlasOffsetX, info->atlasOffsetY, texels);
            record->needsUpload[kGIAtlasRGBX].store(true, std::memory_order_release);
            record->hasOutput[kGIAtlasRGBX].store(true, std::memory_order_release);
        }
    }

    // The kit writes the whole output rectangle through this address: it must lie within the
    // atlas image.
    int32_t width = 0, height = 0;
    ImageReference image;
    if (texture == nullptr || data == nullptr || !host::gi::Enlighten::GetTextureSize(data->systemCore, 0, width, height) || !texture->GetWritableImageReference(image, 0, 0))
        return nullptr;
    if (info->atlasOffsetX < 0 || info->atlasOffsetY < 0 || int64_t(info->atlasOffsetX) + width > image.GetWidth() || int64_t(info->atlasOffsetY) + height > image.GetHeight())
        return nullptr;
    const int32_t bytesPerTexel = GetBytesFromTextureFormat(image.GetFormat());
    return image.GetImageData() + int64_t(info->atlasOffsetY) * image.GetRowBytes() + int64_t(info->atlasOffsetX) * bytesPerTexel;
}
