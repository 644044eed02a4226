#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/TextureImageDecode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
std::atomic<int32_t> s_Allocated{0};
RuntimeInitCleanupNode s_PoolNode;

uint64_t ExtraBytes(TextureFormat f) { return IsValidTextureFormat(f) && !IsCompressedTextureFormat(f) ? uint64_t(GetBytesFromTextureFormat(f)) : 0; }

AsyncTextureLoadRequestPool* s_Pool = nullptr;

AsyncTextureLoadRequest* TakeRequest()
{
    if (s_Pool != nullptr)
        return s_Pool->Take();
    s_Allocated.fetch_add(1, std::memory_order_relaxed);
    return VX_NEW(AsyncTextureLoadRequest, kMemGfxDevice);
}

void ReturnRequest(AsyncTextureLoadRequest* request)
{
    if (s_Pool != nullptr)
        s_Pool->Return(request);
    else
    {
        if (request->decompressedData != nullptr)
            VX_FREE(kMemTempJobAlloc, request->decompressedData);
        VX_DELETE(request, kMemGfxDevice);
    }
}

void CreatePool(void*) { s_Pool = VX_NEW(AsyncTextureLoadRequestPool, kMemGfxDevice, 32, kMemGfxDevice); }

void DestroyPool(void*)
{
    VX_DELETE(s_Pool, kMemGfxDevice);
    s_Pool = nullptr;
}

// Levels actually left out of a chain and the size of the first kept one.
int32_t SettleSkip(const AsyncTextureLoadRequest& r, int32_t& width, int32_t& height)
{
    const int32_t levels = FirstFittingMipLevel(int32_t(r.mipsToSkip), r.GetMipCount(), r.width, r.height, false);
    width = std::max(1, r.width >> levels);
    height = std::max(1, r.height >> levels);
    return levels;
}

bool IsCubeWithSkip(const AsyncTextureLoadRequest& r) { return r.GetDimension() == 4 && r.mipsToSkip > 0; }

} // namespace

// ---- the pool ----

AsyncTextureLoadRequestPool::AsyncTextureLoadRequestPool(int32_t count, MemLabelId label) : m_Label(label)
{
    for (int32_t i = 0; i < count; ++i)
        m_Free.Push(&VX_NEW(AsyncTextureLoadRequest, m_Label)->poolLink);
}

AsyncTextureLoadRequestPool::~AsyncTextureLoadRequestPool()
{
    while (AtomicNode* node = m_Free.Pop())
        VX_DELETE(reinterpret_cast<AsyncTextureLoadRequest*>(node), m_Label);
}

AsyncTextureLoadRequest* AsyncTextureLoadRequestPool::Take()
{
    if (AtomicNode* node = m_Free.Pop())
    {
        AsyncTextureLoadRequest* request = reinterpret_cast<AsyncTextureLoadRequest*>(node);
        request->~AsyncTextureLoadRequest();
        new (request) AsyncTextureLoadRequest();
        return request;
    }
    s_Allocated.fetch_add(1, std::memory_order_relaxed);
    return VX_NEW(AsyncTextureLoadRequest, m_Label);
}

void AsyncTextureLoadRequestPool::Return(AsyncTextureLoadRequest* request)
{
    if (request->decompressedData != nullptr)
    {
        VX_FREE(kMemTempJobAlloc, request->decompressedData);
        request->decompressedData = nullptr;
    }
    m_Free.Push(&request->poolLink);
}

// ---- the jobs ----

void ScheduleTextureLoadJob(JobFence& fence, JobFunc* job, AsyncTextureLoadRequest* request)
{
    if (GetJobQueueThreadCount() == 0)
        job(request);
    else
        ScheduleJob(fence, job, request);
}

void ConvertTextureImagesJob(void* userData)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(userData);
    if (r.width == 0 || r.height == 0)
        return;
    // The images are made from the stored chain: bytes that do not hold it, or packed crunched
    // bytes that hold none, fail the upload rather than be read past.
    if (r.imageCount <= 0 || IsCrunchTextureFormat(r.format) || TextureChainSize(r.width, r.height, r.format, r.GetMipCount()) > r.imageSize)
    {
        r.preparationFailed = true;
        return;
    }
    TextureImageSource source;
    source.data = r.data;
    source.size = r.imageSize * uint64_t(r.imageCount);
    source.width = r.width;
    source.height = r.height;
    source.format = r.format;
    source.mipCount = r.GetMipCount();
    source.sliceCount = r.imageCount;
    for (int32_t image = 0; image < r.imageCount; ++image)
        for (int32_t mip = 0; mip < source.mipCount; ++mip)
        {
            source.mip = mip;
            auto target = [&](AsyncTextureImage& img) {
                const int32_t tw = std::max(1, img.width >> mip), th = std::max(1, img.height >> mip);
                uint8_t* pixels = img.data + image * img.imageSize + TextureChainSize(img.width, img.height, img.format, mip);
                return std::make_pair(ImageReference(tw, th, GetRowBytesFromWidthAndFormat(tw, img.format), img.format, pixels), pixels);
            };
            if (r.GetLightmapFormat() != 6 && r.conversion.data != nullptr)
            {
                ImageReference destination = target(r.conversion).first;
                if (!DecodeTextureImage(source, destination, 2, false, image))
                    r.preparationFailed = true;
            }
            if (r.padded.data != nullptr)
            {
                auto [destination, pixels] = target(r.padded);
                if (IsCompressedTextureFormat(r.padded.format))
                {
                    // Blocks are copied as stored, the rest of the level zeroed.
                    const int32_t sw = std::max(1, r.width >> mip), sh = std::max(1, r.height >> mip);
                    const uint8_t* blocks = r.data + image * r.imageSize + TextureChainSize(r.width, r.height, r.format, mip);
                    CopyCompressedImageBlocks(r.format, blocks, sw, sh, pixels, destination.GetWidth(), destination.GetHeight(), true);
                }
                else if (!DecodeTextureImage(source, destination, 0, false, image))
                    r.preparationFailed = true;
            }
        }
}

void DoDeCruncherJob(void* userData)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(userData);
    const bool smaller = (r.flags & AsyncTextureLoadRequest::kHasConversionImages) != 0 &&
                         (r.GetLightmapFormat() == 6 || (r.flags & AsyncTextureLoadRequest::kFillSecondTexture) != 0) &&
                         (r.width < r.padded.width || r.height < r.padded.height);
    const int32_t levels = FirstFittingMipLevel(int32_t(r.mipsToSkip), r.GetMipCount(), r.width, r.height, smaller);
    uint32_t size = uint32_t(r.imageSize * uint64_t(r.imageCount));
    TextureFormat format = r.format;
    const int32_t faces = r.GetDimension() == 2 ? 1 : 6;
    void* unpacked = UnpackCrunchTexture(r.data, size, format, r.GetMipCount(), r.width, r.height, faces, kMemTempJobAlloc, levels);
    if (unpacked == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        // Crunched bytes never reach the device as if they were decoded.
        r.preparationFailed = true;
        return;
    }
    r.decompressedData = unpacked;
    r.format = format;
    r.imageSize = size;
    if (faces == 6)
        r.faceSize = size / 6;
    if (levels > 0)
    {
        r.width = std::max(1, r.width >> levels);
        r.height = std::max(1, r.height >> levels);
        r.dataWidth = std::max(1, r.dataWidth >> levels);
        r.dataHeight = std::max(1, r.dataHeight >> levels);
        r.SetMipCount(r.GetMipCount() - levels);
    }
}

void TrimCubemapMipsJob(void* userData)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(userData);
    int32_t width, height;
    const int32_t levels = SettleSkip(r, width, height);
    const uint64_t kept = TextureChainSize(width, height, r.format, CalculateMipMapCount3D(width, height, 1));
    const uint64_t stride = r.imageSize / 6;
    // A face shorter than the chain it keeps would be read before its start.
    if (stride < kept)
    {
        r.preparationFailed = true;
        return;
    }
    const AsyncTextureReadSizes sizes = ComputeReadSizes(r);
    uint8_t* scratch = r.data + sizes.readSize;
    for (int face = 0; face < 6; ++face)
        std::memmove(scratch + face * kept, r.data + face * stride + (stride - kept), size_t(kept));
    r.data = scratch;
    r.width = width;
    r.height = height;
    r.SetMipCount(r.GetMipCount() - levels);
    r.imageSize = 6 * kept;
    r.faceSize = kept;
}

namespace
{
GLTextureSettings SettingsOf(const AsyncTextureLoadRequest& r)
{
    GLTextureSettings s;
    s.m_FilterMode = r.GetFilterMode();
    s.m_Aniso = r.GetAniso();
    s.m_MipBias = r.mipBias;
    s.m_WrapU = r.GetWrap(0);
    s.m_WrapV = r.GetWrap(1);
    s.m_WrapW = r.GetWrap(2);
    if (!IsTextureFormatFilterable(r.format, kUsageSample))
        s.m_FilterMode = kTexFilterNearest;
    return s;
}

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

void Upload2D(GfxDevice& device, const AsyncTextureLoadRequest& r, TextureID id, const uint8_t* data, uint64_t size, int32_t width, int32_t height,
              TextureFormat format, bool downscaled, bool npotFlag)
{
    TextureUploadRequest upload;
    upload.textureID = id;
    upload.data = data;
    upload.dataSize = size;
    upload.width = width;
    upload.height = height;
    upload.mipCount = r.GetMipCount();
    upload.format = format;
    upload.forcedFallbackFormat = r.forcedFallbackFormat;
    upload.uploadFlags = kUploadTextureDefault;
    upload.usage = r.GetLightmapFormat();
    upload.colorSpace = r.GetColorSpace();
    upload.device = &device;
    upload.downscaled = downscaled;
    upload.downscaleFallback = (r.flags & AsyncTextureLoadRequest::kDownscaleFallback) != 0;
    UploadTexture2DData(upload);
    ApplyTextureSettings(SettingsOf(r), id, 2, (r.flags & AsyncTextureLoadRequest::kHasMipmaps) != 0, r.GetColorSpace(), 2,
                         npotFlag && (!IsPow2(width) || !IsPow2(height)));
}

GraphicsFormat GraphicsFormatOf(const AsyncTextureLoadRequest& r)
{
    const GraphicsFormat linear = GetGraphicsFormat(r.format, false);
    const GraphicsFormat chosen = GetGraphicsFormat(r.format, r.GetColorSpace() == 1);
    return chosen != kFormatNone ? chosen : linear;
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_PoolNode, &CreatePool, &DestroyPool, 0, nullptr);

void AsyncTextureLoadRequest::Pack(int32_t mips, int32_t aniso, int32_t dimension, int32_t lightmapFormat, int32_t filter, int32_t wrapU, int32_t wrapV,
                                   int32_t wrapW)
{
    packedSettings = (uint32_t(mips) & 0xFF) | ((uint32_t(aniso) & 0x3F) << 8) | ((uint32_t(dimension) & 0xF) << 14) | ((uint32_t(lightmapFormat) & 0xF) << 18) |
                     ((uint32_t(filter) & 0x7) << 22) | ((uint32_t(wrapU) & 0x3) << 25) | ((uint32_t(wrapV) & 0x3) << 27) | ((uint32_t(wrapW) & 0x3) << 29);
}

AsyncTextureReadSizes ComputeReadSizes(const AsyncTextureLoadRequest& r)
{
    AsyncTextureReadSizes s;
    s.readSize = r.imageSize * uint64_t(r.imageCount);
    s.total = s.readSize + ExtraBytes(r.format);
    if ((r.flags & AsyncTextureLoadRequest::kHasConversionImages) != 0)
    {
        s.conversionEnd = s.total + r.conversion.imageSize * uint64_t(r.conversion.imageCount) + ExtraBytes(r.conversion.format);
        s.total = s.conversionEnd + r.padded.imageSize * uint64_t(r.padded.imageCount) + ExtraBytes(r.padded.format);
    }
    else if (IsCubeWithSkip(r))
    {
        int32_t width, height;
        SettleSkip(r, width, height);
        s.total += 6 * TextureChainSize(width, height, r.format, CalculateMipMapCount3D(width, height, 1));
    }
    s.total = (s.total + 3) & ~uint64_t(3);
    return s;
}

AsyncUploadHandle QueueAsyncTextureLoad(Texture& texture, int32_t mipsToSkip, bool notify)
{
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    if (manager == nullptr)
        return AsyncUploadHandle();
    AsyncTextureLoadRequest* r = TakeRequest();
    const GLTextureSettings& settings = texture.GetSettings();
    r->textureID = texture.GetTextureID();
    r->textureName = texture.GetName();
    r->forcedFallbackFormat = texture.GetForcedFallbackFormat();
    if (texture.GetDownscaleFallback())
        r->flags |= AsyncTextureLoadRequest::kDownscaleFallback;
    r->imageCount = 1;
    r->depth = 0;
    r->dataWidth = texture.GetDataWidth();
    r->dataHeight = texture.GetDataHeight();
    r->mipBias = settings.m_MipBias;
    r->Pack(texture.GetMipmapCount(), settings.m_Aniso, texture.GetDimension(), texture.GetLightmapFormat(), settings.m_FilterMode, settings.m_WrapU,
            settings.m_WrapV, settings.m_WrapW);
    r->flags |= uint8_t(texture.GetActiveTextureColorSpace() & AsyncTextureLoadRequest::kColorSpaceMask);
    r->mipsToSkip = uint32_t(std::max(0, mipsToSkip));
    r->jobKind = AsyncTextureLoadRequest::kNoJob;
    r->textureToNotify = notify ? &texture : nullptr;
    texture.PrepareAsyncUpload(*r, mipsToSkip);

    const AsyncTextureReadSizes sizes = ComputeReadSizes(*r);
    r->totalSize = uint32_t(sizes.total);
    AsyncUploadCallbacks callbacks;
    callbacks.readDone = &AsyncTextureLoad::OnReadDone;
    callbacks.upload = &AsyncTextureLoad::Upload;
    callbacks.userData = r;
    // Sizes beyond 32 bits reach the manager as one it fails as a failed read.
    const bool fits = sizes.total <= 0xFFFFFFFFull;
    const uint32_t read = fits ? uint32_t(sizes.readSize) : 0xFFFFFFFFu;
    const uint32_t extra = fits ? uint32_t(sizes.total - sizes.readSize) : 0xFFFFFFFFu;
    return manager->QueueUpload(r->filePath.c_str(), r->fileOffset, read, extra, callbacks);
}

// ---- the read thread and the device thread ----

JobFence AsyncTextureLoad::OnReadDone(bool success, const AsyncUploadData& data)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(data.userData);
    const AsyncTextureReadSizes sizes = ComputeReadSizes(r);
    r.totalSize = uint32_t(sizes.total);
    r.data = data.data;
    if (r.textureToNotify != nullptr)
        r.textureToNotify->SignalTextureUploadFinished();
    if (!success)
    {
        ErrorString(Format("async texture load: failed to load %s from %s\n", r.textureName.c_str(), r.filePath.c_str()).c_str());
        ReturnRequest(&r);
        return JobFence();
    }
    if ((r.flags & AsyncTextureLoadRequest::kHasConversionImages) != 0)
    {
        r.conversion.data = r.data + r.imageSize * uint64_t(r.imageCount) + ExtraBytes(r.format);
        r.padded.data = r.data + sizes.conversionEnd;
    }
    const bool crunch = IsCrunchTextureFormat(r.format);
    if ((r.flags & AsyncTextureLoadRequest::kHasConversionImages) != 0)
        r.jobKind = AsyncTextureLoadRequest::kFillImages;
    // A crunched cube map is decrunched from its first kept level on: trimming the faces after
    // that would drop the limited levels a second time.
    else if (IsCubeWithSkip(r) && !crunch)
        r.jobKind = AsyncTextureLoadRequest::kRepackFaces;
    else if (crunch)
        r.jobKind = AsyncTextureLoadRequest::kDecompressCrunch;
    if (r.jobKind == AsyncTextureLoadRequest::kNoJob)
        return JobFence();
    JobFunc* const jobs[] = {nullptr, &ConvertTextureImagesJob, &DoDeCruncherJob, &TrimCubemapMipsJob};
    JobFence fence;
    ScheduleTextureLoadJob(fence, jobs[r.jobKind], &r);
    return fence;
}

void AsyncTextureLoad::Upload(GfxDevice& device, const AsyncUploadData& data)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(data.userData);
    const uint8_t* source = r.decompressedData != nullptr ? static_cast<const uint8_t*>(r.decompressedData) : r.data;
    const GraphicsCaps& caps = GetGraphicsCaps();
    bool uploaded = !r.preparationFailed;
    GfxTextureUpload upload;
    upload.data = source;
    upload.size = r.imageSize;
    upload.width = r.width;
    upload.height = r.height;
    upload.depth = r.depth;
    upload.format = GraphicsFormatOf(r);
    upload.mipCount = r.GetMipCount();
    upload.elementSize = r.elementSize;
    if (!uploaded)
    {
        // Still-compressed bytes must not reach the device as if they were decoded.
    }
    else if (r.GetDimension() == 2)
    {
        device.DeleteTexture(r.textureID);
        const bool conversion = (r.flags & AsyncTextureLoadRequest::kHasConversionImages) != 0;
        if (conversion && r.GetLightmapFormat() == 6)
            Upload2D(device, r, r.textureID, r.padded.data, r.padded.imageSize, r.padded.width, r.padded.height, r.padded.format,
                     r.width < r.padded.width || r.height < r.padded.height, false);
        else if (conversion)
        {
            Upload2D(device, r, r.textureID, r.conversion.data, r.conversion.imageSize, r.conversion.width, r.conversion.height, r.conversion.format, false,
                     false);
            if ((r.flags & AsyncTextureLoadRequest::kFillSecondTexture) != 0)
            {
                device.DeleteTexture(r.secondTextureID);
                Upload2D(device, r, r.secondTextureID, r.padded.data, r.padded.imageSize, r.padded.width, r.padded.height, r.padded.format, false, false);
            }
        }
        else
        {
            Upload2D(device, r, r.textureID, source, r.imageSize, r.width, r.height, r.format, false, true);
            if ((r.flags & AsyncTextureLoadRequest::kFillSecondTexture) != 0)
                Upload2D(device, r, r.secondTextureID, source, r.imageSize, r.width, r.height, r.format, false, true);
        }
    }
    else if (r.GetDimension() == 3)
    {
        upload.dimension = 3;
        if (caps.has3DTextures)
        {
            device.UploadTexture3D(r.textureID, upload);
            ApplyTextureSettings(SettingsOf(r), r.textureID, 3, r.GetMipCount() > 1, r.GetColorSpace(), 2, false);
        }
    }
    else if (r.GetDimension() == 4)
    {
        device.DeleteTexture(r.textureID);
        upload.dimension = 4;
        upload.elementSize = r.faceSize;
        upload.uploadFlags = 0;
        device.UploadTextureCube(r.textureID, upload);
        ApplyTextureSettings(SettingsOf(r), r.textureID, 4, r.GetMipCount() > 1, r.GetColorSpace(), 2, false);
    }
    else if (r.GetDimension() == 5 || r.GetDimension() == 6)
    {
        upload.dimension = r.GetDimension();
        const bool supported = (caps.textureArraySupport & (r.GetDimension() == 5 ? 1 : 2)) != 0;
        if (supported)
        {
            if (r.GetDimension() == 5)
                device.UploadTexture2DArray(r.textureID, upload);
            else
            {
                upload.depth = r.cubeCount;
                device.UploadTextureCubeArray(r.textureID, upload);
            }
            ApplyTextureSettings(SettingsOf(r), r.textureID, r.GetDimension(), r.GetMipCount() > 1, r.GetColorSpace(), 2, false);
        }
    }
    else
        uploaded = false;
    if (!uploaded)
        ErrorString("AsyncResourceUpload failed.");
    if (!r.textureName.empty())
        device.SetTextureName(r.textureID, r.textureName.c_str());
    ReturnRequest(&r);
}

int32_t AsyncTextureLoad::GetAllocatedRequestCount() { return s_Allocated.load(std::memory_order_relaxed); }
