#pragma once
// Asynchronous texture loading: the request a texture with a side file fills when it finishes
// loading, the read-done preparation of the bytes (padding and conversion, Crunch unpacking,
// cube face repacking) and the upload of each texture kind on the device thread.
#include <cstdint>
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Utilities/CoreString.h"

class Texture;

// One image chain inside the ring's scratch space: the padded or converted copy of a load.
struct AsyncTextureImage
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;
    int32_t width = 0, height = 0;
    int32_t imageCount = 0;
    TextureFormat format = kTexFormatNone;
};

struct AsyncTextureLoadRequest
{
    enum Flags : uint8_t
    {
        kColorSpaceMask = 0x3,
        kHasConversionImages = 1u << 2,
        kFillSecondTexture = 1u << 3,
        kHasMipmaps = 1u << 4,
        kDownscaleFallback = 1u << 5,
    };
    enum JobKind : uint8_t
    {
        kNoJob = 0,
        kFillImages = 1,
        kDecompressCrunch = 2,
        kRepackFaces = 3,
    };

    AtomicNode poolLink;
    TextureID textureID;
    TextureID secondTextureID;
    uint64_t imageSize = 0;
    uint64_t faceSize = 0;
    uint64_t elementSize = 0;
    int32_t imageCount = 1;
    int32_t cubeCount = 0;
    int32_t width = 0, height = 0;
    int32_t depth = 0;
    int32_t dataWidth = 0, dataHeight = 0;
    float mipBias = 0;
    TextureFormat format = kTexFormatNone;
    TextureFormat forcedFallbackFormat = kTexFormatRGBA32;
    uint32_t packedSettings = 0;
    uint8_t flags = 0;
    uint8_t* data = nullptr;
    void* decompressedData = nullptr;
    AsyncTextureImage padded, conversion;
    uint32_t fileOffset = 0;
    uint32_t totalSize = 0;
    uint32_t mipsToSkip = 0;
    core::string filePath{kMemString};
    core::string textureName{kMemString};
    uint8_t jobKind = kNoJob;
    // Set when the preparation failed: the bytes must not reach the device.
    bool preparationFailed = false;
    Texture* textureToNotify = nullptr;

    // The packed settings word: mips 0-7, aniso 8-13, dimension 14-17, lightmap format 18-21,
    // filter 22-24, wraps 25-26, 27-28 and 29-30.
    int32_t GetMipCount() const { return int32_t(packedSettings & 0xFF); }
    int32_t GetAniso() const { return int32_t((packedSettings >> 8) & 0x3F); }
    int32_t GetDimension() const { return int32_t((packedSettings >> 14) & 0xF); }
    int32_t GetLightmapFormat() const { return int32_t((packedSettings >> 18) & 0xF); }
    int32_t GetFilterMode() const { return int32_t((packedSettings >> 22) & 0x7); }
    int32_t GetWrap(int axis) const { return int32_t((packedSettings >> (25 + 2 * axis)) & 0x3); }
    void SetMipCount(int32_t mips) { packedSettings = (packedSettings & ~0xFFu) | (uint32_t(mips) & 0xFF); }
    void Pack(int32_t mips, int32_t aniso, int32_t dimension, int32_t lightmapFormat, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW);
    int32_t GetColorSpace() const { return flags & kColorSpaceMask; }
};

// The free request records, taken and returned from any thread; records past the pool's are
// made when it runs dry and join it when returned.
class AsyncTextureLoadRequestPool
{
public:
    AsyncTextureLoadRequestPool(int32_t count, MemLabelId label);
    ~AsyncTextureLoadRequestPool();
    AsyncTextureLoadRequestPool(const AsyncTextureLoadRequestPool&) = delete;
    AsyncTextureLoadRequestPool& operator=(const AsyncTextureLoadRequestPool&) = delete;
    AsyncTextureLoadRequest* Take();
    void Return(AsyncTextureLoadRequest* request);

private:
    LockFreeStack m_Free;
    MemLabelId m_Label;
};

// Runs the job at once when the job queue has no workers, else schedules it with the fence.
void ScheduleTextureLoadJob(JobFence& fence, JobFunc* job, AsyncTextureLoadRequest* request);
// The CPU work a finished read may need, one kind per request: the loaded images converted
// into the upload images, Crunch data unpacked, or a cube map's faces cut to the kept levels.
// A failure marks the request (preparationFailed): its bytes never reach the device.
void ConvertTextureImagesJob(void* request);
void DoDeCruncherJob(void* request);
void TrimCubemapMipsJob(void* request);

// Sizes of the read and of the ring block: bytes of the file range, total block (scratch
// included, a multiple of 4) and where the conversion image's scratch ends. 64 bits: a
// 16384 x 16384 float chain does not fit 32.
struct AsyncTextureReadSizes
{
    uint64_t readSize = 0;
    uint64_t total = 0;
    uint64_t conversionEnd = 0;
};
AsyncTextureReadSizes ComputeReadSizes(const AsyncTextureLoadRequest& request);

// Queues the side-file load of a texture and answers its handle.
AsyncUploadHandle QueueAsyncTextureLoad(Texture& texture, int32_t mipsToSkip, bool notify);

namespace AsyncTextureLoad
{
JobFence OnReadDone(bool success, const AsyncUploadData& data);
void Upload(GfxDevice& device, const AsyncUploadData& data);
// Requests made beyond the 32 of the start-up pool (they are pooled afterwards too).
int32_t GetAllocatedRequestCount();
} // namespace AsyncTextureLoad
