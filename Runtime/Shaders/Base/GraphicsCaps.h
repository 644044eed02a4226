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
    // The settled GL context level: 1 OpenGL ES 2.0, 2 OpenGL ES 3.0, 3 and 4 OpenGL ES 3.1
    // and later, 5-12 desktop 3.2 to 4.5.
    int32_t featureLevel = 0;
    // "-force-clamped": extensions are ignored, the level's baseline only.
    bool forceClamped = false;
    int32_t maxVertexAttributes = 0; // at most 15
    int32_t maxSamples = 0;
    int32_t hasVertexTextures = 0;
    int32_t maxUniformBufferBindings = 0;       // at most 64
    int32_t maxTransformFeedbackBuffers = 0;    // at most 4
    int32_t maxStorageBufferBindings = 0;       // at most 24
    int32_t maxAtomicCounterBufferBindings = 0; // at most 8
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    int32_t minPooledBufferSize = 0;
    int32_t instancingArraySizeLimit = 0;
    int32_t runtimeInstancingArraySize = 0;
    // The major number after "OpenGL ES" in the version string, else 0.
    int32_t glesVersion = 0;
    int32_t programBinaryFormats[10] = {};
    int32_t programBinaryFormatCount = 0;
    // The GPU program types the context level accepts, in order of preference.
    int32_t gpuProgramTypes[10] = {};
    int32_t gpuProgramTypeCount = 0;
    // The buffer target index data buffers are created and updated on: 2 copy-write, 1 array.
    uint8_t defaultBufferTarget = 0;

    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false;
    bool isIntel = false, isNvidia = false, isAmd = false, isVega = false, isVivante = false;
    bool isLegacyES2Renderer = false, useFramebufferInvalidate = false, noFramebufferInvalidate = false;

    bool canRenderToMipLevels = false;
    bool useKHRDebug = false;
    bool hasDebugLabels = false;
    bool hasDepthNonlinear = false;
    bool hasCoverageSample = false;
    bool hasDrawIndirect = false;
    bool hasBaseVertex = false;
    bool hasSRGBDecode = false;
    bool srgbWriteControl = false;
    bool hasTextureViews = false;
    bool hasTextureBaseLevel = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffers = false;
    bool hasES2TextureStorage = false;
    bool hasTextureSwizzle = false;
    bool isES = false;
    bool hasRGTextures = false;
    bool hasDirectStateAccess = false;
    bool desktopContextRequested = false;
    bool hasSamplerObjects = false;
    bool hasInternalFormatQuery = false;
    bool isLegacyAdrenoES2 = false;
    bool hasPackedDepthStencil = false;
    bool hasFramebufferDiscard = false;
    bool hasBlitFramebuffer = false;
    bool hasSeparateReadDraw = false;
    bool hasBlitScaled = false;
    bool desktopWithoutES2Compatibility = false;
    bool hasDrawBuffers = false;
    bool hasDepth24 = false;
    bool hasES2Compatibility = false;
    bool clearAlphaBeforePresent = false;
    bool hasClearDepthf = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    // Each GL context gets its own default vertex array object.
    bool useVertexArrayObjects = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool fragmentHighPrecision = false;
    bool hasShaderTextureLod = false;
    bool hasFenceSync = false;
    bool hasMultiview = false;
    bool vivanteWorkarounds = false;
    bool hasTextureMaxLevelGLES = false;
    bool hasProgramBinary = false;
    bool hasProgramBinaryHint = false;
    bool hasProgramPointSize = false;
    // Cube maps filter across faces once enabled (desktop contexts; always so in ES 3).
    bool hasSeamlessCubemap = false;
    // Mali: buffer updates bind each buffer to its own target.
    bool useRequestedBufferTarget = false;
    bool hasPolygonMode = false;
    bool hasDisjointTimerQuery = false;
    bool hasClipDistances = false;
    bool hasDepthClamp = false;
    bool hasTextureMultisample = false;
    bool hasTextureStorageMultisample = false;
    // A framebuffer without colour needs glDrawBuffers(GL_NONE); don't-care loads become a clear.
    bool drawBufferNoneWithoutColor = false, clearDontCareLoads = false;
    // sRGB writes stay off while the bound colour targets are linear render textures.
    bool srgbWriteFollowsLinearTargets = false;
    // Resolves drawn or blitted explicitly, and resolves without multisample support; detection
    // sets neither.
    bool forceExplicitResolve = false, resolveWithoutMultisample = false;
    // The GL enum framebuffers are bound to for drawing.
    int32_t framebufferDrawTarget = 0;
    // Driver workarounds detection never sets.
    bool stripTransposeDefine = false, textureCubeLodFix = false, noBinaryCacheWithGeometry = false;
    bool noBinaryCacheWithTessellation = false, adrenoES3Define = false, arraysWithoutIndexSuffix = false;
    bool keepShadersAttached = false, disableUniformBuffers = false;
    bool hasUniformBuffers = false;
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
        kShaderCapsInstancing = 1u << 11,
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
    // Bit 0: 2D array textures; bit 1: cubemap arrays.
    uint8_t textureArraySupport = 0;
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
    // Render textures: depth cube maps, volume targets bound whole, and whether texture
    // coordinates start at the top (no flip needed when rendering into a texture).
    bool hasRenderToDepthCubemap = false;
    bool hasRenderTo3D = false;
    bool uvStartsAtTop = false;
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
    // The display surface can take wide-colour (Display P3) formats.
    bool hasWideColor = false;

    // Filled by the GL back end's detection.
    bool hasStereo = false;
    bool hasSRGBTextures = false;
    bool isDesktopProfile = false;
    bool hasSparseTextures = false;
    bool has3DAndArrayTextures = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    bool hasShadowSamplers = false;
    bool isES2 = false;
    bool isGLES = false;
    bool isDesktop = false;
    bool isModernDevice = false;
    bool hasVertexShaderLayer = false;
    bool hasMultisampleTextures = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasTimerQuery = false;
    // Renderer classes: tile-based renderers, and those of them that defer shading per tile.
    bool isTiledRenderer = false;
    bool isTiledDeferredRenderer = false;
    bool dynamicIndexingES2 = false;
    // Per vertex format (the mesh layer's 13, in order), bit k set when k + 1 components are
    // supported.
    static constexpr int kVertexFormatMaskCount = 13;
    uint8_t vertexFormatMasks[kVertexFormatMaskCount] = {};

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
