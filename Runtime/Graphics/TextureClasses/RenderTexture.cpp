#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include <cmath>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

Slot<IRenderTextureCameras> gRenderTextureCameras("RenderTextureCameras");

VX_IMPLEMENT_OBJECT(RenderTexture, RenderTexture, kTypeFlagsNone, info.initCallback = &InitializeRenderTargetServices;
                    info.cleanupCallback = &CleanupRenderTargetServices;);

RenderTexture::ListNode RenderTexture::s_List;

namespace
{
constexpr int32_t kFormatBytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4, 2};
constexpr int32_t kDepthBytes[3] = {0, 2, 4};

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
bool IsVolumeOrArray(int32_t dimension) { return dimension == 3 || dimension == 5 || dimension == 6; }

bool IsProjectLinear()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

bool NativeDepthFor(int32_t colorFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMaps) || (colorFormat == kRTFormatDepth && caps.hasDepthTextures);
}

bool SurfaceIsMemoryless(const RenderSurfaceBase* s) { return s != nullptr && (s->flags & kSurfaceCreateMemoryless) != 0; }
} // namespace

int32_t GetRenderTextureFormatBytes(int32_t colorFormat) { return colorFormat >= 0 && colorFormat < kRTFormatCount ? kFormatBytes[colorFormat] : 0; }
int32_t GetDepthFormatBytes(int32_t depthFormat) { return depthFormat >= 0 && depthFormat < 3 ? kDepthBytes[depthFormat] : 0; }

// ---- construction ----

RenderTexture::RenderTexture(MemLabelId label, CreationMode mode) : Texture(label, mode)
{
    m_SecondaryTexID = CreateTextureID();
    m_Node.owner = this;
}

RenderTexture::~RenderTexture()
{
    LeaveList();
    FreeTextureID(m_SecondaryTexID);
}

void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    if (IRenderTextureCameras* cameras = gRenderTextureCameras.Get())
        cameras->ReleaseTargetTexture(*this);
    LeaveList();
    UnregisterTexture(m_SecondaryTexID);
    Texture::CleanupBeforeDestroy();
}

void RenderTexture::JoinList()
{
    LeaveList();
    m_Node.next = &s_List;
    m_Node.prev = s_List.prev;
    s_List.prev->next = &m_Node;
    s_List.prev = &m_Node;
}

void RenderTexture::LeaveList()
{
    m_Node.prev->next = m_Node.next;
    m_Node.next->prev = m_Node.prev;
    m_Node.next = m_Node.prev = &m_Node;
}

void RenderTexture::SanitizeDescriptor(RenderTextureDescriptor& d)
{
    d.width = d.width < 1 ? 1 : d.width;
    d.height = d.height < 1 ? 1 : d.height;
    d.volumeDepth = d.volumeDepth < 1 ? 1 : d.volumeDepth;
    d.antiAliasing = d.antiAliasing < 1 ? 1 : (d.antiAliasing > 32 ? 32 : d.antiAliasing);
    if (IsDepthRenderTextureFormat(RenderTextureFormat(d.colorFormat)))
        d.flags &= ~uint32_t(kRTFlagMipMap);
    if (d.dimension == 4)
        d.height = d.width;
}

void RenderTexture::InitAfterLoad(int32_t mode)
{
    Texture::InitAfterLoad(mode);
    SanitizeDescriptor(m_Desc);
    UpdateResolvedColorFormat();
    JoinList();
    UpdateTexelSizeAndMips((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::UpdateResolvedColorFormat()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (m_Desc.colorFormat == kRTFormatDefault && device != nullptr)
        m_ResolvedColorFormat = device->GetDefaultRenderTextureFormat();
    else if (m_Desc.colorFormat == kRTFormatDefaultHDR && device != nullptr)
        m_ResolvedColorFormat = device->GetDefaultHDRRenderTextureFormat();
    else
        m_ResolvedColorFormat = m_Desc.colorFormat;
}

void RenderTexture::UpdateTexelSizeAndMips(bool withMips)
{
    m_MipCount = 1;
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    m_TexelSize = Vector2f(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
    if (withMips)
        m_MipCount = CalculateMipMapCount3D(m_Desc.width, m_Desc.height, 1);
}

// ---- queries ----

bool RenderTexture::IsDepthTexture() const { return IsDepthRenderTextureFormat(RenderTextureFormat(m_Desc.colorFormat)); }

bool RenderTexture::IsSampledSurfaceMemoryless() const
{
    return (m_Desc.memoryless & (IsDepthTexture() ? kRTMemorylessDepth : kRTMemorylessColor)) != 0;
}

int32_t RenderTexture::GetImageCount() const
{
    if (IsVolumeOrArray(m_Desc.dimension))
        return m_Desc.volumeDepth;
    return m_Desc.dimension == 4 ? 6 : 1;
}

bool RenderTexture::IsDynamicallyScaled() const { return (m_Desc.flags & kRTFlagDynamicallyScaled) != 0 && GetGraphicsCaps().supportsDynamicResolution; }

int32_t RenderTexture::GetScaledWidth() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.width;
    return int32_t(std::ceil(float(m_Desc.width) * GetScaledSurfaceRegistry().GetWidthScale()));
}

int32_t RenderTexture::GetScaledHeight() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.height;
    return int32_t(std::ceil(float(m_Desc.height) * GetScaledSurfaceRegistry().GetHeightScale()));
}

bool RenderTexture::GetActiveColorSpaceSRGB() const
{
    if ((m_Desc.flags & kRTFlagSRGB) == 0 || !IsProjectLinear())
        return false;
    GfxDevice* device = GetUncheckedGfxDevice();
    return device == nullptr || m_ResolvedColorFormat != device->GetDefaultHDRRenderTextureFormat();
}

bool RenderTexture::IsNativeDepth() const { return NativeDepthFor(m_Desc.colorFormat); }

size_t RenderTexture::GetMemoryUsage() const
{
    if (!IsCreated())
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int64_t pixels = int64_t(m_Desc.width) * int64_t(m_Desc.height);
    const int64_t bpp = GetRenderTextureFormatBytes(m_Desc.colorFormat);
    int64_t colour = 0;
    if (m_ColorSurface != nullptr && !(SurfaceIsMemoryless(m_ColorSurface) && caps.hasMemorylessRenderTextures))
        colour = pixels * bpp;
    if (IsVolumeOrArray(m_Desc.dimension))
        colour *= m_Desc.volumeDepth;
    else if (m_Desc.dimension == 4)
        colour *= 6;
    if ((m_Desc.flags & kRTFlagMipMap) != 0)
        colour += colour / 3;
    int64_t total = colour;
    if (m_DepthSurface != nullptr && !(SurfaceIsMemoryless(m_DepthSurface) && caps.hasMemorylessRenderTextures))
        total += pixels * GetDepthFormatBytes(m_Desc.depthFormat);
    total *= m_Desc.antiAliasing;
    if (m_ResolveSurface != nullptr)
        total += pixels * bpp;
    return size_t(total);
}

// ---- validation and creation ----

bool RenderTexture::ValidateDescriptor(RenderTextureDescriptor& d, int32_t instanceID)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (d.width < 1 || d.height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", instanceID);
        return false;
    }
    if (d.dimension == 4 && (!IsPow2(d.width) || !IsPow2(d.height) || d.width != d.height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height", instanceID);
        return false;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    auto sizeSupported = [&] {
        return device != nullptr ? device->IsRenderTargetSizeSupported(d.width, d.height, d.colorFormat, d.antiAliasing)
                                 : d.width <= caps.maxRenderTextureSize && d.height <= caps.maxRenderTextureSize;
    };
    if (!sizeSupported())
    {
        if (!IsPow2(d.width) || !IsPow2(d.height))
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", instanceID);
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            ErrorStringObject(Format("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize).c_str(), instanceID);
            return false;
        }
        while (!sizeSupported())
        {
            const int32_t w = d.width / 2 > 4 ? d.width / 2 : 4, h = d.height / 2 > 4 ? d.height / 2 : 4;
            // A device that refuses even 4 x 4 would keep this loop going for ever.
            if (w == d.width && h == d.height)
            {
                ErrorStringObject("RenderTexture.Create failed: requested size is too large.", instanceID);
                return false;
            }
            d.width = w;
            d.height = h;
        }
    }
    const GraphicsFormat linear = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(d.colorFormat), false);
    if (!caps.IsFormatSupported(linear, kUsageRender, 0))
    {
        ErrorStringObject(Format("RenderTexture.Create failed: format unsupported - %s (%d).", GetFormatString(linear).c_str(), d.colorFormat).c_str(),
                          instanceID);
        return false;
    }
    if ((d.flags & kRTFlagRandomWrite) != 0 && !caps.IsFormatSupported(linear, kUsageLoadStore, 0))
    {
        ErrorStringObject(
            Format("RenderTexture.Create failed: format unsupported for random writes - %s (%d).", GetFormatString(linear).c_str(), d.colorFormat).c_str(),
            instanceID);
        return false;
    }
    if ((!IsPow2(d.width) || !IsPow2(d.height)) && caps.renderTextureSupport == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", instanceID);
        return false;
    }
    const bool depthColor = d.colorFormat == kRTFormatDepth || d.colorFormat == kRTFormatShadowMap;
    if (d.dimension == 4 && (!caps.hasRenderToCubemap || (depthColor && !caps.hasRenderToDepthCubemap)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", instanceID);
        return false;
    }
    if (d.dimension == 6 && (caps.textureArraySupport & 2) == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: CubeArray textures are not supported.", instanceID);
        return false;
    }
    if (d.dimension == 5 && (caps.textureArraySupport & 1) == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: 2DArray textures are not supported.", instanceID);
        return false;
    }
    if (d.dimension == 3 && (!caps.has3DTextures || ((d.flags & kRTFlagRandomWrite) == 0 && !caps.hasRenderTo3D)))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", instanceID);
        return false;
    }
    if ((d.flags & kRTFlagRandomWrite) != 0 && (d.memoryless & kRTMemorylessColor) != 0)
    {
        WarningStringObject("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding "
                            "RenderTextureMemoryles.Color.",
                            instanceID);
        d.memoryless &= ~uint32_t(kRTMemorylessColor);
    }
    const bool nativeDepth = NativeDepthFor(d.colorFormat);
    if (d.dimension == 3)
    {
        if (d.depthFormat != 0 || nativeDepth)
        {
            ErrorStringObject("RenderTexture.Create failed: 3D textures with depth are not supported.", instanceID);
            return false;
        }
    }
    else if (nativeDepth && d.depthFormat == 0)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.",
                            instanceID);
        d.depthFormat = 1;
    }
    if (d.colorFormat == kRTFormatShadowMap)
        d.shadowSamplingMode = 0;
    return true;
}

bool RenderTexture::Create(bool skipValidation)
{
    if (IsCreated())
        return true;
    if (!skipValidation && !ValidateDescriptor(m_Desc, GetInstanceID()))
        return false;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const RenderTextureDescriptor& d = m_Desc;
    const bool nativeDepth = IsNativeDepth();
    const bool npot = !IsPow2(d.width) || !IsPow2(d.height);
    bool hasMips = (d.flags & kRTFlagMipMap) != 0 && caps.hasRenderTextureMipMaps && (!npot || caps.renderTextureSupport == 2);

    const bool srgb = GetActiveColorSpaceSRGB();
    int32_t samples = d.antiAliasing < 1 ? 1 : (d.antiAliasing > 32 ? 32 : d.antiAliasing);
    if (d.depthFormat != 0)
    {
        if (!caps.hasMultiSampleRenderTargets || (d.dimension != 2 && !(d.dimension == 5 && caps.hasMultiviewMultiSample)))
            samples = 1;
        else
        {
            const GraphicsFormat depthFormat = GraphicsFormat(GetSupportedDepthFormat(d.depthFormat));
            GraphicsFormat colorFormat = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(m_ResolvedColorFormat), srgb);
            if (colorFormat == kFormatNone)
                colorFormat = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(m_ResolvedColorFormat), false);
            while (samples > 1)
            {
                const FormatUsage usage = GetSampleCountUsageEntry(GetSampleCountIndex(samples)).usage;
                if (caps.IsFormatSupported(depthFormat, usage, 0) && caps.IsFormatSupported(colorFormat, usage, 0))
                    break;
                samples /= 2;
            }
            samples = samples < 1 ? 1 : samples;
        }
    }
    const bool multisampled = samples > 1;
    bool autoResolve = false;
    if (multisampled)
    {
        hasMips = false;
        autoResolve = caps.hasMultiSampleAutoResolve || (d.flags & kRTFlagBindMS) != 0;
    }

    TextureID colorTex, resolveTex, depthTex;
    m_DepthHasTexture = false;
    if (nativeDepth)
    {
        if (!(multisampled && (d.flags & (kRTFlagBindMS | kRTFlagDepthKeepsTextureMS)) == 0))
            depthTex = m_TexID;
    }
    else
    {
        if (autoResolve || !multisampled)
            colorTex = m_TexID;
        else
            resolveTex = m_TexID;
        bool depthSampled = false;
        if (d.depthFormat != 0 && caps.hasDepthTextures)
            depthSampled = (d.dimension == 2 && !multisampled) || (d.dimension == 5 && (!multisampled || (autoResolve && d.usageMode != 0)));
        if (depthSampled || (d.flags & kRTFlagDepthAsTexture) != 0)
        {
            depthTex = m_SecondaryTexID;
            m_DepthHasTexture = true;
        }
    }

    const bool dynamicScale = (d.flags & kRTFlagDynamicallyScaled) != 0 && caps.supportsDynamicResolution;
    uint32_t colorFlags = 0;
    colorFlags |= hasMips ? uint32_t(kSurfaceCreateMipmap) : 0u;
    colorFlags |= (d.flags & kRTFlagAutoGenerateMips) != 0 ? 0x80u : 0;
    colorFlags |= srgb ? 0x4u : 0;
    colorFlags |= (d.flags & kRTFlagRandomWrite) != 0 ? 0x10u : 0;
    colorFlags |= (d.flags & kRTFlagAllowVerticalFlip) == 0 ? uint32_t(kSurfaceFlipped) : 0u;
    if (((d.memoryless & kRTMemorylessColor) != 0 && d.antiAliasing == 1) || ((d.memoryless & kRTMemorylessMSAA) != 0 && d.antiAliasing >= 2))
        colorFlags |= kSurfaceCreateMemoryless;
    colorFlags |= dynamicScale ? uint32_t(kSurfaceCreateDynamicScale) : 0u;
    colorFlags |= nativeDepth ? uint32_t(kSurfaceCreateNeverUsed) : 0u;
    colorFlags |= d.usageMode != 0 ? 0x200u : 0;
    colorFlags |= (d.flags & kRTFlagBindMS) != 0 ? 0x4000u : 0;

    m_ColorSurface =
        device->CreateRenderColorSurface(colorTex, d.width, d.height, samples, d.volumeDepth, uint32_t(d.dimension), m_ResolvedColorFormat, colorFlags);
    if (multisampled && !autoResolve && (d.flags & (kRTFlagBindMS | kRTFlagNoResolve)) == 0)
        m_ResolveSurface =
            device->CreateRenderColorSurface(resolveTex, d.width, d.height, 1, d.volumeDepth, uint32_t(d.dimension), m_ResolvedColorFormat, colorFlags);

    uint32_t depthFlags = 0;
    depthFlags |= d.colorFormat == kRTFormatShadowMap ? 0x8u : 0;
    depthFlags |= (d.flags & kRTFlagDepthSurfaceFlag) != 0 ? 0x20u : 0;
    depthFlags |= (d.flags & kRTFlagAllowVerticalFlip) == 0 ? uint32_t(kSurfaceFlipped) : 0u;
    depthFlags |= (d.memoryless & kRTMemorylessDepth) != 0 ? uint32_t(kSurfaceCreateMemoryless) : 0u;
    depthFlags |= dynamicScale ? uint32_t(kSurfaceCreateDynamicScale) : 0u;
    if (d.depthFormat == 0)
        depthFlags |= kSurfaceCreateNoDepthScale | (depthTex.m_ID == 0 ? uint32_t(kSurfaceCreateNeverUsed) : 0u);
    depthFlags |= d.usageMode != 0 ? 0x200u : 0;
    m_DepthBoundMultisampled = (d.flags & kRTFlagBindMS) != 0 || (multisampled && (d.flags & kRTFlagDepthAsTexture) != 0);
    depthFlags |= m_DepthBoundMultisampled ? 0x4000u : 0;
    // The device layer takes the depth surface's graphics format, chosen from the depth bits.
    const int32_t depthGraphicsFormat = d.depthFormat != 0 ? GetSupportedDepthFormat(d.depthFormat) : int32_t(kFormatNone);
    m_DepthSurface =
        device->CreateRenderDepthSurface(depthTex, d.width, d.height, samples, d.volumeDepth, uint32_t(d.dimension), depthGraphicsFormat, depthFlags);

    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        ReleaseSurfaces();
        return false;
    }
    m_AccountedMemory = int64_t(GetMemoryUsage());
    device->AddRenderTextureMemory(m_AccountedMemory);
    RegisterTexture(m_TexID, this);
    if (m_DepthHasTexture)
        RegisterTexture(m_SecondaryTexID, this);
    device->SetRenderSurfaceName(m_ColorSurface, GetName());
    device->SetRenderSurfaceName(m_DepthSurface, GetName());
    if (RenderSurfaceOwners* owners = GetRenderSurfaceOwners())
    {
        owners->Register(m_ColorSurface, this);
        owners->Register(m_DepthSurface, this);
    }
    SetStoredColorSpaceNoApply(srgb ? 1 : 0);
    UpdateTexelSizeAndMips(hasMips);
    ApplySettings();
    return true;
}

void RenderTexture::ReleaseSurfaces()
{
    if (!IsCreated() && m_ResolveSurface == nullptr)
        return;
    if (RenderSurfaceOwners* owners = GetRenderSurfaceOwners())
    {
        owners->Unregister(m_ColorSurface);
        owners->Unregister(m_DepthSurface);
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr)
        device->AddRenderTextureMemory(-m_AccountedMemory);
    m_AccountedMemory = 0;
    IRenderTextureCameras* cameras = gRenderTextureCameras.Get();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        if (cameras != nullptr)
            cameras->ReleaseTargetBuffers(*surface, *this);
        if (device != nullptr)
            device->DestroyRenderSurface(surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    if (GfxDevice* device = IsCreated() ? GetUncheckedGfxDevice() : nullptr)
    {
        const char* message = nullptr;
        RenderSurfaceBase* colors[8] = {};
        RenderSurfaceBase* depth = nullptr;
        const int32_t count = device->GetActiveRenderSurfaces(colors, &depth);
        if (GetActiveRenderTexture(0) == this)
            message = "Releasing render texture that is set to be RenderTexture.active!";
        else
        {
            for (int32_t i = 0; i < count && i < 8 && message == nullptr; ++i)
                if (colors[i] != nullptr && (colors[i] == m_ColorSurface || colors[i] == m_ResolveSurface || colors[i] == m_DepthSurface))
                    message = "Releasing render texture that has a target bound as an active color surface!";
            if (message == nullptr && depth != nullptr && depth == m_DepthSurface)
                message = "Releasing render texture that has a target bound as an active depth surface!";
        }
        if (message != nullptr)
        {
            WarningStringObject(message, GetInstanceID());
            SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
        }
    }
    ReleaseSurfaces();
}

void RenderTexture::ReleaseAll()
{
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    ForEach([](RenderTexture& t) { t.Release(); });
}

void RenderTexture::ApplySettings()
{
    if (!IsCreated())
        return;
    GLTextureSettings settings = m_TextureSettings;
    const GraphicsFormat format = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(m_ResolvedColorFormat), false);
    if (!GetGraphicsCaps().IsFormatSupported(format, kUsageLinear, 0))
        settings.m_FilterMode = kTexFilterNearest;
    if (IsDepthTexture() || m_DepthHasTexture)
    {
        settings.m_Aniso = 0;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    }
    if ((m_Desc.flags & kRTFlagNoAniso) != 0)
        settings.m_Aniso = 0;
    const bool npot = !IsPow2(m_Desc.width) || !IsPow2(m_Desc.height);
    const int32_t colorSpace = IsProjectLinear() ? m_ColorSpace : 0;
    ApplyTextureSettings(settings, m_TexID, m_Desc.dimension, m_MipCount > 1, colorSpace, m_Desc.shadowSamplingMode, npot);
    if (m_DepthHasTexture)
        ApplyTextureSettings(settings, m_SecondaryTexID, m_Desc.dimension, m_MipCount > 1, colorSpace, m_Desc.shadowSamplingMode, npot);
}

// ---- setters ----

bool RenderTexture::RefuseWhenCreated(const char* what) const
{
    if (!IsCreated())
        return false;
    ErrorStringObject(Format("Setting %s of already created render texture is not supported!", what).c_str(), GetInstanceID());
    return true;
}

void RenderTexture::SetWidth(int32_t width)
{
    if (width == m_Desc.width || RefuseWhenCreated("width"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMips((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetHeight(int32_t height)
{
    if (height == m_Desc.height || RefuseWhenCreated("height"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMips((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (samples < 1)
    {
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (samples == m_Desc.antiAliasing || RefuseWhenCreated("anti-aliasing"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (depth == m_Desc.volumeDepth || RefuseWhenCreated("volume depth"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetColorFormat(int32_t format)
{
    // Negative values index the format tables as badly as large ones.
    if (format < 0 || format >= kRTFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (format == m_Desc.colorFormat || RefuseWhenCreated("color format"))
        return;
    m_Desc.colorFormat = format;
    UpdateResolvedColorFormat();
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (format < 0 || format >= 3)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (format == m_Desc.depthFormat || RefuseWhenCreated("depth format"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetDimension(int32_t dimension)
{
    if (dimension < 2 || dimension > 6)
    {
        ErrorStringObject(
            Format("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension).c_str(),
            GetInstanceID());
        return;
    }
    if (dimension == m_Desc.dimension || RefuseWhenCreated("dimension"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    if (mode == m_Desc.shadowSamplingMode || m_Desc.colorFormat != kRTFormatShadowMap)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetMipMap(bool on)
{
    on = on && GetGraphicsCaps().hasRenderTextureMipMaps;
    if (on == ((m_Desc.flags & kRTFlagMipMap) != 0) || RefuseWhenCreated("mipmap mode"))
        return;
    SetFlagBits(kRTFlagMipMap, on);
    UpdateTexelSizeAndMips(on);
}

void RenderTexture::SetAutoGenerateMips(bool on)
{
    if (on == ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0) || RefuseWhenCreated("mipmap generation"))
        return;
    SetFlagBits(kRTFlagAutoGenerateMips, on);
}

void RenderTexture::SetSRGB(bool on)
{
    if (on == ((m_Desc.flags & kRTFlagSRGB) != 0) || RefuseWhenCreated("sRGB mode"))
        return;
    SetFlagBits(kRTFlagSRGB, on);
}

void RenderTexture::SetUseDynamicScale(bool on)
{
    if (on == ((m_Desc.flags & kRTFlagDynamicallyScaled) != 0) || RefuseWhenCreated("dynamic scaling"))
        return;
    SetFlagBits(kRTFlagDynamicallyScaled, on);
}

void RenderTexture::SetBindTextureMS(bool on)
{
    if (on && m_Desc.dimension != 2 && m_Desc.dimension != 5)
    {
        ErrorStringObject("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    if (on == ((m_Desc.flags & kRTFlagBindMS) != 0) || RefuseWhenCreated("bind as Texture2DMS"))
        return;
    SetFlagBits(kRTFlagBindMS, on);
}

void RenderTexture::SetDescriptor(const RenderTextureDescriptor& desc)
{
    if (desc == m_Desc || RefuseWhenCreated("render texture desc"))
        return;
    // Fields without a setter are copied; the others go through their setters, so a value a
    // setter refuses keeps the previous one instead of reaching the format tables.
    constexpr uint32_t kSetterBits = kRTFlagMipMap | kRTFlagSRGB | kRTFlagBindMS;
    m_Desc.volumeDepth = desc.volumeDepth;
    m_Desc.usageMode = desc.usageMode;
    m_Desc.memoryless = desc.memoryless;
    m_Desc.flags = (desc.flags & ~kSetterBits) | (m_Desc.flags & kSetterBits);
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    SetSRGB((desc.flags & kRTFlagSRGB) != 0);
    SetAntiAliasing(desc.antiAliasing);
    // The dimension goes before bind-as-multisampled, whose check reads it.
    SetDimension(desc.dimension);
    SetBindTextureMS((desc.flags & kRTFlagBindMS) != 0);
    // Without a shadow-map format the setter keeps the mode; the copy sets it.
    if (m_Desc.colorFormat == kRTFormatShadowMap)
        SetShadowSamplingMode(desc.shadowSamplingMode);
    else
        m_Desc.shadowSamplingMode = desc.shadowSamplingMode;
}

int32_t RenderTexture::GetDepthBits() const
{
    static const int32_t kBits[3] = {0, 16, 24};
    return m_Desc.depthFormat >= 0 && m_Desc.depthFormat < 3 ? kBits[m_Desc.depthFormat] : 0;
}

// ---- serialization ----

template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_Desc.depthFormat, "m_DepthFormat");
    transfer.Transfer(m_Desc.colorFormat, "m_ColorFormat");
    constexpr uint32_t kBits[5] = {kRTFlagMipMap, kRTFlagAutoGenerateMips, kRTFlagSRGB, kRTFlagDynamicallyScaled, kRTFlagBindMS};
    const char* const kNames[5] = {"m_MipMap", "m_GenerateMips", "m_SRGB", "m_UseDynamicScale", "m_BindMS"};
    for (int i = 0; i < 5; ++i)
    {
        bool on = (m_Desc.flags & kBits[i]) != 0;
        transfer.Transfer(on, kNames[i]);
        if constexpr (TransferFunction::IsReading())
            SetFlagBits(kBits[i], on);
    }
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Desc.dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
}
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
