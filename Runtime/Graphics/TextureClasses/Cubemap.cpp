#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

VX_IMPLEMENT_OBJECT(Cubemap, Cubemap, kTypeFlagsNone);

namespace
{
constexpr int32_t kFaces = 6;

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
} // namespace

Cubemap::Cubemap(MemLabelId label, CreationMode mode) : Texture2D(label, mode) { m_SourceTextures.resize_initialized(kFaces); }

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t, int32_t mipCount, void* nativeTexture,
                          int32_t nativeDimension)
{
    if ((!IsPow2(width) || !IsPow2(height)) && !IsNPOTSupported(mipCount > 1))
    {
        ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kFaces, mipCount, nativeTexture, nativeDimension);
}

void Cubemap::UploadTexture()
{
    const bool sixFaces = m_ImageData != nullptr && m_ImageData->imageCount == kFaces;
    if (GetGPUWidth() != GetGPUHeight() || !sixFaces)
    {
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
        // Faces of another width than the stored chain would be read past their end.
        return;
    }
    if (!HasPixelsToUpload())
        return;
    UnshareTextureData();
    TextureImageData& data = *m_ImageData;
    const bool crunched = data.format == kTexFormatDXT1Crunched || data.format == kTexFormatDXT5Crunched || data.format == kTexFormatETC_RGB4Crunched ||
                          data.format == kTexFormatETC2_RGBA8Crunched || (m_CreationFlags & kTextureCreateCrunched) != 0;
    GfxTextureUpload upload;
    upload.dimension = 4;
    upload.data = data.bytes.data();
    upload.elementSize = data.imageSize;
    upload.size = crunched ? data.imageSize : data.imageSize * kFaces;
    upload.width = upload.height = GetGPUWidth();
    upload.format = GetGraphicsFormat(data.format, GetActiveTextureColorSpace() == 1);
    upload.mipCount = data.mipCount;
    upload.uploadFlags = crunched ? (kUploadTextureDefault | kUploadTextureCrunched) : kUploadTextureDefault;
    data.AddRef(); // the device's reference while it reads

    void* unpacked = nullptr;
    if ((upload.uploadFlags & kUploadTextureCrunched) != 0)
    {
        uint32_t size = uint32_t(upload.size);
        TextureFormat format = data.format;
        unpacked = UnpackCrunchTexture(data.bytes.data(), size, format, data.mipCount, data.width, data.height, kFaces, kMemTempAlloc, 0);
        if (unpacked == nullptr)
        {
            ErrorStringObject("Decrunching failed.", GetInstanceID());
            data.Release();
            return;
        }
        upload.data = static_cast<const uint8_t*>(unpacked);
        upload.size = size;
        upload.elementSize = size / kFaces;
        upload.format = GetGraphicsFormat(format, GetActiveTextureColorSpace() == 1);
        upload.uploadFlags &= ~kUploadTextureDefault;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr)
        device->UploadTextureCube(m_TexID, upload);
    if (unpacked != nullptr)
        VX_FREE(kMemTempAlloc, unpacked);

    if (device != nullptr)
        device->ReleaseSharedTextureData(&data);
    else
        data.Release();
    RegisterTexture(m_TexID, this);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    ApplySettings();
    m_Uploaded = 1;
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseCPUCopy();
}

void Cubemap::PrepareAsyncUpload(AsyncTextureLoadRequest& r, int32_t)
{
    r.format = m_Format;
    r.filePath = GetStreamDataAbsolutePath();
    r.fileOffset = m_StreamData.offset;
    r.faceSize = m_CompleteImageSize;
    r.imageSize = m_CompleteImageSize * uint64_t(m_ImageCount);
    r.imageCount = 1;
    r.width = m_Width;
    r.height = m_Height;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    r.packedSettings = (r.packedSettings & ~(0x3Fu << 25)) | (uint32_t(kTexWrapClamp) * 0x15u << 25);
    r.flags = uint8_t((r.flags & ~0x1Cu) | (HasMipMap() ? uint32_t(AsyncTextureLoadRequest::kHasMipmaps) : 0u));
    m_Uploaded = 1;
}

void Cubemap::RebuildMipMap()
{
    if (m_MipCount == 1)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_ImageData == nullptr || m_ImageData->imageCount != kFaces)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    UnshareTextureData();
    for (int32_t face = 0; face < kFaces; ++face)
        CreateMipMaps(m_ImageData->GetImage(face), m_ImageData->width, m_ImageData->width, 1, m_ImageData->format);
}

template <class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_SourceTextures);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
