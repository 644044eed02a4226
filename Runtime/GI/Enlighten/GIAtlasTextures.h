#pragma once
// The output textures of one system atlas, the flags the kit's output hand-over raises on
// them, and the texture formats the realtime GI outputs are made in.
#include <atomic>
#include <cstdint>

class AtlasedSystem;
class EnlightenRuntimeManager;
class EnlightenSceneMapping;
class Texture2D;
namespace host::gi::Geo
{
struct GeoGuid;
}

enum GIAtlasSlot : int32_t
{
    kGIAtlasIrradiance = 0,
    kGIAtlasDirectionality = 1,
    kGIAtlasRGBX = 2,
    kGIAtlasSlotCount = 3,
};

struct GIAtlasTextures
{
    int32_t textureIds[kGIAtlasSlotCount] = {0, 0, 0};
    std::atomic<bool> needsUpload[kGIAtlasSlotCount] = {false, false, false};
    std::atomic<bool> hasOutput[kGIAtlasSlotCount] = {false, false, false};
    // Systems whose outputs point into the atlas; changed by atomic adds only.
    std::atomic<int32_t> systemRefCount{0};
};

// Irradiance, directionality and RGBX formats; the first is chosen once the graphics
// capabilities are known (22 RGB9e5, else 4 RGBM in 8-bit RGBA).
extern int32_t GIOutputTextureFormats[3];
inline constexpr int32_t kGIOutputFormatRGB9e5 = 22;
inline constexpr int32_t kGIOutputFormatRGBM = 4;

// What a GI texture holds; every property of a built texture follows from it.
enum GITextureType : int32_t
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectionality = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
    kGITextureBakedUVOverlap = 13,
    kGITextureBakedLightmapCulling = 14,
};

// Whether the device samples RGB9e5 textures.
bool IsRGB9e5Supported();
bool IsIrradianceRGB9e5();
// A zeroed, uploaded, clamped texture of the kind, hidden; null when it cannot be made.
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind);
// The address of the system's first texel of the slot (0 irradiance, 1 directionality) in its
// atlas texture's CPU image, linking the system to its atlas record; null when the mapping
// lacks the system or its atlas, the texture cannot be built, or the system's rectangle does
// not lie within the atlas.
uint8_t* GetSystemTexturePointer(EnlightenRuntimeManager& manager, const host::gi::Geo::GeoGuid& system, AtlasedSystem& object, int32_t slot, const EnlightenSceneMapping& mapping);
// Bytes per row of the system's atlas in the slot's output format; 0 when the mapping lacks it.
int32_t GetSystemTextureRowBytes(const host::gi::Geo::GeoGuid& system, int32_t slot, const EnlightenSceneMapping& mapping);
