#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/Graphics/TextureClasses/TextureImageDecode.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(Texture3D, Texture3D, kTypeFlagsNone);

namespace
{
constexpr uint32_t kMaxVolumeSide = 2048;
constexpr uint32_t kNotEditableMask = 0x10;

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
} // namespace

uint64_t VolumeLevelsSize(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t levels)
{
    const uint64_t texel = uint64_t(GetBytesFromTextureFormat(format));
    uint64_t size = 0;
    for (int32_t i = 0; i < levels; ++i)
        size += texel * uint64_t(std::max(1, width >> i)) * uint64_t(std::max(1, height >> i)) * uint64_t(std::max(1, depth >> i));
    return size;
}

Texture3D::Texture3D(MemLabelId label, CreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    FreeBuffer();
    DeleteDeviceTexture();
}

void Texture3D::CleanupBeforeDestroy()
{
    FinishUploadInFlight();
    DeleteDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

void Texture3D::DeleteDeviceTexture()
{
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void Texture3D::FreeBuffer()
{
    m_Data.clear_dealloc();
    m_DataSize = 0;
}

void Texture3D::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings.Reset();
}

void Texture3D::InitAfterLoadOnLoadingThread()
{
    if (!m_Damaged)
        QueueAsyncUpload(m_MipCount, true);
}

void Texture3D::InitAfterLoad(int32_t mode)
{
    Texture::InitAfterLoad(mode);
    if ((mode == 0 || mode == 4) && m_Data.empty())
        return;
    // Pixels read with the object have no side-file load to wait for.
    if (!m_Data.empty() && m_AsyncUploadHandle.IsNull())
        UploadTexture();
    else if (!AwaitAsyncUpload())
        UploadTexture();
}

void Texture3D::ApplySettings()
{
    if (!IsTextureFormatFilterable(m_Format, kUsageSample))
        m_TextureSettings.m_FilterMode = kTexFilterNearest;
    Texture::ApplySettings();
}

bool Texture3D::IsDataAvailable() const
{
    if (!m_Data.empty())
        return true;
    return IsPersistent() && GetIPersistentManager() != nullptr && GetIPersistentManager()->IsObjectAvailable(GetInstanceID());
}

void Texture3D::UnloadFromGfxDevice(bool) { DeleteDeviceTexture(); }

void Texture3D::UploadToGfxDevice()
{
    if (m_Data.empty() && !m_IsReadable)
    {
        if (IsPersistent())
            GetPersistentManager().ReloadFromDisk(*this);
        return;
    }
    UploadTexture();
}

bool Texture3D::ExtractImage(ImageReference& image, int32_t blitMode, bool, int32_t)
{
    if (m_Data.empty() || VolumeLevelsSize(m_Width, m_Height, 1, m_Format, 1) > m_DataSize)
        return false;
    const ImageReference slice(m_Width, m_Height, m_Width * GetBytesFromTextureFormat(m_Format), m_Format, m_Data.data());
    image.BlitImage(slice, blitMode);
    return true;
}

bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps)
{
    if ((!IsPow2(width) || !IsPow2(height) || !IsPow2(depth)) && !IsNPOTSupported(mipmaps))
    {
        ErrorStringObject(Format("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth).c_str(), GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(Format("Invalid texture format (%d) for Texture3D", int(format)).c_str(), GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject(Format("Texture3D does not support compressed formats (format %d)", int(format)).c_str(), GetInstanceID());
        return false;
    }
    if (uint32_t(width) > kMaxVolumeSide || uint32_t(height) > kMaxVolumeSide || uint32_t(depth) > kMaxVolumeSide)
    {
        ErrorStringObject(
            Format("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth, int(kMaxVolumeSide)).c_str(),
            GetInstanceID());
        return false;
    }
    // The sizes change only with the buffer: sizes over the old, smaller buffer would send
    // every later read and upload past its end.
    const int32_t mipCount = mipmaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = VolumeLevelsSize(width, height, depth, format, mipCount);
    if (size >= (uint64_t(1) << 31))
    {
        ErrorStringObject(Format("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth).c_str(), GetInstanceID());
        return false;
    }
    dynamic_array<uint8_t> buffer(kMemTexture);
    buffer.resize_filled(size_t(size) + size_t(GetBytesFromTextureFormat(format)), 0xCD);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data.swap(buffer);
    DeleteDeviceTexture();
    m_DataSize = uint32_t(size);
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture3D::UploadTexture()
{
    if (!GetGraphicsCaps().has3DTextures)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    GfxTextureUpload upload;
    upload.dimension = 3;
    upload.data = GetPixelData();
    upload.size = m_DataSize;
    upload.width = m_Width;
    upload.height = m_Height;
    upload.depth = m_Depth;
    upload.format = GetGraphicsFormat(m_Format, false);
    upload.mipCount = m_MipCount;
    upload.uploadFlags = 0;
    device->UploadTexture3D(m_TexID, upload);
    RegisterTexture(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        FreeBuffer();
}

void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data.empty())
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    CreateMipMaps(m_Data.data(), m_Width, m_Height, m_Depth, m_Format);
}

bool Texture3D::GetPixels(ColorRGBAf* out, int32_t mip) const
{
    if (out == nullptr)
        return false;
    if (m_Data.empty())
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    const uint64_t offset = VolumeLevelsSize(m_Width, m_Height, m_Depth, m_Format, mip);
    const int32_t w = std::max(1, m_Width >> mip), h = std::max(1, m_Height >> mip), d = std::max(1, m_Depth >> mip);
    if (offset + VolumeLevelsSize(w, h, d, m_Format, 1) > m_DataSize)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return false;
    }
    return GetImagePixels(m_Data.data() + offset, w, h * d, m_Format, 0, 0, w, h * d, out);
}

void Texture3D::PrepareAsyncUpload(AsyncTextureLoadRequest& r, int32_t)
{
    r.format = m_Format;
    r.filePath = GetStreamDataAbsolutePath();
    r.fileOffset = m_StreamData.offset;
    r.width = r.dataWidth;
    r.height = r.dataHeight;
    r.depth = m_Depth;
    r.imageSize = IsCrunchTextureFormat(m_Format) ? m_StreamData.size : VolumeLevelsSize(r.width, r.height, m_Depth, m_Format, r.GetMipCount());
    r.flags = uint8_t((r.flags & ~0x1Cu) | (HasMipMap() ? uint32_t(AsyncTextureLoadRequest::kHasMipmaps) : 0u));
    m_Uploaded = true;
}

template <class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int32_t format = m_Format;
    transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
    transfer.Transfer(m_Depth, "m_Depth", kNotEditableMask);
    transfer.Transfer(format, "m_Format");
    bool legacyMipMap = false;
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(legacyMipMap, "m_MipMap");
    else
        transfer.Transfer(m_MipCount, "m_MipCount", kNotEditableMask);
    transfer.Align();
    uint32_t dataSize = m_DataSize;
    transfer.Transfer(dataSize, "m_DataSize", kNotEditableMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        m_Format = TextureFormat(format);
        if (transfer.IsVersionSmallerOrEqual(1))
            m_MipCount = legacyMipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
        FreeBuffer();
        DeleteDeviceTexture();
        int32_t stored = 0;
        transfer.TransferTypelessDataHeader(&stored, "image data", kHideInEditorMask);
        const uint64_t length = uint64_t(stored < 0 ? 0 : stored);
        // The sizes, format and chain must describe exactly the bytes stored, or uploads and
        // reads run past the buffer.
        const bool validShape = IsValidTextureFormat(m_Format) && !IsCompressedTextureFormat(m_Format) && uint32_t(m_Width) <= kMaxVolumeSide &&
                                uint32_t(m_Height) <= kMaxVolumeSide && uint32_t(m_Depth) <= kMaxVolumeSide && m_MipCount >= 1 &&
                                m_MipCount <= CalculateMipMapCount3D(std::max(1, m_Width), std::max(1, m_Height), std::max(1, m_Depth));
        const bool sound = validShape && (length == 0 || length == VolumeLevelsSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount));
        m_Damaged = !sound;
        if (!sound)
            ErrorStringObject(Format("Texture3D '%s' has damaged pixel data: %llu bytes stored for %dx%dx%d, format %d and %d mips", GetName(),
                                     (unsigned long long)length, m_Width, m_Height, m_Depth, int(m_Format), m_MipCount)
                                  .c_str(),
                              GetInstanceID());
        if (sound && (length != 0 || MustKeepCPUCopy(transfer)))
        {
            m_Data.resize_filled(size_t(length) + size_t(GetBytesFromTextureFormat(m_Format)), 0);
            transfer.TransferTypelessData(size_t(length), length != 0 ? m_Data.data() : nullptr);
            m_DataSize = uint32_t(length);
        }
        else
            transfer.TransferTypelessData(size_t(length), nullptr);
        m_TexelSize = Vector2f(1.0f / float(std::max(1, m_Width)), 1.0f / float(std::max(1, m_Height)));
    }
    else
    {
        int32_t stored = int32_t(m_Data.empty() ? 0 : m_DataSize);
        transfer.TransferTypelessDataHeader(&stored, "image data", kHideInEditorMask);
        transfer.TransferTypelessData(size_t(stored), stored != 0 ? m_Data.data() : nullptr);
    }
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
}
IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
