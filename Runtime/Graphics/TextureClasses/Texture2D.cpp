#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/TextureImageDecode.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/ITextureSystem.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"


VX_IMPLEMENT_OBJECT(Texture2D, Texture2D, kTypeFlagsNone);

namespace
{
constexpr int32_t kCubeFaces = 6;
constexpr uint32_t kNotEditableMask = 0x10;

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

int32_t NextPowerOfTwo(int32_t v)
{
    int32_t p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

int32_t FullChain(int32_t width, int32_t height) { return CalculateMipMapCount3D(width, height, 1); }

// The extra pixel every allocated block carries (0 for compressed formats).
uint64_t ExtraPixelBytes(TextureFormat format)
{
    return !IsValidTextureFormat(format) || IsCompressedTextureFormat(format) ? 0 : uint64_t(GetBytesFromTextureFormat(format));
}

TextureImageData* NewImageData(MemLabelId label, int32_t width, int32_t height, TextureFormat format, int32_t imageCount, int32_t mips, bool fill)
{
    return VX_NEW(TextureImageData, label, label, width, height, format, TextureChainSize(width, height, format, mips), imageCount, mips, fill, true);
}

void SwapPixelBytes(TextureImageData& data)
{
    uint8_t* p = data.bytes.data();
    const size_t n = data.bytes.size();
    if (data.format == kTexFormatARGB4444 || data.format == kTexFormatRGB565 || data.format == kTexFormatRGBA4444)
        for (size_t i = 0; i + 2 <= n; i += 2)
            std::swap(p[i], p[i + 1]);
    else if (data.format == kTexFormatARGBFloat)
        for (size_t i = 0; i + 4 <= n; i += 4)
        {
            std::swap(p[i], p[i + 3]);
            std::swap(p[i + 1], p[i + 2]);
        }
}
} // namespace

// ---- TextureImageData ----

uint64_t TextureChainSize(int32_t width, int32_t height, TextureFormat format, int32_t mips)
{
    if (width <= 0 || height <= 0)
        return 0;
    uint64_t total = 0;
    for (int32_t m = 0; m < mips; ++m)
    {
        const int32_t w = std::max(1, width >> m), h = std::max(1, height >> m);
        total += IsCompressedTextureFormat(format) ? uint64_t(TextureFormatImageSize(w, h, format)) : uint64_t(w) * uint64_t(h) * ExtraPixelBytes(format);
    }
    return total;
}

int32_t ComputeMipsForTargetSize(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    auto ceilLog2 = [](int32_t v) {
        int32_t e = 0;
        while ((1 << e) < v && e < 30)
            ++e;
        return e;
    };
    const int32_t a = ceilLog2(sourceWidth) - ceilLog2(targetWidth), b = ceilLog2(sourceHeight) - ceilLog2(targetHeight);
    return std::max(0, std::max(a, b));
}

TextureImageData::TextureImageData(MemLabelId l, int32_t w, int32_t h, TextureFormat f, uint64_t size, int32_t images, int32_t mips, bool fill, bool allocate)
    : SharedTextureData(l), bytes(l), width(w), height(h), format(f), imageSize(size), imageCount(images), mipCount(mips)
{
    if (!allocate)
        return;
    bytes.resize_uninitialized(size_t(size * uint64_t(images) + ExtraPixelBytes(f)));
    if (fill && !bytes.empty())
        std::memset(bytes.data(), 205, bytes.size());
}

TextureImageData::TextureImageData(MemLabelId l) : SharedTextureData(l), bytes(l) {}

TextureImageData::TextureImageData(MemLabelId l, const TextureImageData& s)
    : SharedTextureData(l), bytes(l), width(s.width), height(s.height), format(s.format), imageSize(s.imageSize), imageCount(s.imageCount), mipCount(s.mipCount)
{
    bytes.assign(s.bytes.begin(), s.bytes.end());
}

void TextureImageData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemLabelId l = label;
        VX_DELETE(this, l);
    }
}

bool TextureImageData::SameShape(const TextureImageData& o) const
{
    return width == o.width && height == o.height && format == o.format && imageSize == o.imageSize && imageCount == o.imageCount && mipCount == o.mipCount;
}

bool TextureImageData::GetImageReference(ImageReference& out, int32_t image, int32_t mip)
{
    if (bytes.empty() || IsCompressedTextureFormat(format))
        return false;
    const int32_t w = std::max(1, width >> mip), h = std::max(1, height >> mip);
    out = ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, format), format, GetImage(image) + TextureChainSize(width, height, format, mip));
    return true;
}

// ---- Texture2D ----

Texture2D::Texture2D(MemLabelId label, CreationMode mode) : Texture(label, mode)
{
    m_UnscaledTexID = CreateTextureID();
}

Texture2D::~Texture2D()
{
    if (m_ImageData != nullptr)
        m_ImageData->Release();
}

void Texture2D::ReleaseCPUCopy()
{
    if (m_ImageData != nullptr)
        m_ImageData->Release();
    m_ImageData = nullptr;
}

void Texture2D::DestroyDeviceTextures()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (m_Uploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_TexID);
        m_Uploaded = 0;
    }
    else if (IsExternal() && m_TexID.m_ID != 0 && device != nullptr)
        device->UnregisterNativeTexture(m_TexID);
    if (m_HasUnscaledTexture)
    {
        if (device != nullptr)
            device->DeleteTexture(m_UnscaledTexID);
        m_HasUnscaledTexture = 0;
    }
}

void Texture2D::SetStreamingMipmaps(bool streamed)
{
    if (streamed == m_StreamingMipmaps)
        return;
    ITextureStreaming* streaming = gTextureStreaming.Get();
    const bool registered = streaming != nullptr && m_StreamingIndex != -1;
    if (registered)
        streaming->RemoveTexture(*this);
    m_StreamingMipmaps = streamed;
    if (registered)
        streaming->AddTexture(*this);
}

void Texture2D::CleanupBeforeDestroy()
{
    if (ITextureStreaming* streaming = gTextureStreaming.Get())
        streaming->RemoveTexture(*this);
    FinishUploadInFlight();
    DestroyDeviceTextures();
    UnregisterTexture(m_UnscaledTexID);
    FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Texture::CleanupBeforeDestroy();
}

void Texture2D::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings.Reset();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
    m_StreamingIndex = -1;
}

int32_t Texture2D::GetGPUSize(int32_t size, bool hasMips, TextureFormat format)
{
    const int32_t block = GetTextureFormatBlockSize(format);
    size = (size + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t level = caps.npotSupport;
    if (hasMips ? level == 2 : level > 0)
    {
        if (IsCompressedTextureFormat(format) && level <= 1 && caps.npotRestrictsCompressed)
            return NextPowerOfTwo(size);
        return size;
    }
    return NextPowerOfTwo(size);
}

Vector2f Texture2D::GetTexelSize() const
{
    if (m_HasUnscaledTexture && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return m_TexelSize;
}

bool Texture2D::IsNPOTAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.npotRestrictsCompressed && IsCompressedTextureFormat(m_Format))
        return false;
    return IsNPOTSupported(HasMipMap());
}

bool Texture2D::IsDataAvailable() const
{
    if (m_NoLongerReadable || IsExternal())
        return false;
    if (m_ImageData != nullptr || m_IsReadable)
        return true;
    return IsPersistent() && GetIPersistentManager() != nullptr && GetIPersistentManager()->IsObjectAvailable(GetInstanceID());
}

bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount, void* nativeTexture,
                            int32_t nativeDimension)
{
    if (uint32_t(width) > uint32_t(kMaxTextureSide) || uint32_t(height) > uint32_t(kMaxTextureSide))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(Format("Invalid texture format (%d) for Texture2D", int(format)).c_str(), GetInstanceID());
        return false;
    }
    if ((format >= kTexFormatRHalf && format <= kTexFormatRGB9e5Float) &&
        !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, false), kUsageSample, 0))
    {
        ErrorStringObject(Format("TextureFormat %d is not supported on this platform", int(format)).c_str(), GetInstanceID());
        return false;
    }
    const bool withMips = (flags & kTextureCreateMipmaps) != 0;
    if ((flags & kTextureCreateCrunched) != 0)
    {
        if (format == kTexFormatDXT1)
            format = kTexFormatDXT1Crunched;
        else if (format == kTexFormatDXT5)
            format = kTexFormatDXT5Crunched;
        else if (format == kTexFormatETC_RGB4)
            format = kTexFormatETC_RGB4Crunched;
        else if (format == kTexFormatETC2_RGBA8)
            format = kTexFormatETC2_RGBA8Crunched;
    }
    const int32_t gpuWidth = GetGPUSize(width, withMips, format), gpuHeight = GetGPUSize(height, withMips, format);
    const int32_t fullChain = FullChain(gpuWidth, gpuHeight);
    int32_t mips = mipCount > 0 && mipCount <= fullChain ? mipCount : 1;
    if (mipCount == -1)
        mips = withMips ? fullChain : 1;
    uint64_t imageSize = 0;
    if (IsCrunchTextureFormat(format))
        flags |= kTextureCreateCrunched;
    else if ((flags & kTextureCreateCrunched) == 0)
    {
        imageSize = TextureChainSize(width, height, format, withMips ? mips : 1);
        const uint64_t total = imageSize * uint64_t(imageCount < 1 ? 1 : imageCount);
        if (total > 0xFFFFFFFFull || total + ExtraPixelBytes(format) > 0xFFFFFFFFull)
            return false;
    }
    if (nativeTexture != nullptr)
    {
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->RegisterNativeTexture(m_TexID, nativeTexture, nativeDimension);
        flags |= kTextureCreateExternal;
    }

    ReleaseCPUCopy();
    if ((flags & kTextureCreateKeepDeviceTexture) == 0)
        DestroyDeviceTextures();
    m_CreationFlags = flags;
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_CompleteImageSize = imageSize;
    m_ImageCount = imageCount;
    m_GPUWidth = gpuWidth;
    m_GPUHeight = gpuHeight;
    m_MipCount = mips;
    if (!IsExternal())
    {
        const MemLabelId label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
        m_ImageData = VX_NEW(TextureImageData, label, label, width, height, format, imageSize, imageCount, mips, (flags & kTextureCreateNoFill) == 0, true);
    }
    m_TexelSize = Vector2f(1.0f / float(std::max(1, gpuWidth)), 1.0f / float(std::max(1, gpuHeight)));
    m_PowerOfTwo = IsPow2(width) && IsPow2(height) ? 1 : 0;
    return true;
}

// ---- uploads ----

void Texture2D::UploadImageChain(TextureImageData& image, TextureID id, uint32_t uploadFlags, bool downscaled)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    int32_t mips = image.mipCount;
    if (device != nullptr && (device->GetRenderer() == 8 || device->GetRenderer() == 11 || device->GetRenderer() == 17) && !GetGraphicsCaps().hasMipMaxLevel)
        // Without a maximum level the chain must be complete; never more than the image holds.
        mips = HasMipMap() ? std::min(FullChain(image.width, image.height), image.mipCount) : 1;
    TextureUploadRequest request;
    request.textureID = id;
    request.data = image.bytes.data();
    request.dataSize = image.imageSize;
    request.width = image.width;
    request.height = image.height;
    request.mipCount = mips;
    request.format = image.format;
    request.forcedFallbackFormat = m_ForcedFallbackFormat;
    request.uploadFlags = uploadFlags;
    request.usage = m_LightmapFormat;
    request.colorSpace = GetActiveTextureColorSpace();
    request.mipsToSkip = mips > 1 ? GetMasterTextureLimit() : 0;
    request.device = device;
    request.downscaled = downscaled;
    request.downscaleFallback = m_DownscaleFallback;
    image.AddRef(); // the device's reference while it reads
    UploadTexture2DData(request);
    RegisterTexture(id, this);
    ApplyTextureSettings(m_TextureSettings, id, GetDimension(), image.mipCount > 1, GetActiveTextureColorSpace(), GetShadowSamplingMode(),
                         !IsPow2(image.width) || !IsPow2(image.height));
    if (device != nullptr)
        device->ReleaseSharedTextureData(&image);
    else
        image.Release();
}

bool Texture2D::HasPixelsToUpload() const
{
    if (m_ImageData->HasBytes())
        return true;
    ErrorStringObject("No texture data available to upload", GetInstanceID());
    return false;
}

void Texture2D::UploadTexture()
{
    if (m_ImageData == nullptr)
    {
        if (IsExternal())
            WarningStringObject("You are trying to upload data for texture created with external texture pointer", GetInstanceID());
        else
            ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    if (!HasPixelsToUpload())
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;

    TextureImageData& data = *m_ImageData;
    const int32_t block = GetTextureFormatBlockSize(m_Format);
    TextureImageData* main = &data;
    TextureImageData* unscaled = &data;
    main->AddRef();
    unscaled->AddRef();
    if (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || IsNPOTAllowed()))
    {
        m_GPUWidth = m_Width;
        m_GPUHeight = m_Height;
        m_TexelSize = Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    }
    else
    {
        // The unscaled copy: every level at the top-left corner of a larger one.
        TextureImageData* padded = NewImageData(data.label, m_GPUWidth, m_GPUHeight, m_Format, data.imageCount, data.mipCount, false);
        std::memset(padded->bytes.data(), 0, padded->bytes.size());
        for (int32_t i = 0; i < data.imageCount && data.HasBytes(); ++i)
            for (int32_t m = 0; m < data.mipCount; ++m)
            {
                const int32_t sw = std::max(1, m_Width >> m), sh = std::max(1, m_Height >> m);
                const int32_t dw = std::max(1, m_GPUWidth >> m), dh = std::max(1, m_GPUHeight >> m);
                const uint8_t* src = data.GetImage(i) + TextureChainSize(m_Width, m_Height, m_Format, m);
                uint8_t* dst = padded->GetImage(i) + TextureChainSize(m_GPUWidth, m_GPUHeight, m_Format, m);
                if (IsCompressedTextureFormat(m_Format))
                    CopyCompressedImageBlocks(m_Format, src, sw, sh, dst, dw, dh, true);
                else
                {
                    const int32_t srcRow = GetRowBytesFromWidthAndFormat(sw, m_Format), dstRow = GetRowBytesFromWidthAndFormat(dw, m_Format);
                    for (int32_t y = 0; y < sh && y < dh; ++y)
                        std::memcpy(dst + size_t(y) * dstRow, src + size_t(y) * srcRow, size_t(std::min(srcRow, dstRow)));
                }
            }
        unscaled->Release();
        unscaled = padded;
        main->Release();
        if (m_LightmapFormat == 6)
        {
            main = padded;
            main->AddRef();
            unscaled = &data;
            unscaled->AddRef();
            padded->Release();
        }
        else
        {
            // The scaled copy: uncompressed, every level resampled to the device size.
            const TextureFormat scaledFormat = IsCompressedTextureFormat(m_Format) ? kTexFormatRGBA32 : m_Format;
            main = NewImageData(data.label, m_GPUWidth, m_GPUHeight, scaledFormat, data.imageCount, data.mipCount, false);
            for (int32_t i = 0; i < data.imageCount && data.HasBytes(); ++i)
                for (int32_t m = 0; m < data.mipCount; ++m)
                {
                    ImageReference target;
                    main->GetImageReference(target, i, m);
                    const int32_t sw = std::max(1, m_Width >> m), sh = std::max(1, m_Height >> m);
                    if (IsCompressedTextureFormat(m_Format))
                    {
                        const int32_t pw = (sw + 3) & ~3, ph = (sh + 3) & ~3;
                        Image decoded(pw, ph, kTexFormatRGBA32);
                        DecompressTextureData(m_Format, kTexFormatRGBA32, sw, sh, 0, data.GetImage(i) + TextureChainSize(m_Width, m_Height, m_Format, m),
                                              pw, ph, decoded.GetImageData());
                        target.BlitImage(decoded.ClipImage(0, 0, sw, sh), 1);
                    }
                    else
                    {
                        ImageReference source;
                        data.GetImageReference(source, i, m);
                        target.BlitImage(source, 1);
                    }
                }
        }
    }
    if (m_LightmapFormat == 6)
    {
        m_GPUWidth = main->width;
        m_GPUHeight = main->height;
        m_TexelSize = Vector2f(1.0f / float(main->width), 1.0f / float(main->height));
    }

    uint32_t flags = kUploadTextureDefault;
    if (m_IsReadable)
        flags |= kUploadTextureReadable;
    if (IsCrunchTextureFormat(m_Format) || (m_CreationFlags & kTextureCreateCrunched) != 0)
        flags |= kUploadTextureCrunched;
    if ((m_CreationFlags & kTextureCreateDeviceFlag) != 0)
        flags |= kUploadTextureDeviceFlag;
    const bool downscaled = m_LightmapFormat == 6 && (data.width < main->width || data.height < main->height);
    UploadImageChain(*main, m_TexID, flags, downscaled);
    m_Uploaded = 1;

    if (m_LightmapFormat == 6 || (data.width == m_GPUWidth && data.height == m_GPUHeight))
        unscaled->Release();
    else
    {
        UploadImageChain(*unscaled, m_UnscaledTexID, kUploadTextureDefault, false);
        unscaled->Release();
        m_HasUnscaledTexture = 1;
    }
    main->Release();

    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseCPUCopy();
}

void Texture2D::ApplySettings()
{
    const TextureFormat format = m_ImageData != nullptr ? m_ImageData->format : (m_Format == TextureFormat(-1) ? kTexFormatARGB32 : m_Format);
    if (!IsTextureFormatFilterable(format, kUsageSample))
        m_TextureSettings.m_FilterMode = kTexFilterNearest;
    ApplyTextureSettings(m_TextureSettings, m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(), !m_PowerOfTwo);
    if (m_HasUnscaledTexture)
        ApplyTextureSettings(m_TextureSettings, m_UnscaledTexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(),
                             !m_PowerOfTwo);
}

bool Texture2D::UploadRawImage(const RawTextureImage& image, uint32_t uploadFlags)
{
    if (m_ImageData != nullptr || image.width != m_Width || image.height != m_Height || image.format != m_Format)
        return false;
    GfxDevice* device = GetUncheckedGfxDevice();
    const uint64_t size = uint64_t(image.rowBytes) * uint64_t(image.height);
    if (!GetGraphicsCaps().disallowsPartialTextureUpdates && m_Uploaded && device != nullptr)
    {
        GfxTextureUpload upload;
        upload.data = image.pixels;
        upload.size = size;
        upload.width = image.width;
        upload.height = image.height;
        upload.format = GetGraphicsFormat(image.format, GetActiveTextureColorSpace() == 1);
        upload.uploadFlags = uploadFlags;
        device->UploadTextureSubData2D(m_TexID, upload, RectInt{0, 0, image.width, image.height});
        return true;
    }
    if (!m_Uploaded)
        RegisterTexture(m_TexID, this);
    TextureUploadRequest request;
    request.textureID = m_TexID;
    request.data = image.pixels;
    request.dataSize = size;
    request.width = image.width;
    request.height = image.height;
    request.format = image.format;
    request.forcedFallbackFormat = m_ForcedFallbackFormat;
    request.uploadFlags = uploadFlags;
    request.usage = m_LightmapFormat;
    request.colorSpace = GetActiveTextureColorSpace();
    request.device = device;
    UploadTexture2DData(request);
    ApplySettings();
    m_Uploaded = 1;
    return true;
}

void Texture2D::UnloadFromGfxDevice(bool force)
{
    if (m_NoLongerReadable && !force)
        return;
    DestroyDeviceTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_NoLongerReadable)
        return;
    if (m_ImageData == nullptr && !m_IsReadable)
    {
        if (IsPersistent())
            GetPersistentManager().ReloadFromDisk(*this);
        return;
    }
    UploadTexture();
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    if (IsCompressedTextureFormat(m_Format) || !updateMipmaps)
        ApplyWithoutMipmaps();
    else
        ApplyWithMipmaps();
}

void Texture2D::ApplyWithMipmaps()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::ApplyWithoutMipmaps() { UploadTexture(); }

void Texture2D::RebuildMipMap()
{
    if ((m_CreationFlags & kTextureCreateMipmaps) == 0 && !HasMipMap())
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_ImageData == nullptr || !m_ImageData->HasBytes())
        return;
    UnshareTextureData();
    for (int32_t i = 0; i < m_ImageData->imageCount; ++i)
        CreateMipMaps(m_ImageData->GetImage(i), m_Width, m_Height, 1, m_Format);
}

// ---- sharing ----

void Texture2D::UnshareTextureData()
{
    if (m_ImageData == nullptr || !m_ImageData->IsShared())
        return;
    TextureImageData* copy = VX_NEW(TextureImageData, m_ImageData->label, m_ImageData->label, *m_ImageData);
    m_ImageData->Release();
    m_ImageData = copy;
}

void Texture2D::KeepOnlyPixelShape()
{
    if (m_ImageData == nullptr)
        return;
    const TextureImageData& d = *m_ImageData;
    TextureImageData* shape = VX_NEW(TextureImageData, d.label, d.label, d.width, d.height, d.format, d.imageSize, d.imageCount, d.mipCount, false, false);
    ReleaseCPUCopy();
    m_ImageData = shape;
}

void Texture2D::SetStoredPixels(const uint8_t* bytes, size_t size)
{
    if (m_ImageData == nullptr)
        return;
    UnshareTextureData();
    if (IsCrunchTextureFormat(m_Format))
    {
        m_ImageData->imageSize = size;
        m_CompleteImageSize = size;
        m_ImageData->bytes.assign(bytes, bytes + size);
        return;
    }
    std::memcpy(m_ImageData->bytes.data(), bytes, std::min(size, m_ImageData->bytes.size()));
}

bool Texture2D::SetImageData(TextureImageData* data)
{
    if (data == nullptr)
        return false;
    if (m_ImageData != nullptr && !m_ImageData->SameShape(*data))
        return false;
    data->AddRef();
    ReleaseCPUCopy();
    m_ImageData = data;
    return true;
}

bool Texture2D::GetWritableImageReference(ImageReference& out, int32_t image, int32_t mip)
{
    if (m_ImageData == nullptr)
        return false;
    UnshareTextureData();
    ++m_ChangeCount;
    return m_ImageData->GetImageReference(out, image, mip);
}

bool Texture2D::ExtractImage(ImageReference& image, int32_t blitMode, bool useNearestMip, int32_t imageIndex)
{
    if (m_ImageData == nullptr || !m_ImageData->HasBytes())
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    TextureImageData* source = m_ImageData;
    source->AddRef();
    TextureImageSource stored;
    stored.data = source->bytes.data();
    stored.size = source->bytes.size();
    stored.width = m_Width;
    stored.height = m_Height;
    stored.format = source->format;
    stored.mipCount = source->mipCount;
    stored.sliceCount = source->imageCount;
    const bool decoded = DecodeTextureImage(stored, image, blitMode, useNearestMip, imageIndex);
    source->Release();
    return decoded;
}

TextureImageData* Texture2D::UnpackCrunchedImageData(const TextureImageData& source) const
{
    uint32_t size = uint32_t(source.bytes.size());
    TextureFormat format = source.format;
    void* unpacked = UnpackCrunchTexture(source.bytes.data(), size, format, source.mipCount, m_Width, m_Height, 1, kMemTempAlloc, 0);
    if (unpacked == nullptr)
        return nullptr;
    TextureImageData* data = VX_NEW(TextureImageData, kMemTempAlloc, kMemTempAlloc, m_Width, m_Height, format, size, 1, m_MipCount, false, false);
    data->bytes.assign(static_cast<uint8_t*>(unpacked), static_cast<uint8_t*>(unpacked) + size);
    VX_FREE(kMemTempAlloc, unpacked);
    return data;
}

// ---- load steps ----

void Texture2D::InitAfterLoadOnLoadingThread()
{
    // A streamed texture starts at the level the streaming manager gives new records.
    int32_t skipped = 0;
    if (m_StreamingMipmaps && m_MipCount > 1)
        if (ITextureStreaming* streaming = gTextureStreaming.Get())
            skipped = std::min(streaming->GetLoadReduction(), m_MipCount - 1);
    QueueAsyncUpload(skipped, true);
}

void Texture2D::InitAfterLoad(int32_t mode)
{
    Texture::InitAfterLoad(mode);
    if (ITextureStreaming* streaming = gTextureStreaming.Get())
        streaming->AddTexture(*this);
    if ((mode & 0x20) != 0)
        return;
    // A texture without a queued side-file load has nothing to wait for.
    if (!m_AsyncUploadHandle.IsNull() && AwaitAsyncUpload())
        return;
    if (m_ImageData != nullptr)
        UploadTexture();
}

bool Texture2D::AwaitAsyncUpload()
{
    if (m_TexID.m_ID == 0)
        return false;
    if (m_HasUnscaledTexture && m_LightmapFormat != 6)
        RegisterTexture(m_UnscaledTexID, this);
    const bool done = Texture::AwaitAsyncUpload();
    if (done && !m_IsReadable)
        ReleaseCPUCopy();
    return done;
}

bool Texture2D::QueueStreamingUpload(int32_t mipsToSkip) { return QueueAsyncUpload(std::clamp(mipsToSkip, 0, GetMipmapCount()), false); }

bool Texture2D::IsAsyncUploadDone() const
{
    if (m_AsyncUploadHandle.IsNull())
        return true;
    IAsyncUploads* uploads = GetAsyncUploads();
    return uploads == nullptr || uploads->IsUploadDone(m_AsyncUploadHandle);
}

// ---- Texture2D's part of the request ----

void Texture2D::PrepareAsyncUpload(AsyncTextureLoadRequest& r, int32_t mipsToSkip)
{
    r.format = m_Format;
    r.filePath = GetStreamDataAbsolutePath();
    const bool crunched = IsCrunchTextureFormat(m_Format) || (m_CreationFlags & kTextureCreateCrunched) != 0;
    const int32_t mips = std::max(1, m_MipCount);
    const int32_t skip = crunched ? 0 : std::clamp(mipsToSkip, 0, mips - 1);
    r.fileOffset = m_StreamData.offset + (crunched ? 0 : uint32_t(TextureChainSize(m_Width, m_Height, m_Format, skip)));
    r.width = std::max(1, m_Width >> skip);
    r.height = std::max(1, m_Height >> skip);
    r.imageSize = crunched ? m_StreamData.size : TextureChainSize(r.width, r.height, m_Format, mips - skip);
    r.imageCount = m_ImageCount;
    r.dataWidth = r.width;
    r.dataHeight = r.height;
    r.mipsToSkip = crunched ? uint32_t(std::max(0, mipsToSkip)) : 0;
    r.SetMipCount(mips - skip);
    if (HasMipMap())
        r.flags |= AsyncTextureLoadRequest::kHasMipmaps;

    const int32_t block = GetTextureFormatBlockSize(m_Format);
    const bool direct = r.width % block == 0 && r.height % block == 0 && (m_PowerOfTwo || IsNPOTAllowed());
    int32_t gpuWidth = r.width, gpuHeight = r.height;
    if (!direct)
    {
        gpuWidth = GetGPUSize(r.width, HasMipMap(), m_Format);
        gpuHeight = GetGPUSize(r.height, HasMipMap(), m_Format);
        const TextureFormat converted = IsCompressedTextureFormat(m_Format) ? kTexFormatRGBA32 : m_Format;
        r.flags |= AsyncTextureLoadRequest::kHasConversionImages;
        r.conversion = AsyncTextureImage{nullptr, TextureChainSize(gpuWidth, gpuHeight, converted, mips - skip), gpuWidth, gpuHeight, m_ImageCount, converted};
        r.padded = AsyncTextureImage{nullptr, TextureChainSize(gpuWidth, gpuHeight, m_Format, mips - skip), gpuWidth, gpuHeight, m_ImageCount, m_Format};
        if (m_LightmapFormat != 6)
        {
            r.flags |= AsyncTextureLoadRequest::kFillSecondTexture;
            r.secondTextureID = m_UnscaledTexID;
            m_HasUnscaledTexture = 1;
        }
    }
    m_GPUWidth = gpuWidth;
    m_GPUHeight = gpuHeight;
    m_TexelSize = Vector2f(1.0f / float(gpuWidth), 1.0f / float(gpuHeight));
    m_Uploaded = 1;
}

// ---- the stored form ----

bool Texture2D::ValidateStoredPixels(uint64_t storedBytes) const
{
    const bool crunched = IsCrunchTextureFormat(m_Format);
    const uint64_t expected = m_CompleteImageSize * uint64_t(m_ImageCount);
    // An empty side counts as one texel in the chain: uploads size every level from 1 x 1 up.
    bool sound = (IsValidTextureFormat(m_Format) || (storedBytes == 0 && m_CompleteImageSize == 0)) && m_Width >= 0 && m_Height >= 0 && m_Width <= kMaxTextureSide && m_Height <= kMaxTextureSide && m_ImageCount >= 1 && m_MipCount >= 1 &&
                 m_MipCount <= FullChain(std::max(1, m_Width), std::max(1, m_Height)) && expected + ExtraPixelBytes(m_Format) <= 0xFFFFFFFFull &&
                 (storedBytes == 0 || storedBytes == expected);
    // The image size must hold the chain the sizes describe, or uploads read past the bytes.
    // With nothing stored, the sizes kept must still be those of the chain, with no more images
    // than a cube's faces.
    if (sound && storedBytes == 0 && m_ImageCount > kCubeFaces)
        sound = false;
    // Crunched bytes have no chain of their own; they never outgrow the sides at 4 bytes a pixel.
    if (sound && storedBytes == 0 && crunched)
        sound = m_CompleteImageSize <= TextureChainSize(m_Width, m_Height, kTexFormatRGBA32, m_MipCount);
    if (sound && !crunched && IsValidTextureFormat(m_Format))
    {
        const uint64_t chain = TextureChainSize(m_Width, m_Height, m_Format, m_MipCount);
        sound = m_CompleteImageSize >= chain && (storedBytes != 0 || m_CompleteImageSize == chain);
    }
    if (!sound)
        ErrorStringObject(Format("Texture '%s' has damaged pixel data: %llu bytes stored for %d x %d, format %d, %d mips and %d images of %llu bytes",
                                 GetName(), (unsigned long long)storedBytes, m_Width, m_Height, int(m_Format), m_MipCount, m_ImageCount,
                                 (unsigned long long)m_CompleteImageSize)
                              .c_str(),
                          GetInstanceID());
    return sound;
}

template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    UnshareTextureData();
    Super::Transfer(transfer);
    transfer.SetVersion(2);

    int32_t width = m_Width, height = m_Height, imageSize = int32_t(m_CompleteImageSize), format = m_Format, mipCount = m_MipCount, imageCount = m_ImageCount;
    bool sound = true; // the stored sizes, when read
    if constexpr (!TransferFunction::IsReading())
    {
        const TextureImageData* d = m_ImageData;
        width = d ? d->width : 0;
        height = d ? d->height : 0;
        imageSize = d ? int32_t(d->imageSize) : 0;
        format = d ? d->format : m_Format;
        imageCount = d ? d->imageCount : 0;
        mipCount = d ? d->mipCount : 1;
    }
    transfer.Transfer(width, "m_Width", kNotEditableMask);
    transfer.Transfer(height, "m_Height", kNotEditableMask);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kNotEditableMask);
    transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
    bool legacyMipMap = false;
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(legacyMipMap, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount", kNotEditableMask);
    TRANSFER(m_IsReadable);
    TRANSFER(m_StreamingMipmaps);
    transfer.Align();
    TRANSFER(m_StreamingMipmapsPriority);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kNotEditableMask);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_LightmapFormat);
    TRANSFER(m_ColorSpace);

    if constexpr (TransferFunction::IsReading())
    {
        m_Width = width;
        m_Height = height;
        m_CompleteImageSize = uint32_t(imageSize);
        m_Format = TextureFormat(format);
        m_ImageCount = imageCount;
        if (IsCrunchTextureFormat(m_Format))
            m_CreationFlags |= kTextureCreateCrunched;
        const bool knownFormat = IsValidTextureFormat(m_Format);
        const TextureFormat sizing = knownFormat ? m_Format : kTexFormatARGB32;
        // Sides beyond the largest are refused below; until then they are sized as the largest,
        // so the rounding cannot overflow.
        const int32_t sideWidth = std::clamp(width, 0, kMaxTextureSide), sideHeight = std::clamp(height, 0, kMaxTextureSide);
        if (transfer.IsVersionSmallerOrEqual(1))
            mipCount = legacyMipMap ? FullChain(GetGPUSize(sideWidth, true, sizing), GetGPUSize(sideHeight, true, sizing)) : 1;
        m_MipCount = mipCount;
        m_GPUWidth = GetGPUSize(sideWidth, m_MipCount > 1, sizing);
        m_GPUHeight = GetGPUSize(sideHeight, m_MipCount > 1, sizing);
        m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;

        DestroyDeviceTextures();
        ReleaseCPUCopy();
        int32_t stored = 0;
        transfer.TransferTypelessDataHeader(&stored, "image data", kHideInEditorMask);
        const uint64_t storedBytes = uint64_t(stored < 0 ? 0 : stored);
        sound = ValidateStoredPixels(storedBytes);
        if (sound && (storedBytes != 0 || MustKeepCPUCopy(transfer)))
        {
            // Only stored pixels are given room: with none, the copy keeps the sizes alone, or a
            // few bytes of file would claim the gigabytes their sizes describe.
            const MemLabelId label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
            m_ImageData = VX_NEW(TextureImageData, label, label, m_Width, m_Height, m_Format, m_CompleteImageSize, m_ImageCount, m_MipCount, false,
                                 storedBytes != 0);
            transfer.TransferTypelessData(storedBytes, storedBytes != 0 ? m_ImageData->bytes.data() : nullptr);
            if (transfer.ConvertEndianess())
                SwapPixelBytes(*m_ImageData);
        }
        else
            transfer.TransferTypelessData(storedBytes, nullptr);
        m_TexelSize = Vector2f(1.0f / float(std::max(1, m_GPUWidth)), 1.0f / float(std::max(1, m_GPUHeight)));
        m_PowerOfTwo = IsPow2(m_Width) && IsPow2(m_Height) ? 1 : 0;
    }
    else
    {
        int32_t stored = m_ImageData != nullptr && m_ImageData->HasBytes() ? int32_t(m_ImageData->imageSize * uint64_t(m_ImageData->imageCount)) : 0;
        transfer.TransferTypelessDataHeader(&stored, "image data", kHideInEditorMask);
        transfer.TransferTypelessData(size_t(stored), stored != 0 ? m_ImageData->bytes.data() : nullptr);
    }
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    // Sizes that do not hold their chain would size the side file's read from the damage.
    if (!sound)
        m_StreamData = StreamingInfo();
}
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
