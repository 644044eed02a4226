#pragma once
// The output textures of one system atlas, the flags the kit's output hand-over raises on
// them, and the texture formats the realtime GI outputs are made in.
#include <atomic>
#include <cstdint>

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
