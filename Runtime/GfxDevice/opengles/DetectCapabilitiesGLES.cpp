#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
GraphicsCapsGLES* gCapsGLES = nullptr;

// Desktop-only queries, absent from the ES headers.
constexpr GLenum kGLStereo = 0x0C33;
constexpr GLenum kGLMaxTransformFeedbackBuffers = 0x8E70;

enum ShaderCapsBits : uint32_t
{
    kCapsFourTargets = 0x8,
    kCapsEightTargets = 0x10,
    kCaps2DArrays = 0x400,
    kCapsInstancing = 0x800,
    kCapsGeometry = 0x1000,
    kCapsCubeArrays = 0x2000,
    kCapsCompute = 0x4000,
    kCapsRandomWrite = 0x8000,
    kCapsTessellation = 0x10000 | 0x20000,
    kCapsMultisampleTextures = 0x100000,
};

bool Ext(GLExtension e) { return HasGLExtension(e); }
bool In(int32_t level, int32_t first, int32_t last) { return IsLevelInRange(level, first, last); }

void SetBits(uint32_t& word, uint32_t bits, bool on) { word = on ? word | bits : word & ~bits; }

GLint GetInteger(const FunctionTableGLES& gl, GLenum name)
{
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

std::string GetString(const FunctionTableGLES& gl, GLenum name)
{
    const char* text = reinterpret_cast<const char*>(gl.glGetString(name));
    return text ? text : "";
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Some drivers list a mirror-clamp extension yet reject the wrap mode: ask the driver itself.
bool DriverTakesMirrorOnceWrap(const FunctionTableGLES& gl)
{
    constexpr GLenum kMirrorClampToEdge = 0x8743;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(kMirrorClampToEdge));
    const bool taken = gl.glGetError() == GL_NO_ERROR;
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(1, &texture);
    return taken;
}

// The level the driver's version allows, in the kind (ES or desktop) that was requested.
int32_t HighestLevel(int32_t requested, int32_t major, int32_t minor)
{
    if (IsDesktopLevel(requested))
    {
        if (major == 4)
            return kGLContextLevelGL40 + minor;
        if (major == 3)
            return minor < 3 ? kGLContextLevelGL32 : kGLContextLevelGL33;
        return kGLContextLevelGL45;
    }
    if (major == 2)
        return kGLContextLevelES20;
    if (major == 3 && minor == 0)
        return kGLContextLevelES30;
    return kGLContextLevelGL45;
}

void ReadVersionString(GraphicsCaps& caps)
{
    const std::string version = caps.apiVersion.c_str();
    // At most four parts; the fourth keeps the rest of the text.
    std::string parts[4];
    int count = 0;
    size_t at = 0;
    while (count < 4)
    {
        at = version.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        if (count == 3)
        {
            parts[count++] = version.substr(at);
            break;
        }
        const size_t end = version.find(' ', at);
        parts[count++] = version.substr(at, end - at);
        at = end;
    }
    if (count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        caps.gles.glesVersion = std::atoi(parts[2].c_str());
        if (count == 4)
            caps.driverVersion = parts[3].c_str();
    }
    caps.fullVersion = count > 0 && parts[0] == "OpenGL" ? version.c_str() : ("OpenGL " + version).c_str();
}

void ClassifyRenderer(GraphicsCaps& caps, int32_t level)
{
    GraphicsCapsGLES& g = caps.gles;
    const std::string renderer = caps.rendererName.c_str();
    std::string lower = renderer;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    g.isVideoCore = Contains(renderer, "VideoCore");
    g.isPowerVR = Contains(renderer, "PowerVR");
    g.isMali = Contains(renderer, "Mali");
    g.isAdreno = Contains(renderer, "Adreno");
    g.isTegra = Contains(renderer, "Tegra");
    g.isIntel = Contains(renderer, "Intel");
    g.isNvidia = Contains(renderer, "NVIDIA");
    g.isAmd = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    g.isVega = Contains(lower, "vega");
    g.isVivante = Contains(caps.vendorName.c_str(), "Vivante");
    if (level == kGLContextLevelES20)
        for (const char* legacy : {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2",
                                   "Tegra 3", "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV", "Bluestacks"})
            if (Contains(renderer, legacy))
            {
                g.isLegacyES2Renderer = true;
                break;
            }

    caps.isTiledRenderer = g.isAdreno || g.isPowerVR || g.isVivante || g.isMali;
    caps.isTiledDeferredRenderer = g.isAdreno || g.isPowerVR;
    caps.dynamicIndexingES2 = level != kGLContextLevelES20 || !(g.isVivante || g.isTegra);
    // On this platform every renderer counts as PowerVR, so framebuffer invalidation is never used.
    g.isPowerVR = true;
    caps.isTiledRenderer = true;
    caps.isTiledDeferredRenderer = true;
    g.noFramebufferInvalidate = true;
    g.useFramebufferInvalidate = false;
}

uint32_t NextPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return static_cast<uint32_t>(result);
}

void DetectCapabilities(const FunctionTableGLES& gl, GraphicsCaps& caps, int32_t L)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool fc = g.forceClamped;
    const bool es2 = L == kGLContextLevelES20;
    const bool es3 = In(L, kGLContextLevelES30, kGLContextLevelES31AEP);
    const bool desktop = IsDesktopLevel(L);
    // An extension that counts only when the context is not clamped.
    auto ux = [fc](GLExtension e) { return !fc && Ext(e); };
    uint32_t& bits = caps.shaderCaps;

    g.canRenderToMipLevels = !es2 || Ext(kGL_OES_fbo_render_mipmap);
    if (const uint64_t memory = GetPhysicalMemoryMBOrZero())
        caps.videoMemoryMB = static_cast<float>(NextPowerOfTwo(memory) / 4);
    caps.hasStereo = desktop && GetInteger(gl, kGLStereo) == 1;
    g.useKHRDebug = false;
    g.hasDebugLabels = Ext(kGL_EXT_debug_label);
    g.hasDepthNonlinear = ux(kGL_NV_depth_nonlinear);
    g.hasCoverageSample = ux(kGL_NV_coverage_sample);

    const bool compute = In(L, kGLContextLevelGL43, kGLContextLevelGL45) || In(L, kGLContextLevelES31, kGLContextLevelES31AEP) ||
                         (ux(kGL_ARB_compute_shader) && ux(kGL_ARB_shader_image_load_store) && ux(kGL_ARB_shader_storage_buffer_object));
    SetBits(bits, kCapsCompute, compute);
    if (compute)
    {
        g.maxStorageBufferBindings = std::min(GetInteger(gl, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = std::min(GetInteger(gl, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        caps.maxRandomWriteTargetCount = std::min(g.maxStorageBufferBindings, GetInteger(gl, GL_MAX_IMAGE_UNITS));
        SetBits(bits, kCapsRandomWrite, caps.maxRandomWriteTargetCount >= 1);
    }
    g.hasDrawIndirect = In(L, kGLContextLevelGL40, kGLContextLevelGL45) || In(L, kGLContextLevelES31, kGLContextLevelES31AEP) ||
                        ux(kGL_ARB_draw_indirect);
    g.hasBaseVertex = desktop || ux(kGL_EXT_draw_elements_base_vertex) || ux(kGL_OES_draw_elements_base_vertex) ||
                      ux(kGL_ARB_draw_elements_base_vertex);
    g.defaultBufferTarget = desktop || es3 || ux(kGL_ARB_copy_buffer) ? 2 : 1;
    caps.hasMultiSampleAutoResolve = HasMultisampledRenderToTexture(fc);
    if (!es2)
        caps.hasMultiSampleRenderTargets = true;
    else if (fc)
        caps.hasMultiSampleRenderTargets = false;
    else if (caps.hasMultiSampleAutoResolve || Ext(kGL_ARB_framebuffer_object) || Ext(kGL_APPLE_framebuffer_multisample))
        caps.hasMultiSampleRenderTargets = true;
    else
        caps.hasMultiSampleRenderTargets = Ext(kGL_NV_framebuffer_multisample) && Ext(kGL_NV_framebuffer_blit);
    g.maxSamples = 1;
    if (caps.hasMultiSampleAutoResolve || caps.hasMultiSampleRenderTargets)
    {
        const GLint samples = GetInteger(gl, Ext(kGL_IMG_multisampled_render_to_texture) ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        if (samples == 0)
            caps.hasMultiSampleAutoResolve = caps.hasMultiSampleRenderTargets = false;
        g.maxSamples = samples == 0 ? 1 : samples;
    }
    g.hasSRGBDecode = L == kGLContextLevelES31AEP || ux(kGL_EXT_texture_sRGB_decode);
    g.srgbWriteControl = false;
    caps.hasSRGBTextures = !es2 || (Ext(kGL_EXT_sRGB) && Ext(kGL_EXT_pvrtc_sRGB));
    g.hasTextureViews = In(L, kGLContextLevelGL43, kGLContextLevelGL45) || ux(kGL_ARB_texture_view) || ux(kGL_OES_texture_view) ||
                        ux(kGL_EXT_texture_view);
    caps.isDesktopProfile = desktop;
    caps.hasMipMaxLevel = !es2 || ux(kGL_APPLE_texture_max_level);
    // ES has no texture LOD-bias parameter; only desktop contexts take one.
    caps.hasMipLevelBias = desktop;
    g.hasTextureBaseLevel = !es2;
    caps.npotSupport = !es2 || (!fc && !g.isVideoCore && Ext(kGL_OES_texture_npot)) ? 2 : 1;
    // Every context renders into textures; ES 2 without full NPOT textures only at restricted sizes.
    caps.renderTextureSupport = caps.npotSupport;
    caps.supportsTextureWrapMirrorOnce = In(L, kGLContextLevelGL44, kGLContextLevelGL45) || ux(kGL_EXT_texture_mirror_clamp_to_edge) ||
                                         ux(kGL_ARB_texture_mirror_clamp_to_edge) || ux(kGL_EXT_texture_mirror_clamp) ||
                                         ux(kGL_ATI_texture_mirror_once);
    caps.supportsTextureWrapMirrorOnce = caps.supportsTextureWrapMirrorOnce && DriverTakesMirrorOnceWrap(gl);
    g.hasTextureStorage = HasTextureStorage(g, L, fc);
    caps.hasSparseTextures = ux(kGL_ARB_sparse_texture) || ux(kGL_EXT_sparse_texture);
    g.hasTextureBuffers = In(L, kGLContextLevelGL43, kGLContextLevelGL45) || L == kGLContextLevelES31AEP ||
                          (L == kGLContextLevelES31 && ux(kGL_EXT_texture_buffer));
    g.hasES2TextureStorage = es2 && HasTextureStorage(g, kGLContextLevelES20, fc);
    const std::string renderer = caps.rendererName.c_str();
    const bool oldRadeon = Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4");
    g.hasTextureSwizzle = !oldRadeon && (In(L, kGLContextLevelGL33, kGLContextLevelGL45) || es3 || ux(kGL_ARB_texture_swizzle) ||
                                         ux(kGL_EXT_texture_swizzle));
    g.isES = !desktop;
    g.hasRGTextures = desktop || es3 || ux(kGL_EXT_texture_rg);
    caps.has3DTextures = !es2 || Ext(kGL_OES_texture_3D);
    caps.hasNativeShadowMaps = !es2;
    // Clip-space depth stays -1 to 1 and render textures are not flipped.
    caps.usesOpenGLClipSpace = true;
    SetBits(bits, kCaps2DArrays, !es2 && !g.isVivante);
    SetBits(bits, kCapsCubeArrays,
            L == kGLContextLevelES31AEP || In(L, kGLContextLevelGL40, kGLContextLevelGL45) ||
                (!es2 && (ux(kGL_ARB_texture_cube_map_array) || ux(kGL_OES_texture_cube_map_array) || ux(kGL_EXT_texture_cube_map_array))));
    g.hasDirectStateAccess = L == kGLContextLevelGL45 || ux(kGL_EXT_direct_state_access) || ux(kGL_ARB_direct_state_access);
    caps.copyTextureSupport = In(L, kGLContextLevelGL43, kGLContextLevelGL45) || L == kGLContextLevelES31AEP ||
                                      ux(kGL_ARB_copy_image) || ux(kGL_OES_copy_image) || ux(kGL_EXT_copy_image)
                                  ? 31
                                  : 0;
    g.desktopContextRequested = desktop || IsCommandLineFlagSet("force-desktop-glcontext");
    g.hasSamplerObjects = In(L, kGLContextLevelGL33, kGLContextLevelGL45) || es3 || ux(kGL_ARB_sampler_objects);
    g.hasInternalFormatQuery = In(L, kGLContextLevelGL43, kGLContextLevelGL45) || ux(kGL_ARB_internalformat_query2);
    caps.maxTexUnits = std::min(GetInteger(gl, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    g.hasVertexTextures = GetInteger(gl, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = GetInteger(gl, GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = GetInteger(gl, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxTextureArraySlices = bits & kCaps2DArrays ? GetInteger(gl, GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    const bool anisotropic = ux(kGL_EXT_texture_filter_anisotropic) || (!fc && HasWebGLExtension(kEXT_texture_filter_anisotropic));
    caps.maxAnisoLevel = anisotropic ? GetInteger(gl, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    caps.has3DAndArrayTextures = caps.has3DTextures && (bits & kCaps2DArrays);
    g.isLegacyAdrenoES2 = es2 && g.isAdreno && g.isLegacyES2Renderer;
    caps.hasDepthTextures = !es2 || Ext(kGL_OES_depth_texture) || Ext(kGL_GOOGLE_depth_texture) || Ext(kGL_WEBGL_depth_texture) ||
                            HasWebGLExtension(kWEBGL_depth_texture) || ux(kGL_ARB_depth_texture);
    g.hasPackedDepthStencil = In(L, kGLContextLevelES30, kGLContextLevelGL45) || Ext(kGL_OES_packed_depth_stencil) ||
                              Ext(kGL_EXT_packed_depth_stencil);
    caps.hasDepthStencilTextures = caps.hasDepthTextures && !g.isLegacyAdrenoES2 && g.hasPackedDepthStencil;
    // Cube faces take depth attachments from ES 3.0 on, before only with the extension.
    caps.hasRenderToDepthCubemap = caps.hasDepthTextures && (!es2 || Ext(kGL_OES_depth_texture_cube_map));
    // Volume slices attach through glFramebufferTextureLayer, which ES 2.0 lacks.
    caps.hasRenderTo3D = caps.has3DTextures && !es2;
    // Texture coordinates start at the bottom on every GL level; render textures are flipped.
    caps.uvStartsAtTop = false;
    g.hasFramebufferDiscard = HasFramebufferInvalidate(L, fc);
    if (desktop)
        g.hasBlitFramebuffer = g.hasSeparateReadDraw = true;
    else if (es3 || fc)
    {
        g.hasBlitFramebuffer = es3;
        g.hasSeparateReadDraw = es3 || Ext(kGL_APPLE_framebuffer_multisample);
    }
    else if (Ext(kGL_NV_framebuffer_blit) && Ext(kGL_NV_read_buffer))
        g.hasBlitFramebuffer = g.hasSeparateReadDraw = true;
    else
    {
        g.hasBlitFramebuffer = Ext(kGL_ARB_framebuffer_blit);
        g.hasSeparateReadDraw = g.hasBlitFramebuffer || Ext(kGL_APPLE_framebuffer_multisample);
    }
    g.hasBlitScaled = ux(kGL_EXT_framebuffer_multisample_blit_scaled);
    g.desktopWithoutES2Compatibility = desktop && (!Ext(kGL_ARB_ES2_compatibility) || g.isIntel || g.isAmd);
    g.hasDrawBuffers = HasDrawBuffers(L);
    g.hasDepth24 = !es2 || Ext(kGL_OES_depth24);
    caps.supportedRenderTargetCount = 1;
    if (g.hasDrawBuffers)
    {
        caps.supportedRenderTargetCount = std::clamp(GetInteger(gl, GL_MAX_COLOR_ATTACHMENTS), 1, 8);
        if (caps.supportedRenderTargetCount >= 4)
            bits |= kCapsFourTargets;
        if (caps.supportedRenderTargetCount == 8)
            bits |= kCapsEightTargets;
    }
    caps.isES2 = es2;
    caps.isDesktop = desktop;
    g.hasES2Compatibility = IsESLevel(L) || (!g.isIntel && (In(L, kGLContextLevelGL41, kGLContextLevelGL45) || ux(kGL_ARB_ES2_compatibility)));
    g.clearAlphaBeforePresent = false;
    g.framebufferDrawTarget = g.isVivante && g.hasSeparateReadDraw ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    g.hasClearDepthf = In(L, kGLContextLevelGL41, kGLContextLevelGL45) || IsESLevel(L) || ux(kGL_ARB_ES2_compatibility);
    caps.maxRenderTextureSize = GetInteger(gl, GL_MAX_RENDERBUFFER_SIZE);
    // Comparison sampling is core from ES 3.
    caps.hasShadowSamplers = !es2 || Ext(kGL_EXT_shadow_samplers);
    caps.has32BitIndexBuffers = desktop || es3 || ux(kGL_OES_element_index_uint);
    g.hasMapBuffer = desktop || ux(kGL_OES_mapbuffer) || ux(kGL_ARB_vertex_buffer_object);
    g.hasMapBufferRange = desktop || es3 || ux(kGL_EXT_map_buffer_range) || ux(kGL_ARB_map_buffer_range);
    g.hasCopyBuffer = desktop || es3 || ux(kGL_ARB_copy_buffer);
    g.useVertexArrayObjects = In(L, kGLContextLevelES31, kGLContextLevelGL45);
    caps.isModernDevice = GetDeviceGenerationOrZero() > 17;
    g.hasES3Compatibility = desktop && Ext(kGL_ARB_ES3_compatibility);
    g.hasES31Compatibility = desktop && Ext(kGL_ARB_ES3_1_compatibility);
    g.fragmentHighPrecision = true;
    if (es2)
    {
        GLint range[2] = {}, precision = 0;
        gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.fragmentHighPrecision = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    caps.isGLES = IsESLevel(L);
    g.hasShaderTextureLod = !es2 || Ext(kGL_EXT_shader_texture_lod);
    g.hasFenceSync = In(L, kGLContextLevelES30, kGLContextLevelGL45);
    caps.hasVertexShaderLayer = Ext(kGL_NV_viewport_array2) || Ext(kGL_AMD_vertex_shader_layer) || Ext(kGL_ARB_shader_viewport_layer_array);
    g.hasMultiview = es3 && ux(kGL_OVR_multiview);
    caps.hasMultiviewMultiSample = es3 && ux(kGL_OVR_multiview_multisampled_render_to_texture);
    caps.hasMultisampleTextures = In(L, kGLContextLevelES31AEP, kGLContextLevelGL45) || caps.hasMultiviewMultiSample;
    g.vivanteWorkarounds = g.isVivante;
    g.keepShadersAttached = false;
    g.instancingArraySizeLimit = g.isAdreno ? 128 : -1;
    g.runtimeInstancingArraySize = g.isAdreno ? 128 : 2;
    g.hasTextureMaxLevelGLES = !es2 || ux(kGL_APPLE_texture_max_level);

    g.gpuProgramTypeCount = 0;
    auto addType = [&g](int32_t type) { g.gpuProgramTypes[g.gpuProgramTypeCount++] = type; };
    if (desktop)
    {
        addType(6);
        if (In(L, kGLContextLevelGL41, kGLContextLevelGL45))
            addType(7);
        if (In(L, kGLContextLevelGL43, kGLContextLevelGL45))
            addType(8);
    }
    else if (es2)
        addType(5);
    else
    {
        addType(4);
        if (In(L, kGLContextLevelES31, kGLContextLevelES31AEP))
            addType(3);
        if (L == kGLContextLevelES31AEP)
            addType(2);
    }

    g.hasProgramBinary = g.hasProgramBinaryHint = false;
    const bool extensionsCount = In(L, kGLContextLevelES31, kGLContextLevelES31AEP) || !fc;
    SetBits(bits, kCapsGeometry,
            In(L, kGLContextLevelES31AEP, kGLContextLevelGL45) ||
                (extensionsCount && (Ext(kGL_ARB_geometry_shader4) || Ext(kGL_OES_geometry_shader) || Ext(kGL_EXT_geometry_shader))));
    g.hasProgramPointSize = desktop;
    g.hasSeamlessCubemap = desktop;
    SetBits(bits, kCapsTessellation,
            L == kGLContextLevelES31AEP || In(L, kGLContextLevelGL40, kGLContextLevelGL45) ||
                (extensionsCount && (Ext(kGL_ARB_tessellation_shader) || Ext(kGL_OES_tessellation_shader) || Ext(kGL_EXT_tessellation_shader))));
    g.maxTransformFeedbackBuffers = es2 ? 0 : In(L, kGLContextLevelGL40, kGLContextLevelGL45) ? std::min(GetInteger(gl, kGLMaxTransformFeedbackBuffers), 4)
                                                                                              : 1;
    g.minPooledBufferSize = 64;
    g.maxVertexUniformComponents = es2 ? GetInteger(gl, GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : GetInteger(gl, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    g.hasUniformBuffers = !g.disableUniformBuffers && (desktop || es3 || ux(kGL_ARB_uniform_buffer_object));
    if (g.hasUniformBuffers)
    {
        g.maxUniformBlockSize = GetInteger(gl, GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = std::min(GetInteger(gl, GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    caps.maxConstantBufferSize = g.hasUniformBuffers ? g.maxUniformBlockSize : 0;
    SetBits(bits, kCapsInstancing,
            g.hasUniformBuffers && (desktop || es3 || (es2 && (ux(kGL_NV_draw_instanced) || ux(kGL_EXT_draw_instanced) || ux(kGL_ARB_draw_instanced) || (!fc && HasWebGLExtension(kANGLE_instanced_arrays))))));
    g.maxVertexAttributes = std::min(GetInteger(gl, GL_MAX_VERTEX_ATTRIBS), 15);
    g.useRequestedBufferTarget = g.isMali;
    caps.hasSeparateMRTBlend = In(L, kGLContextLevelGL40, kGLContextLevelGL45) ||
                               (In(L, kGLContextLevelGL32, kGLContextLevelGL33) && Ext(kGL_ARB_draw_buffers_blend));
    caps.hasBlendMinMax = !es2 || Ext(kGL_EXT_blend_minmax);
    caps.hasBlendAdvanced = L == kGLContextLevelES31AEP || ux(kGL_KHR_blend_equation_advanced) || ux(kGL_NV_blend_equation_advanced);
    caps.hasAdvancedBlendCoherent = ux(kGL_KHR_blend_equation_advanced_coherent) || ux(kGL_NV_blend_equation_advanced_coherent);
    g.hasPolygonMode = desktop;
    caps.hasTimerQuery = In(L, kGLContextLevelGL33, kGLContextLevelGL45) || ux(kGL_ARB_timer_query) || ux(kGL_NV_timer_query) ||
                         HasDisjointTimerQuery(false);
    g.hasDisjointTimerQuery = HasDisjointTimerQuery(fc);
    g.hasClipDistances = desktop || ux(kGL_EXT_clip_cull_distance);
    g.hasDepthClamp = desktop || ux(kGL_ARB_depth_clamp);
    g.hasTextureMultisample = In(L, kGLContextLevelES31, kGLContextLevelGL45);
    SetBits(bits, kCapsMultisampleTextures, g.hasTextureMultisample);
    g.hasTextureStorageMultisample = In(L, kGLContextLevelES31, kGLContextLevelES31AEP) || In(L, kGLContextLevelGL43, kGLContextLevelGL45);

    const uint8_t half = desktop || es3 || (es2 && ux(kGL_OES_vertex_half_float)) ? 10 : 0;
    // The fourteenth value some drivers' tables carry names no vertex format here.
    const uint8_t masks[GraphicsCaps::kVertexFormatMaskCount] = {15, half, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::copy(std::begin(masks), std::end(masks), caps.vertexFormatMasks);
}
} // namespace

GraphicsCapsGLES& GetGraphicsCapsGLES() { return gCapsGLES ? *gCapsGLES : GetGraphicsCaps().gles; }

bool HasFramebufferInvalidate(int32_t level, bool forceClamped)
{
    if (level == kGLContextLevelES20)
        return !forceClamped && (Ext(kGL_ARB_invalidate_subdata) || Ext(kGL_EXT_discard_framebuffer));
    return IsESLevel(level);
}

bool HasMultisampledRenderToTexture(bool forceClamped)
{
    return !forceClamped && (Ext(kGL_EXT_multisampled_render_to_texture) || Ext(kGL_IMG_multisampled_render_to_texture));
}

bool HasTextureStorage(const GraphicsCapsGLES& caps, int32_t level, bool forceClamped)
{
    if (In(level, kGLContextLevelGL42, kGLContextLevelGL45) || In(level, kGLContextLevelES30, kGLContextLevelES31AEP))
        return true;
    if (forceClamped)
        return false;
    if (Ext(kGL_ARB_texture_storage))
        return true;
    if (Ext(kGL_EXT_texture_storage))
        return level != kGLContextLevelES20 || Ext(kGL_APPLE_texture_max_level) || caps.glesVersion > 2;
    return false;
}

bool HasDrawBuffers(int32_t level)
{
    if (In(level, kGLContextLevelES30, kGLContextLevelGL45))
        return true;
    return level == kGLContextLevelES20 &&
           (HasWebGLExtension(kWEBGL_draw_buffers) || (Ext(kGL_NV_draw_buffers) && Ext(kGL_NV_fbo_color_attachments)));
}

bool HasDisjointTimerQuery(bool forceClamped)
{
    const GraphicsCapsGLES& g = GetGraphicsCapsGLES();
    if (g.isAdreno || g.isTegra || g.isNvidia || forceClamped)
        return false;
    return Ext(kGL_EXT_disjoint_timer_query);
}

void DetectCapabilitiesGLES(const FunctionTableGLES& gl, GraphicsCaps& caps, int32_t& level, const GLExtensionList& extensions)
{
    GraphicsCapsGLES& g = caps.gles;
    gCapsGLES = &g;

    if (level == kGLContextLevelES20)
    {
        g.glMajorVersion = 2;
        g.glMinorVersion = 0;
    }
    else
    {
        g.glMajorVersion = GetInteger(gl, GL_MAJOR_VERSION);
        g.glMinorVersion = GetInteger(gl, GL_MINOR_VERSION);
    }
    level = std::min(level, HighestLevel(level, g.glMajorVersion, g.glMinorVersion));
    g.featureLevel = level;
    if (const GLContextLevelInfo* info = GetContextLevelInfo(level))
        caps.shaderCaps = info->featureMask;

    caps.vendorName = GetString(gl, GL_VENDOR).c_str();
    caps.rendererName = GetString(gl, GL_RENDERER).c_str();
    caps.apiVersion = GetString(gl, GL_VERSION).c_str();
    g.forceClamped = IsCommandLineFlagSet("force-clamped");
    caps.driverVersion = "n/a";
    ReadVersionString(caps);

    PrintfConsole("Renderer: %s\n", caps.rendererName.c_str());
    PrintfConsole("Vendor:   %s\n", caps.vendorName.c_str());
    PrintfConsole("Version:  %s\n", caps.apiVersion.c_str());
    PrintfConsole("GLES:     %d\n", g.glesVersion);
    if (extensions.empty())
        PrintConsoleLines("glGetString(GL_EXTENSIONS) - failure");
    else
        PrintConsoleLines(JoinExtensionList(extensions).c_str());

    ClassifyRenderer(caps, level);
    DetectCapabilities(gl, caps, level);
    FillFormatUsageGLES(gl, caps, level);
}
