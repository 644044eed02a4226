#pragma once
// What a render texture is made of: size, samples, formats, dimension and flags. Scripts copy
// it byte for byte, the temporary pool keys on all eleven words, cameras fill it for their
// intermediates.
#include <cstdint>

enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 1u << 0,
    kRTFlagAutoGenerateMips = 1u << 1,
    kRTFlagSRGB = 1u << 2,
    kRTFlagNoAniso = 1u << 3,
    kRTFlagRandomWrite = 1u << 4,
    kRTFlagCreatedFromScript = 1u << 5,
    kRTFlagDepthSurfaceFlag = 1u << 6,
    kRTFlagAllowVerticalFlip = 1u << 7,
    kRTFlagNoResolve = 1u << 8,
    kRTFlagDepthKeepsTextureMS = 1u << 9,
    kRTFlagDynamicallyScaled = 1u << 10,
    kRTFlagBindMS = 1u << 11,
    kRTFlagDepthAsTexture = 1u << 12,
};

enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 1u << 0,
    kRTMemorylessDepth = 1u << 1,
    kRTMemorylessMSAA = 1u << 2,
};

struct RenderTextureDescriptor
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    int32_t depthFormat = 2;
    int32_t dimension = 2;
    int32_t shadowSamplingMode = 2;
    int32_t usageMode = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    uint32_t memoryless = 0;

    friend bool operator==(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b)
    {
        return a.width == b.width && a.height == b.height && a.antiAliasing == b.antiAliasing && a.volumeDepth == b.volumeDepth &&
               a.colorFormat == b.colorFormat && a.depthFormat == b.depthFormat && a.dimension == b.dimension &&
               a.shadowSamplingMode == b.shadowSamplingMode && a.usageMode == b.usageMode && a.flags == b.flags && a.memoryless == b.memoryless;
    }
};
static_assert(sizeof(RenderTextureDescriptor) == 44);
