#pragma once
// Frames of the platform player shown without a CPU copy: a pixel buffer is wrapped as a GPU
// texture through the media kit's texture cache, registered as the native texture of an engine
// texture and converted by one decode pass into the target. Each wrapped frame stays alive
// until the GPU has finished the work that reads it, through a release queue that the GPU
// completion side drains in order.
#include <atomic>
#include <cstdint>
#include <memory>
#include "Host/Media/CoreVideo.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class RenderTexture;
class Texture2D;
class TextureCache;

namespace host::gl
{
class Context;
}

typedef void TextureReleaseCallback(TextureCache* cache);

// One scheduled release: its callback and cache, the completion word, and its place in the
// order of scheduling.
struct TextureReleaseEntry
{
    TextureReleaseCallback* callback = nullptr;
    TextureCache* cache = nullptr;
    std::atomic<bool> completed{false};   // Metal
    host::media::GLFence fence = nullptr; // OpenGL ES
    uint64_t ticket = 0;
};

// First in, first out: one writer (the engine thread), one reader at a time. Ring blocks of 4,
// 8, 16, 32 and 64 entries are linked on demand; a drained block with a later one is freed.
// It goes with its cache (whose last release destroys it); a poll of the OpenGL ES path
// still scheduled then finds it gone.
class TextureReleaseQueue
{
public:
    static constexpr uint32_t kFirstBlock = 4, kLargestBlock = 64;
    TextureReleaseQueue();
    ~TextureReleaseQueue();
    TextureReleaseQueue(const TextureReleaseQueue&) = delete;
    TextureReleaseQueue& operator=(const TextureReleaseQueue&) = delete;

    // Writer: the next free entry (cleared), or null when the newest block is full and the
    // queue may grow no more. Publish makes it visible to the reader.
    TextureReleaseEntry* Reserve();
    void Publish();
    // Reader: the oldest published entry, or null; Advance consumes it.
    TextureReleaseEntry* Head();
    void Advance();
    // Tickets run from 0 in the order of reservation.
    uint64_t GetReadTicket() const { return m_ReadTicket.load(std::memory_order_acquire); }
    uint32_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    uint32_t GetBlockCount() const;

private:
    struct Block;
    static Block* NewBlock(uint32_t capacity);
    Block* m_Read;               // reader's oldest block
    std::atomic<Block*> m_Write; // writer's newest block
    std::atomic<uint32_t> m_Capacity{0};
    std::atomic<uint64_t> m_ReadTicket{0};
    uint64_t m_WriteTicket = 0;
};

class TextureCache
{
public:
    TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    virtual bool IsUpright() { return m_Upright; }
    // Native texture, or 0; takes the pixel buffer's reference in every case.
    virtual uint64_t CreateTexture(host::media::CVPixelBuffer* pixelBuffer, int32_t width, int32_t height) = 0;
    virtual void ReleaseTexture(uint64_t nativeTexture);
    virtual void ScheduleRelease(TextureReleaseCallback* callback);
    virtual bool IsMetal() = 0;
    virtual ~TextureCache();

    bool HasPlatformCache() const { return m_PlatformCache != nullptr; }
    size_t GetEntryCount() const { return m_EntryCount; }
    int32_t GetPendingCount() const { return m_Pending.load(); }
    TextureReleaseQueue& GetReleaseQueue() { return *m_Queue; }
    std::weak_ptr<TextureReleaseQueue> WatchReleaseQueue() const { return m_Queue; }

    // Runs the release callbacks whose GPU work is done, in order, from the head; the step
    // the render thread takes for an entry (the ticket) once it is at the head.
    static void ConsumeCompleted(const std::shared_ptr<TextureReleaseQueue>& queue, bool metal);

protected:
    friend void ReleaseOldestEntry(TextureCache* cache);
    struct Entry
    {
        Entry* prev = nullptr;
        Entry* next = nullptr;
        uint64_t native = 0;
        host::media::CVPixelBuffer* pixelBuffer = nullptr;
        void* cvTexture = nullptr;
    };
    void PushEntry(uint64_t native, host::media::CVPixelBuffer* pixelBuffer, void* cvTexture);
    virtual void ReleaseCVTexture(void* cvTexture) = 0;
    // The platform's part of a scheduled release, on the render thread.
    virtual void IssueReleaseStep(TextureReleaseEntry* entry) = 0;
    void FreeEntries();

    void* m_PlatformCache = nullptr;
    bool m_Upright = false;
    Entry* m_Front = nullptr;
    Entry* m_Back = nullptr;
    size_t m_EntryCount = 0;
    ReadWriteSpinLock m_ListLock;
    std::shared_ptr<TextureReleaseQueue> m_Queue;
    std::atomic<int32_t> m_Pending{0};
};

// Unlinks the oldest entry and releases its texture and pixel buffer: the release callback.
void ReleaseOldestEntry(TextureCache* cache);

template <bool Metal>
class TextureCacheImp final : public TextureCache
{
public:
    TextureCacheImp();
    ~TextureCacheImp() override;
    uint64_t CreateTexture(host::media::CVPixelBuffer* pixelBuffer, int32_t width, int32_t height) override;
    bool IsMetal() override { return Metal; }

private:
    void ReleaseCVTexture(void* cvTexture) override;
    void IssueReleaseStep(TextureReleaseEntry* entry) override;
};
extern template class TextureCacheImp<true>;
extern template class TextureCacheImp<false>;

// While the device lives: waits for the GPU and runs every release it has finished, so the
// caches of playbacks destroyed at the end go before the device does.
void DrainTextureReleases();

// 16 Metal, 8, 11 and 17 OpenGL ES; none for any other renderer.
TextureCache* CreateTextureCacheForRenderer(int32_t renderer);
void DestroyTextureCache(TextureCache* cache);

class PixelBufferBlitter
{
public:
    PixelBufferBlitter() = default;
    ~PixelBufferBlitter() { DestroyBlitter(); }
    PixelBufferBlitter(const PixelBufferBlitter&) = delete;
    PixelBufferBlitter& operator=(const PixelBufferBlitter&) = delete;

    // Owns the pixel buffer from the call on.
    bool Blit(host::media::CVPixelBuffer* pixelBuffer, RenderTexture* target, bool splitAlpha);
    void CreateBlitterCache();
    void DestroyBlitter();

    TextureCache* GetCache() const { return m_Cache; }
    Texture2D* GetTexture() const { return m_Texture; }

private:
    TextureCache* m_Cache = nullptr;
    Texture2D* m_Texture = nullptr;
};
