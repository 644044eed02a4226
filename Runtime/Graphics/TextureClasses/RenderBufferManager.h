#pragma once
// The engine's one pool of scratch render targets and GPU buffers. Given-back textures and
// buffers wait in rings keyed by their description and go out again to an equal request; those
// nobody asks for within a number of frames are destroyed.
#include <cstdint>
#include "Runtime/Graphics/Texture/PoolHashSet.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureDescriptor.h"

class FixedBlockAllocator;
class GfxBuffer;
class RenderTexture;

struct TemporaryTextureEntry
{
    TemporaryTextureEntry* prev = nullptr;
    TemporaryTextureEntry* next = nullptr;
    uint32_t lastUsed = 0;
    int32_t texture = 0; // instance ID; 0 once destroyed
    // Handed out rather than waiting in a ring; a second release of a free one is refused.
    bool inUse = false;
};

// Temporary flags of the size-based requests.
enum TemporaryFlags : uint32_t
{
    kTempCube = 1u << 0,
    kTempCreatedFromScript = 1u << 1,
    kTempDepthSurfaceFlag = 1u << 2,
    kTempRandomWrite = 1u << 4,
    kTempArray = 1u << 5,
    kTempDynamicScale = 1u << 6,
    kTempBindMS = 1u << 7,
    kTempMipMap = 1u << 8,
    kTempNoAutoMips = 1u << 9,
};

class RenderBufferManager
{
public:
    class Textures
    {
    public:
        using TextureEntry = TemporaryTextureEntry;
        Textures();
        ~Textures();
        Textures(const Textures&) = delete;
        Textures& operator=(const Textures&) = delete;

        // Null when the request cannot be met.
        RenderTexture* GetTempBuffer(RenderTextureDescriptor desc);
        RenderTexture* GetTempBufferWithVolume(int32_t width, int32_t height, int32_t volumeDepth, int32_t depthFormat, int32_t colorFormat, int32_t readWrite,
                                               uint32_t tempFlags, int32_t samples, uint32_t memoryless);
        RenderTexture* GetTempBufferWithSize(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t readWrite, uint32_t tempFlags,
                                             int32_t samples, uint32_t memoryless);
        void ReleaseTempBuffer(RenderTexture* texture);
        void GarbageCollect(int32_t maxAge);
        void CleanupTemporaries();

        uint32_t GetCreatedCount() const { return m_CreatedCount; }
        uint32_t GetFreeKeyCount() const { return m_Free.size(); }

    private:
        TextureEntry* NewEntry(int32_t texture);
        void FreeEntry(TextureEntry* entry);
        void PushInUse(TextureEntry* entry);
        void DestroyEntryTexture(TextureEntry* entry);

        PoolHashSet<RenderTextureDescriptor, TextureEntry*, 64> m_Free;
        TextureEntry m_InUse; // sentinel of the in-use list
        uint32_t m_CreatedCount = 0;
        uint32_t m_FrameCounter = 0;
    };

    class Buffers
    {
    public:
        struct BufferEntry
        {
            BufferEntry* prev = nullptr;
            BufferEntry* next = nullptr;
            uint32_t lastUsed = 0;
            GfxBuffer* buffer = nullptr;
        };
        struct Key
        {
            uint64_t size;
            uint32_t target;
            uint32_t stride;
        };
        Buffers() = default;
        ~Buffers() { m_Free.Release(); }
        Buffers(const Buffers&) = delete;
        Buffers& operator=(const Buffers&) = delete;

        GfxBuffer* Acquire(uint64_t size, uint32_t target, uint32_t stride);
        void Release(GfxBuffer* buffer);
        void GarbageCollect(int32_t maxAge);
        void CleanupTemporaries();

        uint32_t GetFreeKeyCount() const { return m_Free.size(); }

    private:
        PoolHashSet<Key, BufferEntry*, 32> m_Free;
        uint32_t m_FrameCounter = 0;
    };

    Textures& GetTextures() { return m_Textures; }
    Buffers& GetBuffers() { return m_Buffers; }
    void GarbageCollect(int32_t maxAge);
    void CleanupTemporaries();

    static void Initialize();
    static void Destroy();

private:
    Textures m_Textures;
    Buffers m_Buffers;
};

// Null before Initialize and after Destroy.
RenderBufferManager* GetRenderBufferManager();

// The stereo mode the camera rendering now announced (0 none, 1 eye by eye, 2 single pass).
void SetRenderBufferStereoMode(int32_t mode);
int32_t GetRenderBufferStereoMode();

// The manager's life-cycle and collection slots, installed with the render-texture class.
void InitializeRenderBufferManagerServices();
void CleanupRenderBufferManagerServices();
