#pragma once
// The records the graphics device's operations take and return: buffers, render surfaces,
// render-target and render-pass set-ups, built-in shader values and frame statistics.
// Records that back ends and the command stream address by offset carry static_asserts.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/TextureID.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

class GfxDevice;
class ShaderPropertySheet;
class GpuProgramParameters;
class VertexDeclaration;
class DynamicVBO;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;
struct GfxTextureParam;
struct GfxSamplerParam;
struct GfxTextureSettings;
struct GfxTextureUpload;
struct GfxTextureRegion;
struct GfxDrawArgs;
struct GfxDynamicDrawArgs;
struct GfxGeometryJob;
struct GfxSkinArgs;
struct GfxComputeProgram;
struct GfxComputeArgs;
struct GfxComputeResolveRequest;
struct ComputeUniformInfo;
struct GfxReadbackRequest;
struct GfxImage;
struct GfxDynamicBatchArgs;
struct GfxSharedGeometryRange;
struct GfxFrameTimingRecord;
struct GpuSyncRecord;
struct SkinPoseBuffer;
struct GfxAsyncReadbackData;
class FrameTimingManager;
struct GfxGeometryRange;
struct GeometryJobDesc;
struct ScratchJobDesc;
struct ForEachGeometryItem;
struct GfxComputeBuffer;
struct GfxSkinSource;
struct SkinPoseData;

class GpuProgram; // Runtime/GfxDevice/GpuProgram.h

struct RectInt
{
    int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RectInt& a, const RectInt& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
};

enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 1,
    kGfxBufferTargetIndex = 2,
};

enum GfxIndexFormat : int32_t
{
    kGfxIndexFormat16 = 2,
    kGfxIndexFormat32 = 4,
};

// A constant buffer as the device knows it: the name id in the low 32 bits, the size in bytes in
// the high 32 bits, so one name at two sizes is two buffers.
constexpr uint64_t MakeConstantBufferKey(uint32_t nameId, uint32_t size) { return uint64_t(size) << 32 | nameId; }

struct GfxBufferDesc
{
    uint32_t size = 0;
    uint32_t target = 0;
    uint32_t stride = 0;
    uint32_t usage = 0;
    // The owner's second usage flag (a mesh's buffer-usage bit 3); part of the description.
    uint32_t flags = 0;
    // Buffers of the compute kinds carry the real device's compute-buffer ID; 0 otherwise.
    uint32_t computeBufferId = 0;
    friend bool operator==(const GfxBufferDesc&, const GfxBufferDesc&) = default;
};

// A GPU buffer as the device layer sees it; back ends derive their own records from it
// and keep every filled one on the device's buffer list.
class GfxBuffer
{
public:
    virtual ~GfxBuffer() = default;
    // The bound range of a buffer used through a sub-range (offset, size in bytes).
    virtual void SetRange(uint32_t offset, uint32_t size)
    {
        m_RangeOffset = offset;
        m_RangeSize = size;
    }

    GfxBufferDesc desc;
    int32_t indexFormat = kGfxIndexFormat16;
    uint32_t m_RangeOffset = 0;
    uint32_t m_RangeSize = 0;
    GfxBuffer* m_Prev = nullptr;
    GfxBuffer* m_Next = nullptr;
};

// 14 channels {stream, byte offset, format, dimension in the low 4 bits}: 56 bytes.
struct VertexChannelsInfo
{
    struct Channel
    {
        uint8_t stream = 0, offset = 0, format = 0, dimension = 0;
    };
    Channel channels[14];
    friend bool operator==(const VertexChannelsInfo& a, const VertexChannelsInfo& b);
};
static_assert(sizeof(VertexChannelsInfo) == 56);

enum RenderSurfaceLoadAction : uint8_t
{
    kGfxLoadActionLoad = 0,
    kGfxLoadActionClear = 1,
    kGfxLoadActionDontCare = 2,
};
enum RenderSurfaceStoreAction : uint8_t
{
    kGfxStoreActionStore = 0,
    kGfxStoreActionResolve = 1,
    kGfxStoreActionStoreAndResolve = 2,
    kGfxStoreActionDontCare = 3,
};

// The description every back end's render-surface record starts with.
struct RenderSurfaceBase
{
    TextureID textureID;
    uint16_t width;
    uint16_t height;
    uint16_t scaledWidth;
    uint16_t scaledHeight;
    uint16_t depth;
    uint8_t samples;
    uint8_t mipCount;
    uint32_t flags;
    uint32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t isColor;
    uint8_t isBackBuffer;
    // Set on a record that only stands for `aliasedSurface` (a device layer's stand-in for the
    // real device's record); work on it goes to that surface.
    uint8_t isAlias;
    RenderSurfaceBase* resolveSurface;
    RenderSurfaceBase* aliasedSurface;
};
static_assert(offsetof(RenderSurfaceBase, width) == 4 && offsetof(RenderSurfaceBase, depth) == 12 && offsetof(RenderSurfaceBase, samples) == 14);
static_assert(offsetof(RenderSurfaceBase, flags) == 16 && offsetof(RenderSurfaceBase, dimension) == 20 && offsetof(RenderSurfaceBase, loadAction) == 24);
static_assert(offsetof(RenderSurfaceBase, isBackBuffer) == 27 && offsetof(RenderSurfaceBase, resolveSurface) == 32);
static_assert(sizeof(RenderSurfaceBase) == 48);

// The surface an alias stands for; any other surface itself; null for null.
inline RenderSurfaceBase* ResolveSurfaceAlias(RenderSurfaceBase* surface)
{
    return surface != nullptr && surface->isAlias != 0 ? surface->aliasedSurface : surface;
}

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceCreateMipmap = 0x2,
    kSurfaceCreateNeverUsed = 0x40, // the platform creation failed
    kSurfaceCreateDynamicScale = 0x100,
    kSurfaceCreateNoDepthScale = 0x1000,
    kSurfaceCreateMemoryless = 0x2000,
    kSurfaceFlipped = 0x8000,
};

enum RenderTargetFlags : uint32_t
{
    kFlagRenderPass = 0x20,
    kFlagReadOnlyDepth = 0x40,
};

struct RenderTargetSetup
{
    RenderSurfaceBase* color[8];
    RenderSurfaceBase* depth;
    uint32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;
    uint32_t flags;
    uint8_t colorLoadAction[8];
    uint8_t colorStoreAction[8];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};
static_assert(offsetof(RenderTargetSetup, depth) == 64 && offsetof(RenderTargetSetup, colorCount) == 72);
static_assert(offsetof(RenderTargetSetup, flags) == 88 && offsetof(RenderTargetSetup, colorLoadAction) == 92);
static_assert(offsetof(RenderTargetSetup, depthLoadAction) == 108 && sizeof(RenderTargetSetup) == 112);

struct RenderPassAttachment
{
    RenderSurfaceBase* surface;
    int32_t loadAction;
    int32_t storeAction;
    uint8_t clearValue[16];
    uint32_t target;

    // Packed target: bits 28-31 cube face (signed), 20-27 mip level, 0-19 depth slice (signed).
    static uint32_t PackTarget(int32_t face, int32_t mip, int32_t slice)
    {
        return (uint32_t(face) << 28) | ((uint32_t(mip) & 0xFF) << 20) | (uint32_t(slice) & 0xFFFFF);
    }
    int32_t CubeFace() const { return int32_t(target) >> 28; }
    int32_t MipLevel() const { return int32_t((target >> 20) & 0xFF); }
    int32_t DepthSlice() const { return int32_t(target << 12) >> 12; }
};
static_assert(offsetof(RenderPassAttachment, clearValue) == 16 && offsetof(RenderPassAttachment, target) == 32);
static_assert(sizeof(RenderPassAttachment) == 40);

struct SubPassDesc
{
    std::vector<int32_t> inputs;
    std::vector<int32_t> colors;
    uint8_t readOnlyDepth = 0;
};

struct SubPassState
{
    std::vector<int32_t> colorLoadActions;
    std::vector<int32_t> colorStoreActions;
    int32_t depthLoadAction = 0;
    int32_t depthStoreAction = 0;
};

struct RenderPassSetup
{
    std::vector<SubPassDesc> subPasses;
    std::vector<RenderPassAttachment> attachments;
    int32_t depthAttachmentIndex = -1;
};

enum
{
    kBuiltinVectorCount = 121,
    kBuiltinMatrixCount = 21,
    kBuiltinTextureCount = 25,
    kBuiltinVectorProjectionParams = 38,
    kBuiltinMatrixProjection = 0,
    kBuiltinMatrixView = 1,
    kBuiltinMatrixInverseView = 2,
    kBuiltinMatrixViewProjection = 3,
};

struct BuiltinTextureEntry
{
    int32_t words[6];
};

struct BuiltinParamValues
{
    uint8_t changed;
    Vector4f vectors[kBuiltinVectorCount];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    BuiltinTextureEntry textures[kBuiltinTextureCount];

    // Zero, except x = 1 in the eight light positions and the texture entries' first words.
    void Init();
};
static_assert(offsetof(BuiltinParamValues, vectors) == 4);
static_assert(offsetof(BuiltinParamValues, matrices) == 4 + 121 * 16);
static_assert(offsetof(BuiltinParamValues, textures) == 4 + 121 * 16 + 21 * 64);

// Frame statistics; the preserved block survives resets, saves and restores.
struct GfxFrameStats
{
    uint64_t vertexUploadBytes, indexUploadBytes;
    uint32_t vertexUploads, indexUploads, renderTargetChanges, unusedCounter, batches, drawCalls;
    uint64_t triangles, primitives, vertices;
    uint32_t dynamicBatches, dynamicBatchedMeshes;
    uint64_t dynamicBatchedPrimitives, dynamicBatchedVertices;
    uint32_t setPassCalls;
    uint64_t dynamicBatchingTime;
    // Nanoseconds the cameras' target clears took, on the statistics clock.
    uint64_t clearTime;
    struct Preserved
    {
        uint32_t words[5];
        uint64_t first, second;
    } preserved;
    struct ClientTimes
    {
        uint64_t mainThreadTime, renderThreadTime, idleTime;
    } client;
    double frameStartTime;
    float frameTime;
    float renderThreadFrameTime;
    uint8_t insideFrame;
    // Grabs of the current target into render textures.
    uint32_t grabPixels;

    GfxFrameStats();
    // Zeroes the counters and client times; the preserved block and the frame timing stay.
    void Reset();
    // Copies counters, client times and both accumulated times.
    void CopyCountersFrom(const GfxFrameStats& other);
};

// Steady-clock nanoseconds: the clock the timed statistics read. Tests send it elsewhere.
uint64_t GfxStatsNowNanoseconds();
extern TestHook<uint64_t()> gGfxStatsClockHook;

// Counts one buffer upload: target bit 0 as vertex data, bit 1 as index data.
void AddBufferUploadStats(GfxFrameStats& stats, uint32_t targetFlags, uint64_t bytes);

// The per-frame record handed to SubmitFrameTimingData (the scaled-surface registry's: two
// scales and the vSync count); frame timing copies its three 32-bit words into the frame's
// timings.
struct GfxFrameTimingRecord
{
    uint32_t words[3];
};

// The frame timing base: captured records under a mutex, nothing captured by default. Timings
// are kept only while the player's frame timing statistics are on.
class FrameTimingManager
{
public:
    virtual ~FrameTimingManager() = default;
    virtual void CaptureTimings() {}
    virtual uint32_t UpdateTimings(uint32_t) { return 0; }
    virtual float GetDisplayRefreshRate() { return 0.0f; }
    virtual uint64_t GetTimerFrequencyA() { return 0; }
    virtual uint64_t GetTimerFrequencyB() { return 0; }
    void SetTimingStatsEnabled(bool enabled) { m_TimingStatsEnabled = enabled; }
    bool TimingStatsEnabled() const { return m_TimingStatsEnabled; }

protected:
    uint32_t m_ValidCount = 0;
    bool m_TimingStatsEnabled = false;
};

// The base of the back ends' readback records; no result while the status is the largest int.
struct GfxAsyncReadbackData
{
    enum : int32_t
    {
        kNoResult = 2147483647
    };
    virtual ~GfxAsyncReadbackData() = default;
    int32_t status = kNoResult;
};

// Per-job scratch record handed to ExecuteRenderJobs' function.
struct GfxDeviceAsyncCommandArgScratch
{
    GfxDevice* device = nullptr;
    virtual ~GfxDeviceAsyncCommandArgScratch() = default;
    virtual void Reset() { device = nullptr; }
};

// Device state that SaveState and RestoreState carry.
struct DeviceStateSnapshot
{
    BuiltinParamValues builtins;
    Matrix4x4f worldMatrix, projectionMatrix, worldViewMatrix;
    uint8_t worldViewDirty;
    uint8_t insideFrame;
    int32_t activeCubeFace, activeMipLevel, activeDepthSlice;
    int32_t singlePassStereoMode, activeStereoEye;
    uint8_t invertProjectionMatrix, userBackfaceMode;
    int32_t forcedCullMode;
    float globalDepthBias, globalSlopeDepthBias;
    uint8_t stateDirty;
};

// The depth format for a depth kind (0 none, 1 and 2 the two precisions) that the caps allow.
int32_t GetSupportedDepthFormat(int32_t kind);

typedef void (*GfxDeviceEventCallback)(GfxDevice* device, int32_t phase);
typedef void (*GfxRunOnDeviceFunc)(GfxDevice* device, int32_t onDeviceThread);
typedef void (*GfxRenderJobFunc)(GfxDeviceAsyncCommandArgScratch* scratch, const void* argument);
typedef void (*PluginEventFunc)(int32_t eventId);
typedef void (*PluginEventAndDataFunc)(int32_t eventId, void* data);
typedef void (*PluginTextureUpdateFunc)(int32_t eventId, void* data);

// Range record of UpdateBufferRanges: offset relative to the mapped begin, size, source.
struct GfxBufferRange
{
    uint32_t offset;
    uint32_t size;
    const void* source;
};
static_assert(sizeof(GfxBufferRange) == 16);

// A texture's sampling state as the device applies it (SetTextureParams).
struct GfxTextureSettings
{
    int32_t dimension = 2;
    int32_t filterMode = 1;
    int32_t wrapU = 0, wrapV = 0, wrapW = 0;
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    uint8_t hasMips = 0;
    int32_t colorSpace = 0;
    int32_t shadowSamplingMode = 2;
};

// One texture upload: a chain of `mipCount` levels from `data`, level 0 first. 2D uploads
// fill width and height; cube uploads also the face size, 3D and array uploads the depth
// (slices or cubes) and the element size. `format` is a GraphicsFormat.
struct GfxTextureUpload
{
    int32_t dimension = 2;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0, height = 0, depth = 1;
    int32_t format = 0;
    int32_t mipCount = 1;
    uint32_t uploadFlags = 0;
    int32_t usage = 0;
    uint64_t elementSize = 0;
    // Region uploads: the mip level replaced.
    int32_t mip = 0;
};

struct AsyncUploadCommand;
// The quality level's upload configuration, passed with every processing and wait call.
struct AsyncUploadSettings
{
    int32_t bufferSizeMB = 16;
    bool persistentBuffer = true;
};

// The part of a texture CopyTextureRegion copies: source element, mip and rectangle, and where
// it lands in the destination.
struct GfxTextureRegion
{
    int32_t sourceElement = 0, sourceMip = 0;
    int32_t sourceX = 0, sourceY = 0, width = 0, height = 0;
    int32_t destinationElement = 0, destinationMip = 0;
    int32_t destinationX = 0, destinationY = 0;
};

struct GfxSparseTextureInfo
{
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
};

// Data whose release the device may defer: the last reference destroys it and frees it
// under the label it was allocated with. Its owners derive their records from it.
struct GfxSharedObject
{
    explicit GfxSharedObject(MemLabelId allocatedWith) : label(allocatedWith) {}
    virtual ~GfxSharedObject() = default;
    std::atomic<int32_t> refCount{1};
    MemLabelId label;
};
// Drops one reference to a record with a reference count and the label it was made under;
// the last one destroys and frees it.
template <typename T>
void ReleaseSharedRecord(T* object)
{
    if (object == nullptr)
        return;
    if (object->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const MemLabelId label = object->label;
    object->~T();
    VX_FREE(label, object);
}

// A mesh's shared geometry block (Runtime/Graphics/Mesh/Mesh.h); the mesh side releases it.
struct SharedMeshData;
struct SharedTextureData : GfxSharedObject
{
    using GfxSharedObject::GfxSharedObject;
};

// A thread's shared geometry buffer of one usage (1 vertex, 2 index), which chunks are cut
// from: the buffer, its scratch memory on devices that use it, the byte offset of the chunk
// reserved last and the end of the range used.
struct GfxSharedGeometryRange
{
    GfxBuffer* buffer = nullptr;
    void* scratch = nullptr;
    uint64_t writeOffset = 0;
    uint64_t usedBytes = 0;
};

// One draw of DrawBuffers and DrawDynamicBuffers.
struct GfxDrawArgs
{
    uint32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t spare = 0;
};
static_assert(sizeof(GfxDrawArgs) == 32);

// A skinned mesh's bone matrices as a back end keeps them for GPU skinning.
struct SkinPoseBuffer
{
    virtual ~SkinPoseBuffer() = default;
};

// One GPU-skinning request: source vertex streams (positions, normals, tangents and the bone
// channels 5 and 6 of `layout`), the pose, and the buffer the skinned vertices go to.
struct GfxSkinArgs
{
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };
    Stream streams[4];
    int32_t streamCount = 0;
    SkinPoseBuffer* poseBuffer = nullptr;
    GfxBuffer* destination = nullptr;
    uint32_t vertexCount = 0;
    int32_t bonesPerVertex = 1;
    VertexChannelsInfo layout;
    // Bit 0 positions, bit 1 normals, bit 2 tangents; a non-zero byte at bit 32 runs the queue now.
    uint64_t flags = 0;
};

// A compute buffer as the device's callers hold it.
struct GfxComputeBuffer
{
    uint32_t computeBufferID = 0;
};

// Geometry jobs: what runs once a job group is scheduled (its items' user data), and what
// hears about the fence of a scratch job so it can chain work after it.
typedef void GeometryPrepareFunc(ForEachGeometryItem* items, const JobFence& fence);
typedef void ScratchFenceFunc(const ScratchJobDesc& job, const JobFence& fence);
