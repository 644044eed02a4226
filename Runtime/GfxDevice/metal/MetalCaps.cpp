#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
// Feature sets as the framework numbers them.
enum : int32_t
{
    kFeatureSetF2 = 1,
    kFeatureSetF3 = 4,
    kFeatureSetF1v3 = 5,
    kFeatureSetF3v2 = 7,
};

bool ContainsIgnoringCase(const std::string& text, const char* word)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

uint64_t RoundUpToPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

void SetSupported(uint8_t* table, int32_t first, int32_t last)
{
    for (int32_t i = first; i <= last; ++i)
        table[i] = 1;
}
} // namespace

void InitMetalGraphicsCaps(GraphicsCaps& caps, host::metal::Device& device, int32_t osVersion, uint64_t physicalMemoryMB, int32_t displayGamut)
{
    const std::string& name = device.name();
    PrintfConsole("Initializing Metal device caps: %s\n", name.c_str());
    const bool f1v3 = device.supportsFeatureSet(kFeatureSetF1v3);
    const bool f2 = device.supportsFeatureSet(kFeatureSetF2);
    const bool f3 = device.supportsFeatureSet(kFeatureSetF3);
    const bool f3v2 = device.supportsFeatureSet(kFeatureSetF3v2);
    GraphicsCapsMetal& metal = caps.metal;

    metal.isVendorAMD = ContainsIgnoringCase(name, "amd");
    metal.isVendorApple = ContainsIgnoringCase(name, "apple");
    metal.isVendorIntel = ContainsIgnoringCase(name, "intel");
    metal.isVendorNVIDIA = ContainsIgnoringCase(name, "nvidia");

    caps.rendererName = core::string(name.c_str());
    caps.vendorName = "Apple";
    caps.driverVersion = "Metal";
    caps.fullVersion = caps.driverVersion;
    caps.apiVersion = caps.driverVersion;

    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 0x0010CEEB;
    caps.activeTier = 1;
    caps.videoMemoryMB = float(RoundUpToPowerOfTwo(physicalMemoryMB) / 4);
    caps.usesReversedZBuffer = true;
    caps.maxAnisoLevel = 16;
    caps.maxTexUnits = 31;
    caps.maxConstantBufferSize = 65536;
    caps.has32BitIndexBuffers = !metal.isVendorIntel || osVersion > 101303;
    const int32_t textureSize = f1v3 && !f3 ? 8192 : 16384;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = textureSize;
    caps.maxTextureArraySlices = 2048;
    caps.supportedRenderTargetCount = f2 ? 8 : 4;
    if (f2)
        caps.shaderCaps |= 0x10;
    caps.maxRandomWriteTargetCount = 8;
    caps.hasAnisoFilter = caps.hasMipMaxLevel = caps.hasMultiSampleRenderTargets = caps.hasSeparateMRTBlend = true;

    uint32_t mask = 0x110;
    if (device.supportsTextureSampleCount(2))
        mask |= 0x200;
    if (device.supportsTextureSampleCount(4))
        mask |= 0x400;
    if (device.supportsTextureSampleCount(8))
        mask |= 0x800;
    uint8_t textures[66] = {}; // one per texture format
    SetSupported(textures, 1, 9);
    SetSupported(textures, 13, 22);
    SetSupported(textures, 30, 34);
    SetSupported(textures, 41, 47);
    SetSupported(textures, 62, 63);
    if (f2)
        SetSupported(textures, 48, 59);
    uint8_t renderable[kRTFormatCount] = {};
    SetSupported(renderable, 0, 6);
    renderable[8] = 1;
    SetSupported(renderable, 10, 19);
    SetSupported(renderable, 22, 25);
    renderable[28] = 1;
    if (f3v2)
        renderable[26] = renderable[27] = 1;
    caps.InitFormatUsage(mask, textures, renderable);
    for (int32_t format : {41, 42, 44, 32})
        caps.formatUsage[format] &= ~0x10u;
    caps.formatUsage[52] &= ~0x1E10u;
    for (int32_t format : {0, 142, 143, 144, 145})
        caps.formatUsage[format] = mask | 0x119;
    for (int32_t format : {92, 93, 94})
        caps.formatUsage[format] |= 0x09;
    for (int32_t format = 0; format < kGraphicsFormatCount; ++format)
        if ((caps.formatUsage[format] & 0x08) && (GetGraphicsFormatDesc(GraphicsFormat(format)).flags & kGF_X))
            caps.formatUsage[format] |= 0x80;

    const bool wide = displayGamut == 3 && f3v2;
    caps.defaultFormat = wide ? GraphicsFormat(83) : GraphicsFormat(4);
    caps.defaultLinearFormat = wide ? GraphicsFormat(84) : GraphicsFormat(8);
    caps.defaultHDRFormat = GraphicsFormat(48);

    caps.supportsTextureWrapMirrorOnce = false;
    caps.has3DTextures = caps.shadowCubeUsesShadowFormat = true;
    caps.npotSupport = 2;
    caps.renderTextureSupport = 2;
    caps.supportsLinearRendering = true;
    caps.hasScissoredClear = false;
    caps.gbufferDepthIsDepthTexture = true;
    caps.gpuSkinningCaps = 0x71;
    caps.defaultChannelBufferFlags = 7;
    caps.supportsMipStreaming = caps.supportsDynamicResolution = caps.hasNativeRenderPass = true;
    caps.singlePassStereoSupport = 1;
    caps.copyTextureSupport = 31;
    caps.disableScreenSpaceCascades = false;
    caps.hasMemorylessRenderTextures = osVersion > 99999;

    metal.hasStoreAndMultisampleResolve = f3v2;
    metal.hasDeferredStoreAction = f3v2;
    metal.hasDepthResolve = f3;
    metal.hasIndirectDraws = f3;
    metal.isFamily3v2 = f3v2;
    if (f3v2)
        caps.shaderCaps |= 0x30000;
    metal.needsExplicitMSAAResolve = !metal.hasStoreAndMultisampleResolve && !metal.hasDepthResolve;
    metal.hasComputePipelineDescriptor = osVersion > 89999;
    metal.isSystem10 = osVersion > 99999;
    metal.isSystem10Family1v3 = metal.isSystem10 && f1v3;
    metal.swapsStencilFrontBack = osVersion < 80100;
    metal.hasSetVertexBufferOffset = host::metal::ProtocolDeclaresMethod("MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:");
    metal.hasTextureViews = host::metal::ProtocolDeclaresMethod("MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:");
    metal.hasSetLabel = host::metal::ProtocolDeclaresMethod("MTLFunction", "setLabel:");
    metal.isFamily2 = f2;

    metal.splitsCommandBuffers = false;
    if (const char* splitting = std::getenv("VEXAL_METAL_SPLITTING_CB_COMMITS"))
    {
        metal.splitsCommandBuffers = std::atoi(splitting) != 0;
        PrintfConsole("Metal command buffer splitting enabled: %d", metal.splitsCommandBuffers ? 1 : 0);
    }
}
