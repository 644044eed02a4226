#include <algorithm>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr GraphicsFormat kFormatR5G6B5 = GraphicsFormat(68);

bool Ext(GLExtension e) { return HasGLExtension(e); }
bool WebGL(WebGLExtension e) { return HasWebGLExtension(e); }

// What the formats of one context can do, derived once from the level and the extensions.
struct FormatSwitches
{
    bool es2, es3, desktop;
    bool sRGB, sRGBR8, sRGBRG8, s3tc, s3tcSRGB, rgtc, bptc, pvrtc, pvrtcSRGB, astc, etc2, etc1;
    bool floatTex, half, packed, norm16, rgb10a2, rg, floatCB, floatCBany, halfCB, halfOrFloatCB, packedCB, packedRender;
    bool snormRender, norm16Render, floatBlend, bgra;
    uint32_t halfFilter, floatFilter, ls, lsAny;
};

FormatSwitches Derive(const GraphicsCaps& caps, int32_t L)
{
    const GraphicsCapsGLES& g = caps.gles;
    const bool fc = g.forceClamped;
    auto ux = [fc](bool present) { return !fc && present; };
    FormatSwitches f{};
    f.es2 = L == kGLContextLevelES20;
    f.es3 = IsLevelInRange(L, kGLContextLevelES30, kGLContextLevelES31AEP);
    f.desktop = IsDesktopLevel(L);
    const bool es = IsESLevel(L);
    const bool atLeastES3 = IsLevelInRange(L, kGLContextLevelES30, kGLContextLevelGL45);

    f.sRGB = atLeastES3 || Ext(kGL_EXT_sRGB);
    f.sRGBR8 = Ext(kGL_EXT_texture_sRGB_R8);
    f.sRGBRG8 = Ext(kGL_EXT_texture_sRGB_RG8);
    f.s3tc = f.desktop || ux(Ext(kGL_EXT_texture_compression_s3tc) || WebGL(kWEBGL_compressed_texture_s3tc) ||
                             WebGL(kWEBKIT_WEBGL_compressed_texture_s3tc));
    f.s3tcSRGB = f.desktop || ux(Ext(kGL_EXT_sRGB) || Ext(kGL_NV_sRGB_formats) || g.isIntel || WebGL(kWEBGL_compressed_texture_s3tc_srgb));
    f.rgtc = f.desktop || ux(Ext(kGL_ARB_texture_compression_rgtc) || Ext(kGL_EXT_texture_compression_rgtc));
    f.bptc = IsLevelInRange(L, kGLContextLevelGL42, kGLContextLevelGL45) || ux(Ext(kGL_ARB_texture_compression_bptc));
    f.pvrtc = ux(Ext(kGL_IMG_texture_compression_pvrtc) || WebGL(kWEBGL_compressed_texture_pvrtc));
    f.pvrtcSRGB = ux(Ext(kGL_EXT_pvrtc_sRGB));
    f.astc = L == kGLContextLevelES31AEP || ux(Ext(kGL_KHR_texture_compression_astc_ldr) || WebGL(kWEBGL_compressed_texture_astc_ldr));
    f.etc2 = !g.isAmd && (IsLevelInRange(L, kGLContextLevelGL43, kGLContextLevelGL45) || f.es3 ||
                          ux(Ext(kGL_ARB_ES3_compatibility) || WebGL(kWEBGL_compressed_texture_es3)));
    f.etc1 = f.etc2 || ux(Ext(kGL_OES_compressed_ETC1_RGB8_texture) || WebGL(kWEBGL_compressed_texture_etc1));
    f.floatTex = !f.es2 || ux(Ext(kGL_OES_texture_float));
    f.half = !f.es2 || ux(Ext(kGL_OES_texture_half_float));
    f.packed = !f.es2 || ux(Ext(kGL_APPLE_texture_packed_float) || Ext(kGL_NV_packed_float));
    f.norm16 = f.desktop || (f.es3 && Ext(kGL_EXT_texture_norm16));
    f.rgb10a2 = !f.es2 || Ext(kGL_EXT_texture_type_2_10_10_10_REV);
    f.rg = atLeastES3 || ux(Ext(kGL_EXT_texture_rg));
    f.floatCB = f.desktop || ux(Ext(kGL_EXT_color_buffer_float));
    f.floatCBany = f.desktop || ux(Ext(kGL_EXT_color_buffer_float) || WebGL(kWEBGL_color_buffer_float));
    if (f.desktop)
        f.halfCB = true;
    else if (Ext(kGL_EXT_color_buffer_float))
        f.halfCB = ux(!(f.es2 && g.isAdreno && caps.rendererName.find("Adreno (TM) 3") != core::string::npos));
    else
        f.halfCB = ux(Ext(kGL_EXT_color_buffer_half_float) &&
                      (f.es3 || (Ext(kGL_EXT_texture_rg) && Ext(kGL_OES_texture_half_float))));
    f.halfOrFloatCB = f.desktop || ux(Ext(kGL_EXT_color_buffer_float) || Ext(kGL_EXT_color_buffer_half_float));
    f.packedCB = ux(Ext(kGL_APPLE_color_buffer_packed_float) && (f.es3 || Ext(kGL_APPLE_texture_packed_float)));
    if (f.desktop || L == kGLContextLevelES31AEP)
        f.packedRender = true;
    else if (f.es3)
        f.packedRender = ux(Ext(kGL_EXT_color_buffer_float) || Ext(kGL_APPLE_color_buffer_packed_float));
    else
        f.packedRender = ux((Ext(kGL_APPLE_texture_packed_float) && Ext(kGL_APPLE_color_buffer_packed_float)) || Ext(kGL_NV_packed_float));
    f.snormRender = f.desktop || Ext(kGL_EXT_render_snorm);
    f.norm16Render = f.desktop || Ext(kGL_EXT_texture_norm16);
    f.floatBlend = Ext(kGL_EXT_float_blend);
    f.bgra = f.desktop || g.hasTextureSwizzle || Ext(kGL_APPLE_texture_format_BGRA8888) || Ext(kGL_EXT_texture_format_BGRA8888) ||
             Ext(kGL_IMG_texture_format_BGRA8888);
    f.halfFilter = f.desktop || f.es3 || (f.es2 && Ext(kGL_OES_texture_half_float_linear)) ? 2 : 0;
    f.floatFilter = f.desktop || (es && Ext(kGL_OES_texture_float_linear)) ? 2 : 0;
    const bool compute = (caps.shaderCaps & GraphicsCaps::kShaderCapsCompute) != 0;
    f.ls = f.desktop && compute ? 256 : 0;
    f.lsAny = compute ? 256 : 0;
    return f;
}

uint32_t If(bool condition, uint32_t value) { return condition ? value : 0; }

uint32_t UsageOf(int index, const FormatSwitches& f, const GraphicsCaps& caps)
{
    const GraphicsCapsGLES& g = caps.gles;
    const uint32_t notES2 = If(!f.es2, 1);
    switch (index)
    {
        case 0:
        case 77:
        case 141:
        case 146: return 2;
        case 1: return 2 + If(f.sRGBR8, 1);
        case 2: return 2 + If(f.sRGBRG8, 1);
        case 3:
        case 4: return f.sRGB ? 27 : 2;
        case 5: return (f.rg ? 27 : 2 + If(!f.desktop, 1)) + f.ls;
        case 6: return (f.rg ? 27 : 2) + f.ls;
        case 7: return 27;
        case 8: return 27 + f.lsAny;
        case 9:
        case 10: return 2 + notES2 + If(f.snormRender, 24) + f.ls;
        case 11: return 2 + notES2 + If(f.desktop, 24);
        case 12: return 2 + notES2 + If(f.snormRender, 24) + f.lsAny;
        case 13:
        case 14:
        case 17:
        case 18:
        case 29:
        case 30:
        case 33:
        case 34:
        case 38:
        case 42:
            return (f.es2 ? 2 : 27) + f.ls;
        case 15:
        case 19:
        case 31:
        case 35:
        case 39:
        case 43:
        case 95: return f.es2 ? 2 : 27;
        case 16:
        case 20:
        case 32:
        case 36:
        case 37:
        case 40:
        case 41:
        case 44:
            return (f.es2 ? 2 : 27) + f.lsAny;
        case 21:
        case 22:
        case 24: return 2 + If(f.norm16, 1) + If(f.norm16Render, 24) + f.ls;
        case 23:
        case 27: return (f.desktop ? 26 : 2) + If(f.norm16, 1);
        case 25:
        case 26:
        case 28: return 2 + If(f.norm16, 1) + If(f.snormRender, 24) + f.ls;
        case 45:
        case 46: return f.halfFilter + If(f.rg && f.half, 1) + If(f.halfCB, 24) + f.ls;
        case 47: return f.halfFilter + If(f.half, 1) + If(f.desktop, 24);
        case 48: return f.halfFilter + If(f.half, 1) + If(f.halfOrFloatCB, 24) + f.lsAny;
        case 49:
        case 50:
            return f.floatFilter + If(f.rg && f.floatTex, 1) + If(f.floatCB, 8) + If(f.floatCB && (f.desktop || f.floatBlend), 16) +
                   (index == 49 ? f.lsAny : f.ls);
        case 51: return f.floatFilter + If(f.floatTex, 1) + If(f.desktop, 24);
        case 52:
            return f.floatFilter + If(f.floatTex, 1) + If(f.floatCBany, 8) + If(f.floatCBany && (f.desktop || f.floatBlend), 16) + f.lsAny;
        case 53: return f.es2 ? 3 : 2;
        case 54: return f.es2 || (f.rg && g.hasTextureSwizzle) ? 3 : 2;
        case 55: return g.hasTextureSwizzle && f.norm16 ? 3 : 2;
        case 56:
        case 58: return g.hasTextureSwizzle ? 3 : 2;
        case 57:
        case 59: return f.bgra ? 3 : 2;
        case 60:
        case 61:
        case 62:
        case 63:
        case 64:
        case 65:
        case 78:
        case 79: return f.es2 ? 2 : 3;
        case 66:
        case 69:
        case 71: return 11;
        case 67: return 10;
        case 68: return f.desktop ? 11 : 10;
        case 70: return f.desktop ? 10 : 11;
        case 72: return f.desktop ? 11 : 2;
        case 73: return (f.packedCB ? 26 : 2) + If(f.packed, 1);
        case 74: return 2 + If(f.packed, 1) + If(f.packedRender, 24) + f.ls;
        case 75:
        case 76: return (f.rgb10a2 ? 27 : 2) + f.ls;
        case 90: return f.desktop ? 27 : 25;
        case 91: return g.hasDepth24 ? (f.desktop ? 27 : 25) : (f.desktop ? 2 : 0);
        case 92: return g.hasPackedDepthStencil ? (f.desktop ? 27 : 25) : (f.desktop ? 10 : 8);
        case 93:
        case 94: return f.desktop ? 27 : f.es3 ? 25
                                               : 0;
        case 142:
        case 143: return 26;
        case 144: return If(caps.hasDepthTextures, 8) + If(f.desktop, 2);
        case 145: return caps.hasShadowSamplers ? 10 : 2;
        default: break;
    }
    if (index >= 80 && index <= 89)
        return 2;
    const bool srgbForm = index % 2 == 0;
    if (index >= 96 && index <= 101)
        return 2 + If(srgbForm ? f.s3tcSRGB : f.s3tc, 1);
    if (index >= 102 && index <= 105)
        return 2 + If(f.rgtc, 1);
    if (index >= 106 && index <= 109)
        return 2 + If(f.bptc, 1);
    if (index >= 110 && index <= 117)
        return 2 + If(srgbForm ? f.pvrtcSRGB : f.pvrtc, 1);
    if (index == 118)
        return 2 + If(f.etc1, 1);
    if (index >= 119 && index <= 128)
        return 2 + If(f.etc2, 1);
    if (index >= 129 && index <= 140)
        return 2 + If(f.astc, 1);
    return 0;
}

bool Is565Framebuffer(const FunctionTableGLES& gl)
{
    constexpr GLenum kRedBits = 0x0D52, kGreenBits = 0x0D53, kBlueBits = 0x0D54;
    GLint red = 0, green = 0, blue = 0;
    gl.glGetIntegerv(kRedBits, &red);
    gl.glGetIntegerv(kGreenBits, &green);
    gl.glGetIntegerv(kBlueBits, &blue);
    return red == 5 && green == 6 && blue == 5;
}

bool Has(const GraphicsCaps& caps, int format, FormatUsage usage) { return (caps.formatUsage[format] >> usage) & 1; }
} // namespace

void FillFormatUsageGLES(const FunctionTableGLES& gl, GraphicsCaps& caps, int32_t level)
{
    const FormatSwitches f = Derive(caps, level);
    for (int index = 0; index < kGraphicsFormatCount; ++index)
    {
        uint32_t usage = UsageOf(index, f, caps);
        if (usage & 8)
        {
            usage |= 0x1E00; // multisampled forms of a render target
            if (GetGraphicsFormatDesc(GraphicsFormat(index)).flags & kGF_X)
                usage |= 128;
        }
        caps.formatUsage[index] = usage;
    }

    caps.defaultFormat = GetActiveColorSpace() == 1 ? kFormatR8G8B8A8_SRGB : kFormatR8G8B8A8_UNorm;
    caps.defaultLinearFormat = kFormatR8G8B8A8_UNorm;
    if (f.desktop && Is565Framebuffer(gl))
        caps.defaultFormat = caps.defaultLinearFormat = kFormatR5G6B5;
    caps.defaultHDRFormat = Has(caps, kFormatR16G16B16A16_SFloat, kUsageRender) ? kFormatR16G16B16A16_SFloat : caps.defaultFormat;

    if (f.desktop)
        caps.singlePassStereoSupport = 1;
    else
        caps.singlePassStereoSupport = caps.gles.hasMultiview ? 3 : caps.hasVertexShaderLayer ? 2
                                                                                              : 0;
}
