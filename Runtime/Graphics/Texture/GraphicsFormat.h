#pragma once
// GraphicsFormat, RenderTextureFormat and FormatUsage: the device-level format vocabularies,
// the description table that is the single source of their properties, and the helpers over it.
#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Utilities/CoreString.h"

enum GraphicsFormat : int32_t
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatR8G8B8A8_SRGB = 4,
    kFormatR8_UNorm = 5,
    kFormatR8G8B8_UNorm = 7,
    kFormatR8G8B8A8_UNorm = 8,
    kFormatR16_UNorm = 21,
    kFormatR16G16B16A16_SFloat = 48,
    kFormatR32G32B32A32_SFloat = 52,
    kFormatRGB_DXT1_UNorm = 97,
    kFormatRGBA_DXT5_UNorm = 101,
    kFormatRGB_PVRTC_4Bpp_UNorm = 113,
    kFormatRGB_ETC_UNorm = 118,
    kFormatRGBA_ETC2_UNorm = 124,
    kFormatYUV2 = 141,
    kFormatDepthAuto = 144,
    kFormatLast = 146,
    kGraphicsFormatCount = 147,
};

enum RenderTextureFormat : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatCount = 29,
    kRTFormatNone = 29,
};

enum FormatUsage : int32_t
{
    kUsageSample = 0,
    kUsageLinear = 1,
    kUsageRender = 3,
    kUsageBlendOrRender = 7,
    kUsageLoadStore = 8,
    kUsageMSAA2x = 9,
    kUsageMSAA4x = 10,
    kUsageMSAA8x = 11,
};

enum GraphicsFormatFlags : uint32_t
{
    kGF_B = 1u << 0,  // block-compressed
    kGF_P = 1u << 1,  // packed: components share one word
    kGF_S = 1u << 2,  // sRGB
    kGF_N = 1u << 3,  // normalized
    kGF_U = 1u << 4,  // unsigned
    kGF_G = 1u << 5,  // signed
    kGF_I = 1u << 6,  // integer
    kGF_F = 1u << 7,  // IEEE 754 float
    kGF_D = 1u << 8,  // depth
    kGF_T = 1u << 9,  // stencil
    kGF_M = 1u << 10, // never smaller than one block
    kGF_X = 1u << 12, // usage 7 granted along with usage 3
};

struct GraphicsFormatDesc
{
    uint8_t blockSize;
    uint8_t blockWidth, blockHeight, blockDepth;
    uint32_t swizzle[4];
    GraphicsFormat fallbackFormat;
    GraphicsFormat alphaFormat;
    TextureFormat textureFormat;
    RenderTextureFormat renderTextureFormat;
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;
    uint32_t flags;
};

// Out-of-range values get row 0 (None).
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);
inline bool IsValidGraphicsFormat(GraphicsFormat format) { return format >= 0 && format < kGraphicsFormatCount; }

uint32_t GetBlockSize(GraphicsFormat format);
uint32_t GetColorComponentCount(GraphicsFormat format);
uint32_t GetAlphaComponentCount(GraphicsFormat format);
bool IsCompressedFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);
bool IsIEEE754Format(GraphicsFormat format);
bool IsIntegerFormat(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format);
bool IsHalfFormat(GraphicsFormat format);
bool IsPacked16BitColorFormat(GraphicsFormat format);
int64_t GetRowSize(int width, GraphicsFormat format);
uint32_t GetMinimumExtent(GraphicsFormat format);
int64_t ComputeTextureSize(int width, int height, GraphicsFormat format);
int64_t ComputeTextureSizeForDepth(int width, int height, int depth, GraphicsFormat format);
TextureFormat GetTextureFormat(GraphicsFormat format);
RenderTextureFormat GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format);
core::string GetFormatString(GraphicsFormat format);
void PrintFormatDecompressionWarning(GraphicsFormat format);

// The fallback walk: the first format of the chain that passes isSupported, or kFormatNone.
typedef bool FormatUsageQuery(GraphicsFormat format, FormatUsage usage, void* userData);
GraphicsFormat GetCompatibleFormat(GraphicsFormat format, FormatUsage usage, FormatUsageQuery* isSupported, void* userData);

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB);
GraphicsFormat GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat format, bool sRGB);
bool IsDepthRenderTextureFormat(RenderTextureFormat format);
bool IsHalfOrFloatRenderTextureFormat(RenderTextureFormat format);

struct SampleCountUsage
{
    FormatUsage usage;
    int samples;
};
int GetSampleCountIndex(int samples);
const SampleCountUsage& GetSampleCountUsageEntry(int index);

// A compressed source is decoded in software (its first image only), when a decoder writes
// that destination.
void ConvertImages(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination,
                   size_t destinationRowBytes, int width, int height, int count);
void ConvertImagesPacked(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination,
                         int width, int height, int count);
