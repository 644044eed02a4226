#pragma once
// The records mipmap streaming evaluates each frame: streamed textures, renderers with their
// texture lists, cameras, and the job that turns them into desired and target mip levels within
// a memory budget and into the order in which level changes are loaded. The job reads a
// reference-counted snapshot of the records and writes only the results.
#include <atomic>
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

inline constexpr int32_t kStreamingLevelSizes = 9;
inline constexpr int32_t kStreamingFreeListCount = 32;

struct TextureStreamingTexture
{
    float texelCount = -1.0f; // -1: a free record
    int8_t priority = 0;
    uint8_t reservedLevel = 255;
    uint8_t requestedLevel = 0; // low 7 bits, signed
    uint8_t loadedLevel = 0;    // low 7 bits signed; top bit: a renderer uses it
    int32_t sizes[kStreamingLevelSizes] = {};

    int32_t GetRequested() const { return int8_t(uint8_t(requestedLevel << 1)) >> 1; }
    int32_t GetLoaded() const { return int8_t(uint8_t(loadedLevel << 1)) >> 1; }
    void SetRequested(int32_t level) { requestedLevel = uint8_t(level & 0x7F); }
    void SetLoaded(int32_t level) { loadedLevel = uint8_t((loadedLevel & 0x80) | (level & 0x7F)); }
    bool IsUsed() const { return (loadedLevel & 0x80) != 0; }
    void SetUsed() { loadedLevel |= 0x80; }
    bool IsFree() const { return texelCount < 0.0f; }
    // Bytes at a level; levels above 8 count as 0, below 0 as 0.
    int64_t SizeAt(int32_t level) const { return level > 8 ? 0 : sizes[level < 0 ? 0 : level]; }
};

enum : uint32_t
{
    kStreamingRendererCountMask = (1u << 30) - 1,
    kStreamingRendererRebuildList = 1u << 30,
    kStreamingRendererActive = 1u << 31,
};

struct TextureStreamingRenderer
{
    Vector3f boundsCentre{0, 0, 0};
    Vector3f boundsExtent{0, 0, 0};
    int32_t listStart = -1;
    uint32_t countAndFlags = 0;
    int32_t GetCount() const { return int32_t(countAndFlags & kStreamingRendererCountMask); }
};

struct TextureStreamingListEntry
{
    int32_t textureIndex;
    float uvMetric;
};

struct TextureStreamingCamera
{
    int32_t orthographic = 0;
    Vector3f position{0, 0, 0};
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int32_t pixelHeight = 0;
    float levelBias = 0.0f;
};

struct TextureStreamingData
{
    explicit TextureStreamingData(MemLabelId label);
    TextureStreamingData(const TextureStreamingData& other);

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    dynamic_array<TextureStreamingTexture> textures;
    dynamic_array<TextureStreamingRenderer> renderers;
    dynamic_array<TextureStreamingListEntry> entries;
    dynamic_array<uint8_t> valid;
    int32_t freeTextureHead = -1;
    int32_t textureCount = 0;
    int32_t freeTextureCount = 0;
    int32_t freeBlocks[kStreamingFreeListCount];
    int32_t usedEntries = 0;
    int32_t freeEntries = 0;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // A texture record, reusing a free one first.
    int32_t AllocateTexture();
    void FreeTexture(int32_t index);
    // A block of `count` list entries; its start.
    int32_t AllocateBlock(int32_t count);
    void FreeBlock(int32_t start, int32_t count);
    // A renderer record at the end; its index.
    int32_t AppendRenderer(const TextureStreamingRenderer& renderer);
    void RefreshValid();
};

struct TextureStreamingTextureResult
{
    float distance;
    uint8_t desiredLevel;
    uint8_t targetLevel;
    uint32_t sortKey;
};

struct TextureStreamingBatchEntry
{
    float distance;
    int32_t level;
};

struct TextureStreamingResults
{
    explicit TextureStreamingResults(MemLabelId label);

    MemLabelId label;
    int32_t minimumLevel = 0;
    int32_t maximumLevel = 0;
    dynamic_array<dynamic_array<TextureStreamingBatchEntry>> batches;
    dynamic_array<TextureStreamingTextureResult> textures;
    dynamic_array<int32_t> sortOrder;
    dynamic_array<int32_t> loadOrder;
    int32_t rendererCount = 0;
    int32_t renderersPerBatch = 512;
    int32_t loadOrderLength = 0;
    // The job's totals, bytes.
    int64_t fullTotal = 0, desiredTotal = 0, currentTotal = 0, targetTotal = 0;

    int32_t GetBatchCount() const { return int32_t(batches.size()); }
    // Sizes every array to the counts, each batch entry and result back to the maximum level.
    void Resize(int32_t textureCount, int32_t rendererCount, int32_t loadOrderCapacity);
    // Gives back the storage of every array more than a tenth empty, as after renderers leave.
    void Compact();
};

// What one job run evaluates.
struct TextureStreamingJobInput
{
    const TextureStreamingData* data = nullptr;
    const TextureStreamingCamera* cameras = nullptr;
    int32_t cameraCount = 0;
    int32_t batchIndex = 0;
    int64_t budget = 0;
    int64_t nonStreamedTotal = 0;
};

void RunTextureStreamingJob(const TextureStreamingJobInput& input, TextureStreamingResults& results);
