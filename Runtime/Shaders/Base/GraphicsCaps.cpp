#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/Word.h"

namespace
{
LazyStaticObject<GraphicsCaps> s_GraphicsCaps(kMemGfxDevice, "Rendering", "GraphicsCaps", 0, 16);

constexpr int kTextureFormatCount = 66;
constexpr uint32_t kUsageBitCount = 32;
constexpr uint32_t Bit(int usage) { return 1u << usage; }

bool InTable(uint32_t format, uint32_t usage) { return format < uint32_t(kGraphicsFormatCount) && usage < kUsageBitCount; }

bool HasUsage(GraphicsFormat format, FormatUsage usage, void* caps)
{
    const GraphicsCaps& self = *static_cast<const GraphicsCaps*>(caps);
    return (self.formatUsage[format] & Bit(usage)) != 0;
}

// "Your GPU (%s) ... only supports OpenGL %i.%i" when the driver's version is below the need.
core::string RequireVersion(const GraphicsCaps& caps, int needed, const char* message)
{
    const int version = caps.gles.glMajorVersion * 10 + caps.gles.glMinorVersion;
    if (version >= needed)
        return core::string();
    return Format(message, caps.rendererName.c_str(), caps.gles.glMajorVersion, caps.gles.glMinorVersion);
}

void Release(core::string& text)
{
    core::string empty(kMemString);
    text.swap(empty);
}
} // namespace

GraphicsCaps::GraphicsCaps()
{
    for (uint32_t& usage : formatUsage)
        usage = kFormatUsageDefault;
    // The automatic default colour formats stand for whatever the device picks: every usage.
    formatUsage[142] = 0xFFFFFFFFu;
    formatUsage[143] = 0xFFFFFFFFu;
}

GraphicsCaps& GetGraphicsCaps() { return *s_GraphicsCaps.Get(); }

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, FormatUsage usage, int mode) const
{
    if (!InTable(uint32_t(format), uint32_t(usage)))
        return false;
    const bool direct = (formatUsage[format] & Bit(usage)) != 0;
    if (mode == 0 || direct)
        return direct;
    return mode == 1 && FindFallbackFormat(format, usage) != kFormatNone;
}

GraphicsFormat GraphicsCaps::FindFallbackFormat(GraphicsFormat format, FormatUsage usage) const
{
    if (!InTable(uint32_t(format), uint32_t(usage)))
        return kFormatNone;
    return GetCompatibleFormat(format, usage, &HasUsage, const_cast<GraphicsCaps*>(this));
}

void GraphicsCaps::InitFormatUsage(uint32_t extraUsage, const uint8_t textureUsage[66], const uint8_t renderable[29])
{
    for (uint32_t& usage : formatUsage)
        usage = extraUsage | kFormatUsageDefault;
    for (int t = 0; t < kTextureFormatCount; ++t)
    {
        // The sRGB look-up gives the linear format back when there is no twin.
        formatUsage[GetGraphicsFormat(TextureFormat(t), false)] |= textureUsage[t];
        formatUsage[GetGraphicsFormat(TextureFormat(t), true)] |= textureUsage[t];
    }
    for (int r = 0; r < kRTFormatCount; ++r)
    {
        if (renderable[r] == 0)
            continue;
        formatUsage[GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(r), false)] |= Bit(kUsageRender);
        formatUsage[GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(r), true)] |= Bit(kUsageRender);
    }
}

core::string GraphicsCaps::CheckGPUSupported() const
{
    const int32_t renderer = GetCurrentGfxDeviceRenderer();
    if (!supportsLinearRendering && renderer != kGfxRendererNull && GetActiveColorSpace() == 1)
        return Format("Your GPU (%s) or driver doesn't support linear rendering", rendererName.c_str());
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        switch (gles.featureLevel)
        {
            case 3:
            case 4:
                return RequireVersion(*this, 31, "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i");
            case 1:
                return RequireVersion(*this, 20, "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i");
            case 2:
                if (gles.glMajorVersion == 0 && gles.glMinorVersion == 0)
                    return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", rendererName.c_str());
                return RequireVersion(*this, 30, "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i");
            default:
                return core::string();
        }
    }
    if (renderer == kGfxRendererOpenGLCore)
        return RequireVersion(*this, 32, "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i");
    return core::string();
}

void GraphicsCaps::InitDeferredSupport()
{
    const uint64_t memoryMB = GetPhysicalMemoryMBOrZero();
    if ((shaderCaps & kShaderCapsDeferred) != 0 && IsFormatSupported(kFormatDepthAuto, kUsageRender, 0))
    {
        supportsDeferredLighting = memoryMB == 0 || memoryMB > 449;
        supportsDeferredShading = supportsDeferredLighting && supportedRenderTargetCount > 3;
    }
    else
    {
        supportsDeferredLighting = false;
        supportsDeferredShading = false;
    }
    if (GetCurrentGfxDeviceRenderer() == kGfxRendererMetal)
        supportsDeferredShading = supportsDeferredShading && metal.isFamily2;
}

void GraphicsCaps::ReleaseStrings()
{
    Release(rendererName);
    Release(vendorName);
    Release(apiVersion);
    Release(fullVersion);
    Release(driverVersion);
}

int32_t GraphicsCaps::GetGraphicsShaderLevel() const
{
    auto level = InstalledTableOrEmpty(gGfxDeviceQueries).shaderModelForRequirements;
    return level != nullptr ? level(shaderCaps) : 0;
}

bool GraphicsCaps::HasRenderTextureNative(int32_t renderTextureFormat) const
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRTFormatCount)
        return false;
    return IsFormatSupported(GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(renderTextureFormat), false), kUsageRender, 0);
}

bool GraphicsCaps::SupportsTextureFormatNative(int32_t textureFormat) const
{
    if (textureFormat < 0 || textureFormat >= kTextureFormatCount)
        return false;
    const GraphicsFormat format = GetGraphicsFormat(TextureFormat(textureFormat), false);
    // An unused code has no graphics format; row None may carry every usage on some devices.
    if (format == kFormatNone)
        return false;
    // Compressed and floating-point formats have no substitute a script would accept.
    const bool exact = IsCompressedFormat(format) || (GetGraphicsFormatDesc(format).flags & kGF_F) != 0;
    return IsFormatSupported(format, kUsageSample, exact ? 0 : 1);
}

bool GraphicsCaps::IsFormatSupportedForScripts(int32_t format, int32_t usage) const
{
    if (format == kFormatNone || !InTable(uint32_t(format), uint32_t(usage)))
        return false;
    const GraphicsFormat f = GraphicsFormat(format);
    const bool direct = IsFormatSupported(f, FormatUsage(usage), 0);
    switch (usage)
    {
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            return direct && IsFormatSupported(f, kUsageRender, 0) && GetRenderTextureFormatFromGraphicsFormat(f) != kRTFormatNone;
        case 0:
        case 1:
            return direct && IsFormatSupported(f, kUsageSample, 0) && GetTextureFormat(f) != kTexFormatNone;
        default:
            return direct;
    }
}
