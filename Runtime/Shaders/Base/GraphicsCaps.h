#pragma once
// GraphicsCaps: the one process-wide record of what the graphics device can do. The back end
// that creates the device fills it once; everything else reads it to choose what to create and
// which path to take. Also the start-up GPU check and the answers scripts get from SystemInfo.
#include <cstdint>
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Utilities/CoreString.h"

// What only the OpenGL ES back end fills; generic code reads the level and the version.
struct GraphicsCapsGLES
{
    // 1 OpenGL ES 2.0, 2 OpenGL ES 3.0, 3 and 4 OpenGL ES 3.1 and later.
    int32_t featureLevel = 0;
    int32_t programBinaryFormats[10] = {};
    int32_t programBinaryFormatCount = 0;
    // The GPU program types the context level accepts, in order of preference.
    int32_t gpuProgramTypes[10] = {};
    int32_t gpuProgramTypeCount = 0;
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;
};

// What only the Metal back end fills and reads.
struct GraphicsCapsMetal
{
    bool hasStoreAndMultisampleResolve = false;
    bool hasDeferredStoreAction = false;
    bool needsExplicitMSAAResolve = false;
    bool hasDepthResolve = false;
    bool hasIndirectDraws = false;
    bool hasComputePipelineDescriptor = false;
    bool isFamily3v2 = false;
    bool swapsStencilFrontBack = false;
    bool hasSetVertexBufferOffset = false;
    bool hasTextureViews = false;
    bool hasSetLabel = false;
    bool isSystem10 = false;
    bool isSystem10Family1v3 = false;
    bool isVendorAMD = false;
    bool isVendorApple = false;
    bool isVendorIntel = false;
    bool isVendorNVIDIA = false;
    bool isFamily2 = false;
    bool splitsCommandBuffers = false;
};

struct GraphicsCaps
{
    enum
    {
        kFormatUsageDefault = 0x112, // linear filter, blend, random write
        kShaderCapsDeferred = 1u << 7,
        kShaderCapsCompute = 1u << 14,
    };

    GraphicsCaps();

    core::string rendererName{kMemString};
    core::string vendorName{kMemString};
    core::string apiVersion{kMemString};
    core::string fullVersion{kMemString};
    core::string driverVersion{kMemString};

    int32_t vendorID = 0;
    int32_t rendererID = 0;
    uint32_t shaderCaps = 1;
    int32_t activeTier = 2;
    float videoMemoryMB = 16.0f;
    bool usesOpenGLClipSpace = false;
    bool usesReversedZBuffer = false;
    int32_t maxAnisoLevel = 1;
    int32_t maxTexUnits = 8;
    int32_t maxConstantBufferSize = 0;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxTextureArraySlices = 1;
    int32_t supportedRenderTargetCount = 1;
    int32_t maxRandomWriteTargetCount = 0;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = true;
    bool hasMipMaxLevel = false;
    bool hasMultiSampleRenderTargets = false;
    bool hasMultiSampleAutoResolve = false;
    bool hasMultiviewMultiSample = false;
    bool hasMemorylessRenderTextures = false;
    bool hasSeparateMRTBlend = false;
    bool hasBlendMinMax = true;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false;
    bool has32BitIndexBuffers = true;
    bool hasRenderTextureMipMaps = true;
    // Bit u of entry f: GraphicsFormat f has FormatUsage u.
    uint32_t formatUsage[kGraphicsFormatCount];
    GraphicsFormat defaultFormat = kFormatR8G8B8A8_SRGB;
    GraphicsFormat defaultLinearFormat = kFormatR8G8B8A8_UNorm;
    GraphicsFormat defaultHDRFormat = kFormatR16G16B16A16_SFloat;
    bool supportsTextureWrapMirrorOnce = true;
    bool shadowCubeUsesRGBA8 = false;
    int32_t attenuationTextureFormat = -1; // a TextureFormat; -1 chooses by format support
    bool hasNativeQuads = false;
    bool has3DTextures = false;
    bool shadowCubeUsesShadowFormat = false;
    int32_t npotSupport = 0;          // 0 none, 1 restricted, 2 full
    int32_t renderTextureSupport = 0; // 0 none, 1 restricted, 2 full
    bool npotMipRoundUp = false;
    // Under restricted non-power-of-two support, compressed textures must be powers of two.
    bool npotRestrictsCompressed = false;
    // Uploaded textures may not be updated in part; a region upload becomes a whole one.
    bool disallowsPartialTextureUpdates = false;
    bool supportsLinearRendering = false;
    bool hasScissoredClear = true;
    bool hasRenderToCubemap = true;
    bool supportsScreenSpaceShadows = true;
    bool hasStereoInstancing = false;
    bool gbufferDepthIsDepthTexture = false;
    bool hasNativeShadowMaps = true;
    bool alwaysClearColor = false;
    uint32_t gpuSkinningCaps = 0;
    uint32_t defaultChannelBufferFlags = 0;
    bool clearCubemapFaces = false;
    bool supportsMipStreaming = false;
    bool supportsDynamicResolution = false;
    bool hasNativeRenderPass = false;
    bool supportsDeferredLighting = false;
    bool supportsDeferredShading = false;
    int32_t singlePassStereoSupport = 0;
    uint32_t copyTextureSupport = 0;
    bool disableScreenSpaceCascades = false;
    bool forceClearByDrawing = false;
    bool depthPassNeedsBias = false;
    float infiniteProjectionEpsilonScale = 1.0f;
    // The word a back end sets through the device at run time.
    uint32_t runtimeFlags = 0;
    // Vertex buffers may be bound with stride 0, so one vertex serves a whole draw.
    bool hasZeroStrideVertexBuffers = false;
    bool supportsGpuSyncRecords = false;

    GraphicsCapsGLES gles;
    GraphicsCapsMetal metal;

    // mode 0: the format itself; 1: or a format on its fallback chain; other: the format itself.
    // A format or usage outside the table answers false.
    bool IsFormatSupported(GraphicsFormat format, FormatUsage usage, int mode) const;
    // The first format on the fallback chain that has the usage, or kFormatNone.
    GraphicsFormat FindFallbackFormat(GraphicsFormat format, FormatUsage usage) const;
    // Fills formatUsage from per-format usage bytes: 66 per TextureFormat, 29 per
    // RenderTextureFormat (non-zero: renderable).
    void InitFormatUsage(uint32_t extraUsage, const uint8_t textureUsage[66], const uint8_t renderable[29]);
    // Empty when the GPU may run the player, else why not.
    core::string CheckGPUSupported() const;
    // Derives the deferred rendering paths once the back end has filled the record.
    void InitDeferredSupport();
    // Empties the identity strings and frees their memory; the device is gone.
    void ReleaseStrings();

    int32_t GetGraphicsShaderLevel() const;
    bool SupportsComputeShaders() const { return (shaderCaps & kShaderCapsCompute) != 0; }

    // What scripts ask through SystemInfo; their arguments are the scripts' own, unchecked.
    bool HasRenderTextureNative(int32_t renderTextureFormat) const;
    bool SupportsTextureFormatNative(int32_t textureFormat) const;
    bool IsFormatSupportedForScripts(int32_t format, int32_t usage) const;
};

// Never null once the run-time initialisation has run (or after the first call).
GraphicsCaps& GetGraphicsCaps();
