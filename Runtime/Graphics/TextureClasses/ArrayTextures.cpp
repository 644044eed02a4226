#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include <algorithm>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/TextureImageDecode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(Texture2DArray, Texture2DArray, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT(CubemapArray, CubemapArray, kTypeFlagsNone);

namespace
{
constexpr uint32_t kNotEditableMask = 0x10;
const ArrayTextureKind k2DArray = {"Texture2DArray", false};
const ArrayTextureKind kCubeArray = {"TextureCubeArray", true};

int32_t FullChainOf(int32_t side) { return CalculateMipMapCount3D(side, side, 1); }
} // namespace

ArrayTextureBase::~ArrayTextureBase()
{
    FreeBuffer();
    DeleteDeviceTexture();
}

void ArrayTextureBase::CleanupBeforeDestroy()
{
    FinishUploadInFlight();
    DeleteDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

void ArrayTextureBase::DeleteDeviceTexture()
{
    if (!m_Array.uploaded)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Array.uploaded = false;
}

void ArrayTextureBase::FreeBuffer()
{
    m_Array.data.clear_dealloc();
    m_Array.dataSize = 0;
}

void ArrayTextureBase::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings.Reset();
}

void ArrayTextureBase::InitAfterLoadOnLoadingThread()
{
    if (!m_Damaged)
        QueueAsyncUpload(m_MipCount, true);
}

void ArrayTextureBase::InitAfterLoad(int32_t mode)
{
    Texture::InitAfterLoad(mode);
    if ((mode == 0 || mode == 4) && m_Array.data.empty())
        return;
    // Pixels read with the object have no side-file load to wait for.
    if (!m_Array.data.empty() && m_AsyncUploadHandle.IsNull())
        UploadArray();
    else if (!AwaitAsyncUpload())
        UploadArray();
}

bool ArrayTextureBase::IsDataAvailable() const
{
    if (!m_Array.data.empty())
        return true;
    return IsPersistent() && GetIPersistentManager() != nullptr && GetIPersistentManager()->IsObjectAvailable(GetInstanceID());
}

void ArrayTextureBase::UnloadFromGfxDevice(bool) { DeleteDeviceTexture(); }

void ArrayTextureBase::UploadToGfxDevice()
{
    if (m_Array.data.empty() && !m_Array.readable)
    {
        if (IsPersistent())
            GetPersistentManager().ReloadFromDisk(*this);
        return;
    }
    UploadArray();
}

bool ArrayTextureBase::ExtractImage(ImageReference& image, int32_t blitMode, bool, int32_t)
{
    if (m_Array.data.empty())
        return false;
    const ImageReference element(m_Array.width, m_Array.height, m_Array.width * GetBytesFromTextureFormat(m_Array.format), m_Array.format,
                                 m_Array.data.data());
    image.BlitImage(element, blitMode);
    return true;
}

void ArrayTextureBase::PrepareAsyncUpload(AsyncTextureLoadRequest& r, int32_t)
{
    r.format = m_Array.format;
    r.filePath = GetStreamDataAbsolutePath();
    r.fileOffset = m_StreamData.offset;
    r.elementSize = m_Array.elementSize;
    r.width = r.dataWidth;
    r.height = r.dataHeight;
    r.depth = GetImageCount();
    if (m_Kind.cube)
        r.cubeCount = m_Array.count;
    r.imageSize = IsCrunchTextureFormat(m_Array.format) ? m_StreamData.size
                                                        : TextureChainSize(r.width, r.height, m_Array.format, r.GetMipCount()) * uint64_t(r.depth);
    r.flags = uint8_t((r.flags & ~0x1Cu) | (HasMipMap() ? uint32_t(AsyncTextureLoadRequest::kHasMipmaps) : 0u));
    m_Array.uploaded = true;
}

bool ArrayTextureBase::HasCapability() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (caps.textureArraySupport & (m_Kind.cube ? 2 : 1)) != 0;
}

bool ArrayTextureBase::InitArray(int32_t width, int32_t height, int32_t count, TextureFormat format, bool mipmaps)
{
    const char* name = m_Kind.name;
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto fail = [&](const core::string& message) {
        ErrorStringObject(message.c_str(), GetInstanceID());
        return false;
    };
    if (!HasCapability())
        return fail(Format("%s is not supported on this platform/GPU", name));
    if (!IsValidTextureFormat(format))
        return fail(Format("Invalid texture format (%i) for %s", int(format), name));
    if (width < 1 || width > caps.maxTextureSize)
        return fail(Format("%s has out of range width (got %i max supported %i)", name, width, caps.maxTextureSize));
    if (height < 1 || height > caps.maxTextureSize)
        return fail(Format("%s has out of range height (got %i max supported %i)", name, height, caps.maxTextureSize));
    if (m_Kind.cube ? (count < 1 || int64_t(count) * 6 > caps.maxTextureArraySlices) : (count < 1 || count > caps.maxTextureArraySlices))
        return fail(m_Kind.cube ? Format("%s has out of range cubemap count (got %i max supported %i)", name, count, caps.maxTextureArraySlices / 6)
                                : Format("%s has out of range depth (got %i max supported %i)", name, count, caps.maxTextureArraySlices));
    // The sizes change only with the buffer: sizes over the old, smaller buffer would send
    // every later read, rebuild and upload past its end.
    const int32_t mipCount = mipmaps ? FullChainOf(std::max(width, height)) : 1;
    const uint64_t element = TextureChainSize(width, height, format, mipCount);
    const uint64_t size = element * uint64_t(count) * (m_Kind.cube ? 6u : 1u);
    if (size >= (uint64_t(1) << 31))
        return fail(Format("%s is too large; only support up to 2GB sizes", name));
    dynamic_array<uint8_t> buffer(kMemTexture);
    buffer.resize_filled(size_t(size), 0xFF);
    m_Array.width = width;
    m_Array.height = height;
    m_Array.count = count;
    m_Array.format = format;
    m_MipCount = mipCount;
    m_Array.data.swap(buffer);
    DeleteDeviceTexture();
    m_Array.dataSize = size;
    m_Array.elementSize = element;
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(height));
    return true;
}

void ArrayTextureBase::UploadArray()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (!HasCapability() || m_Array.data.empty() || m_Array.elementSize == 0 || device == nullptr)
        return;
    GfxTextureUpload upload;
    upload.dimension = GetDimension();
    upload.data = m_Array.data.data();
    upload.size = m_Array.dataSize;
    upload.elementSize = m_Array.elementSize;
    upload.width = m_Array.width;
    upload.height = m_Array.height;
    upload.depth = m_Array.count;
    upload.format = GetGraphicsFormat(m_Array.format, GetActiveTextureColorSpace() == 1);
    upload.mipCount = m_MipCount;
    upload.uploadFlags = 0;
    if (m_Kind.cube)
        device->UploadTextureCubeArray(m_TexID, upload);
    else
        device->UploadTexture2DArray(m_TexID, upload);
    RegisterTexture(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Array.uploaded = true;
    if (!m_Array.readable)
        FreeBuffer();
}

void ArrayTextureBase::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadArray();
}

void ArrayTextureBase::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Array.data.empty())
        return;
    if (IsCompressedTextureFormat(m_Array.format))
    {
        ErrorStringObject(m_Kind.cube ? "Rebuilding mipmaps of compressed CubemapArray textures is not supported"
                                      : "Rebuilding mipmaps of compressed 2DArray textures is not supported",
                          GetInstanceID());
        return;
    }
    for (int32_t i = 0; i < m_Array.ElementCount(m_Kind); ++i)
        CreateMipMaps(m_Array.data.data() + uint64_t(i) * m_Array.elementSize, m_Array.width, m_Array.height, 1, m_Array.format);
}

template <class TransferFunction>
void ArrayTextureBase::TransferFieldsAfterCount(TransferFunction& transfer)
{
    int32_t format = m_Array.format;
    uint32_t storedDataSize = uint32_t(m_Array.dataSize);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kNotEditableMask);
    transfer.Transfer(storedDataSize, "m_DataSize", kNotEditableMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    m_Array.format = TextureFormat(format);
    if (m_Kind.cube)
        m_Array.height = m_Array.width;
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
    transfer.Transfer(m_Array.readable, "m_IsReadable");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        FreeBuffer();
        DeleteDeviceTexture();
        int32_t stored = 0;
        transfer.TransferTypelessDataHeader(&stored, "image data", kHideInEditorMask);
        const uint64_t length = uint64_t(stored < 0 ? 0 : stored);
        const int32_t elements = m_Array.ElementCount(m_Kind);
        m_Array.elementSize = storedDataSize != 0 && elements > 0 ? storedDataSize / uint32_t(elements) : 0;
        // The stored sizes, format and chain must describe exactly the bytes stored, or uploads
        // read past the buffer.
        const bool shape = IsValidTextureFormat(m_Array.format) && uint32_t(m_Array.width) <= uint32_t(kMaxTextureSide) &&
                           uint32_t(m_Array.height) <= uint32_t(kMaxTextureSide) && m_Array.ElementCountFits(m_Kind) &&
                           m_MipCount >= 1 && m_MipCount <= FullChainOf(std::max({1, m_Array.width, m_Array.height}));
        const uint64_t expected = shape ? TextureChainSize(m_Array.width, m_Array.height, m_Array.format, m_MipCount) : 0;
        const bool sound = shape && (length == 0 || (m_Array.elementSize == expected && length == expected * uint64_t(elements)));
        m_Damaged = !sound;
        if (!sound)
        {
            ErrorStringObject(Format("%s '%s' has damaged pixel data: %llu bytes stored for %dx%d, %d elements, format %d and %d mips", m_Kind.name,
                                     GetName(), (unsigned long long)length, m_Array.width, m_Array.height, elements, int(m_Array.format), m_MipCount)
                                  .c_str(),
                              GetInstanceID());
            m_Array.elementSize = 0;
        }
        if (sound && (length != 0 || MustKeepCPUCopy(transfer)))
        {
            m_Array.data.resize_filled(size_t(length), 0);
            transfer.TransferTypelessData(size_t(length), length != 0 ? m_Array.data.data() : nullptr);
            m_Array.dataSize = length;
        }
        else
            transfer.TransferTypelessData(size_t(length), nullptr);
        m_TexelSize = Vector2f(1.0f / float(std::max(1, m_Array.width)), 1.0f / float(std::max(1, m_Array.height)));
    }
    else
    {
        int32_t stored = int32_t(m_Array.data.empty() ? 0 : m_Array.dataSize);
        transfer.TransferTypelessDataHeader(&stored, "image data", kHideInEditorMask);
        transfer.TransferTypelessData(size_t(stored), stored != 0 ? m_Array.data.data() : nullptr);
    }
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
}

// ---- Texture2DArray ----

Texture2DArray::Texture2DArray(MemLabelId label, CreationMode mode) : ArrayTextureBase(label, mode, k2DArray) {}

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps)
{
    return InitArray(width, height, depth, format, mipmaps);
}

void Texture2DArray::ApplySettings()
{
    if (!IsTextureFormatFilterable(m_Array.format, kUsageSample))
        m_TextureSettings.m_FilterMode = kTexFilterNearest;
    Texture::ApplySettings();
}

template <class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Array.width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Array.height, "m_Height", kNotEditableMask);
    transfer.Transfer(m_Array.count, "m_Depth", kNotEditableMask);
    TransferFieldsAfterCount(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)

// ---- CubemapArray ----

CubemapArray::CubemapArray(MemLabelId label, CreationMode mode) : ArrayTextureBase(label, mode, kCubeArray) {}

bool CubemapArray::InitTexture(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipmaps)
{
    return InitArray(width, width, cubemapCount, format, mipmaps);
}

template <class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Array.width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Array.count, "m_CubemapCount", kNotEditableMask);
    TransferFieldsAfterCount(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)
