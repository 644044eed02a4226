#include "Modules/Video/Platform/iOS/TextureCache.h"
#include <algorithm>
#include <mutex>
#include <new>
#include <vector>
#include "Host/App/RunLoop.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/TextureQueries.h"

using namespace host::media;

namespace
{
constexpr int32_t kRendererMetal = 16;
constexpr uint32_t kGLTexture2D = 3553, kGLRGBA = 6408, kGLBGRA = 0x80E1, kGLUnsignedByte = 0x1401;
constexpr double kFencePollSeconds = 0.010;
constexpr int32_t kFlushPending = 32, kWaitPending = 64;

bool IsCurrentRendererMetal() { return IsGfxDeviceCreated() && GetGfxDevice().GetRenderer() == kRendererMetal; }
} // namespace

// ---- the release queue ----

struct TextureReleaseQueue::Block
{
    std::atomic<uint64_t> read{0}, write{0};
    std::atomic<Block*> next{nullptr};
    uint32_t capacity = 0;
    TextureReleaseEntry* entries = nullptr;
};

TextureReleaseQueue::Block* TextureReleaseQueue::NewBlock(uint32_t capacity)
{
    Block* block = VX_NEW(Block, kMemVideo);
    block->capacity = capacity;
    block->entries = static_cast<TextureReleaseEntry*>(VX_MALLOC_ALIGNED(kMemVideo, sizeof(TextureReleaseEntry) * capacity, alignof(TextureReleaseEntry)));
    for (uint32_t i = 0; i < capacity; ++i)
        new (&block->entries[i]) TextureReleaseEntry();
    return block;
}

namespace
{
void FreeBlock(void* blockPointer, uint32_t capacity, TextureReleaseEntry* entries)
{
    for (uint32_t i = 0; i < capacity; ++i)
        entries[i].~TextureReleaseEntry();
    VX_FREE(kMemVideo, entries);
    (void)blockPointer;
}
} // namespace

TextureReleaseQueue::TextureReleaseQueue()
{
    m_Read = NewBlock(kFirstBlock);
    m_Write.store(m_Read);
    m_Capacity.store(kFirstBlock);
}

TextureReleaseQueue::~TextureReleaseQueue()
{
    for (Block* block = m_Read; block != nullptr;)
    {
        Block* next = block->next.load();
        FreeBlock(block, block->capacity, block->entries);
        VX_DELETE(block, kMemVideo);
        block = next;
    }
}

TextureReleaseEntry* TextureReleaseQueue::Reserve()
{
    Block* block = m_Write.load(std::memory_order_relaxed);
    const uint64_t write = block->write.load(std::memory_order_relaxed);
    if (write - block->read.load(std::memory_order_acquire) >= block->capacity)
    {
        const uint32_t total = m_Capacity.load(std::memory_order_acquire);
        if (total >= kLargestBlock)
            return nullptr;
        Block* grown = NewBlock(std::min(block->capacity * 2, kLargestBlock));
        m_Capacity.fetch_add(grown->capacity, std::memory_order_acq_rel);
        block->next.store(grown, std::memory_order_release);
        m_Write.store(grown, std::memory_order_release);
        block = grown;
    }
    TextureReleaseEntry& entry = block->entries[block->write.load(std::memory_order_relaxed) % block->capacity];
    entry.callback = nullptr;
    entry.cache = nullptr;
    entry.completed.store(false, std::memory_order_relaxed);
    entry.fence = nullptr;
    entry.ticket = m_WriteTicket++;
    return &entry;
}

void TextureReleaseQueue::Publish()
{
    Block* block = m_Write.load(std::memory_order_relaxed);
    block->write.fetch_add(1, std::memory_order_release);
}

TextureReleaseEntry* TextureReleaseQueue::Head()
{
    for (;;)
    {
        Block* block = m_Read;
        const uint64_t read = block->read.load(std::memory_order_relaxed);
        if (read != block->write.load(std::memory_order_acquire))
            return &block->entries[read % block->capacity];
        Block* next = block->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        // Drained, and the writer has moved on: it never writes here again.
        m_Read = next;
        m_Capacity.fetch_sub(block->capacity, std::memory_order_acq_rel);
        FreeBlock(block, block->capacity, block->entries);
        VX_DELETE(block, kMemVideo);
    }
}

void TextureReleaseQueue::Advance()
{
    m_Read->read.fetch_add(1, std::memory_order_release);
    m_ReadTicket.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t TextureReleaseQueue::GetBlockCount() const
{
    uint32_t n = 0;
    for (const Block* block = m_Read; block != nullptr; block = block->next.load())
        ++n;
    return n;
}

// ---- the cache ----

namespace
{
// Every release queue alive, for the drain at the video module's end.
std::mutex s_QueuesLock;
std::vector<std::weak_ptr<TextureReleaseQueue>> s_Queues;

void ConsumeStep(int32_t, void* data)
{
    TextureCache::ConsumeCompleted(*static_cast<std::shared_ptr<TextureReleaseQueue>*>(data), false);
}
} // namespace

TextureCache::TextureCache() : m_Queue(std::make_shared<TextureReleaseQueue>())
{
    std::lock_guard<std::mutex> lock(s_QueuesLock);
    s_Queues.erase(std::remove_if(s_Queues.begin(), s_Queues.end(), [](const std::weak_ptr<TextureReleaseQueue>& q) { return q.expired(); }), s_Queues.end());
    s_Queues.push_back(m_Queue);
}

void DrainTextureReleases()
{
    if (!IsGfxDeviceCreated())
        return;
    std::vector<std::shared_ptr<TextureReleaseQueue>> live;
    {
        std::lock_guard<std::mutex> lock(s_QueuesLock);
        for (const std::weak_ptr<TextureReleaseQueue>& q : s_Queues)
            if (std::shared_ptr<TextureReleaseQueue> queue = q.lock())
                live.push_back(std::move(queue));
    }
    GfxDevice& device = GetGfxDevice();
    // Every fence is signalled once the GPU has finished; finishing again waits for the steps.
    device.FinishCommands();
    for (std::shared_ptr<TextureReleaseQueue>& queue : live)
        device.IssuePluginEventAndData(&ConsumeStep, 0, &queue);
    device.FinishCommands();
}

TextureCache::~TextureCache() { FreeEntries(); }

void TextureCache::FreeEntries()
{
    for (Entry* entry = m_Front; entry != nullptr;)
    {
        Entry* next = entry->next;
        if (entry->cvTexture)
            ReleaseCVTexture(entry->cvTexture);
        CVPixelBufferRelease(entry->pixelBuffer);
        VX_DELETE(entry, kMemVideo);
        entry = next;
    }
    m_Front = m_Back = nullptr;
    m_EntryCount = 0;
}

void TextureCache::PushEntry(uint64_t native, CVPixelBuffer* pixelBuffer, void* cvTexture)
{
    Entry* entry = VX_NEW(Entry, kMemVideo);
    entry->native = native;
    entry->pixelBuffer = pixelBuffer;
    entry->cvTexture = cvTexture;
    ReadWriteSpinLock::AutoWriteLock lock(m_ListLock);
    entry->next = m_Front;
    if (m_Front)
        m_Front->prev = entry;
    m_Front = entry;
    if (!m_Back)
        m_Back = entry;
    ++m_EntryCount;
}

void ReleaseOldestEntry(TextureCache* cache)
{
    TextureCache::Entry* entry;
    {
        ReadWriteSpinLock::AutoWriteLock lock(cache->m_ListLock);
        entry = cache->m_Back;
        if (!entry)
            return;
        cache->m_Back = entry->prev;
        if (cache->m_Back)
            cache->m_Back->next = nullptr;
        else
            cache->m_Front = nullptr;
        --cache->m_EntryCount;
    }
    if (entry->cvTexture)
        cache->ReleaseCVTexture(entry->cvTexture);
    CVPixelBufferRelease(entry->pixelBuffer);
    VX_DELETE(entry, kMemVideo);
}

void TextureCache::ReleaseTexture(uint64_t) { ScheduleRelease(&ReleaseOldestEntry); }

void TextureCache::ConsumeCompleted(const std::shared_ptr<TextureReleaseQueue>& queue, bool metal)
{
    // A cache's last callback destroys it; the queue itself lives on in the caller's reference.
    while (TextureReleaseEntry* head = queue->Head())
    {
        if (metal)
        {
            if (!head->completed.load(std::memory_order_acquire))
                return;
        }
        else if (head->fence == nullptr)
        {
            if (!head->completed.load(std::memory_order_acquire))
                return;
        }
        else
        {
            const uint32_t result = ClientWaitSync(head->fence, 0, 0);
            if (result != kGLConditionSatisfied && result != kGLAlreadySignaled)
                return;
            DeleteSync(head->fence);
            head->fence = nullptr;
        }
        TextureReleaseCallback* callback = head->callback;
        TextureCache* cache = head->cache;
        queue->Advance();
        cache->m_Pending.fetch_sub(1, std::memory_order_acq_rel);
        callback(cache);
    }
}

void TextureCache::ScheduleRelease(TextureReleaseCallback* callback)
{
    const int32_t n = m_Pending.fetch_add(1, std::memory_order_acq_rel) + 1;
    GfxDevice* device = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    if (device && n > kWaitPending)
        device->FinishCommands();
    else if (device && n > kFlushPending)
        device->FlushCommands();
    TextureReleaseEntry* entry = m_Queue->Reserve();
    // Full: every block holds a pending release. Wait for the GPU and take what it finished
    // rather than overwrite an entry whose frame may still be read.
    while (entry == nullptr)
    {
        if (!device)
        {
            m_Pending.fetch_sub(1, std::memory_order_acq_rel);
            callback(this);
            return;
        }
        device->FinishCommands();
        // Finishing waits for the render thread too, so the step has run before the data goes.
        std::pair<std::shared_ptr<TextureReleaseQueue>, bool> drain(m_Queue, IsMetal());
        device->IssuePluginEventAndData(
            [](int32_t, void* data) {
                auto* q = static_cast<std::pair<std::shared_ptr<TextureReleaseQueue>, bool>*>(data);
                ConsumeCompleted(q->first, q->second);
            },
            0, &drain);
        device->FinishCommands();
        entry = m_Queue->Reserve();
    }
    entry->callback = callback;
    entry->cache = this;
    m_Queue->Publish();
    IssueReleaseStep(entry);
}

// ---- the two caches ----

template <bool Metal>
TextureCacheImp<Metal>::TextureCacheImp()
{
    // The media kit has no Metal texture cache: that creation fails and no frame is wrapped.
    if constexpr (!Metal)
    {
        IMainContextGLES* shell = gMainContextGLES.Get();
        CVOpenGLESTextureCache* cache = nullptr;
        if (shell && CVOpenGLESTextureCacheCreate(nullptr, nullptr, shell->GetMainContext(), nullptr, &cache) == kCVReturnSuccess)
            m_PlatformCache = cache;
    }
}

template <bool Metal>
TextureCacheImp<Metal>::~TextureCacheImp()
{
    FreeEntries();
    if constexpr (!Metal)
        CVOpenGLESTextureCacheRelease(static_cast<CVOpenGLESTextureCache*>(m_PlatformCache));
    m_PlatformCache = nullptr;
}

template <bool Metal>
void TextureCacheImp<Metal>::ReleaseCVTexture(void* cvTexture)
{
    if constexpr (!Metal)
        CVOpenGLESTextureRelease(static_cast<CVOpenGLESTexture*>(cvTexture));
}

template <bool Metal>
uint64_t TextureCacheImp<Metal>::CreateTexture(CVPixelBuffer* pixelBuffer, int32_t width, int32_t height)
{
    if (!m_PlatformCache)
    {
        CVPixelBufferRelease(pixelBuffer);
        return 0;
    }
    if constexpr (Metal)
    {
        CVPixelBufferRelease(pixelBuffer);
        return 0;
    }
    else
    {
        auto* cache = static_cast<CVOpenGLESTextureCache*>(m_PlatformCache);
        CVOpenGLESTextureCacheFlush(cache, 0);
        CVOpenGLESTexture* texture = nullptr;
        if (CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, pixelBuffer, nullptr, kGLTexture2D, kGLRGBA, width, height, kGLBGRA, kGLUnsignedByte, 0,
                                                         &texture) != kCVReturnSuccess ||
            texture == nullptr)
        {
            CVPixelBufferRelease(pixelBuffer);
            return 0;
        }
        const uint64_t native = CVOpenGLESTextureGetName(texture);
        PushEntry(native, pixelBuffer, texture);
        return native;
    }
}

namespace
{
// The queue is the cache's: a poll left on the run loop when the cache has gone (its last
// release ran in the module's drain) must not keep the queue and its blocks past the module.
struct FencePoll
{
    std::weak_ptr<TextureReleaseQueue> queue;
    TextureReleaseEntry* entry;
    uint64_t ticket;
};
// Owned by whatever holds it next (a run-loop block, a render-thread step), so a step that never
// runs frees it too.
typedef std::shared_ptr<FencePoll> FencePollRef;

void IssueStep(PluginEventAndDataFunc step, FencePollRef poll)
{
    GetGfxDevice().IssuePluginEventAndData(step, 0, new FencePollRef(std::move(poll)));
}

FencePollRef TakePoll(void* data)
{
    auto* held = static_cast<FencePollRef*>(data);
    FencePollRef poll = std::move(*held);
    delete held;
    return poll;
}

void PollFence(int32_t, void* data);

void SchedulePoll(FencePollRef poll)
{
    host::app::GetMainRunLoop().DispatchMain([poll] {
        host::app::GetMainRunLoop().Perform(
            [poll] {
                if (IsGfxDeviceCreated())
                    IssueStep(&PollFence, poll);
            },
            kFencePollSeconds);
    });
}

void PollFence(int32_t, void* data)
{
    FencePollRef poll = TakePoll(data);
    const std::shared_ptr<TextureReleaseQueue> queue = poll->queue.lock();
    if (!queue)
        return;
    // Past the ticket: taken already (a writer that found the queue full, or a drain).
    if (queue->GetReadTicket() == poll->ticket)
        TextureCache::ConsumeCompleted(queue, false);
    if (queue->GetReadTicket() <= poll->ticket)
        SchedulePoll(std::move(poll));
}

void InsertFence(int32_t, void* data)
{
    FencePollRef poll = TakePoll(data);
    const std::shared_ptr<TextureReleaseQueue> queue = poll->queue.lock();
    if (!queue)
        return;
    poll->entry->fence = FenceSync(kGLSyncGPUCommandsComplete, 0);
    if (poll->entry->fence == nullptr)
    {
        // No sync objects: finishing stands in for the fence.
        if (IsGfxDeviceCreated())
            GetGfxDevice().FinishCommands();
        poll->entry->completed.store(true, std::memory_order_release);
    }
    SchedulePoll(std::move(poll));
}

void CompleteMetalEntry(int32_t, void* data)
{
    // No Metal command buffer exists on this host to carry a completion handler: nothing of
    // this cache's is in flight, so the entry completes at once, in order.
    FencePollRef poll = TakePoll(data);
    const std::shared_ptr<TextureReleaseQueue> queue = poll->queue.lock();
    if (!queue)
        return;
    poll->entry->completed.store(true, std::memory_order_release);
    if (queue->GetReadTicket() == poll->ticket)
        TextureCache::ConsumeCompleted(queue, true);
}
} // namespace

template <bool Metal>
void TextureCacheImp<Metal>::IssueReleaseStep(TextureReleaseEntry* entry)
{
    FencePollRef poll = std::make_shared<FencePoll>(FencePoll{m_Queue, entry, entry->ticket});
    if (!IsGfxDeviceCreated())
    {
        CompleteMetalEntry(0, new FencePollRef(std::move(poll)));
        return;
    }
    IssueStep(Metal ? &CompleteMetalEntry : &InsertFence, std::move(poll));
}

template class TextureCacheImp<true>;
template class TextureCacheImp<false>;

TextureCache* CreateTextureCacheForRenderer(int32_t renderer)
{
    if (renderer == kRendererMetal)
        return VX_NEW(TextureCacheImp<true>, kMemVideo);
    if (renderer == 8 || renderer == 11 || renderer == 17)
        return VX_NEW(TextureCacheImp<false>, kMemVideo);
    return nullptr;
}

void DestroyTextureCache(TextureCache* cache)
{
    if (cache)
        VX_DELETE(cache, kMemVideo);
}

// ---- the blitter ----

void PixelBufferBlitter::CreateBlitterCache() { m_Cache = CreateTextureCacheForRenderer(IsGfxDeviceCreated() ? GetGfxDevice().GetRenderer() : 0); }

void PixelBufferBlitter::DestroyBlitter()
{
    if (m_Texture)
    {
        if (IsGfxDeviceCreated())
            GetGfxDevice().UnregisterNativeTexture(m_Texture->GetTextureID());
        DeleteObjectInternal(m_Texture);
        m_Texture = nullptr;
    }
    if (m_Cache)
    {
        m_Cache->ScheduleRelease([](TextureCache* cache) { DestroyTextureCache(cache); });
        m_Cache = nullptr;
    }
}

bool PixelBufferBlitter::Blit(CVPixelBuffer* pixelBuffer, RenderTexture* target, bool splitAlpha)
{
    if (!m_Cache)
    {
        CVPixelBufferRelease(pixelBuffer);
        return false;
    }
    if (m_Cache->IsMetal() != IsCurrentRendererMetal())
    {
        DestroyBlitter();
        CreateBlitterCache();
        if (!m_Cache)
        {
            CVPixelBufferRelease(pixelBuffer);
            return false;
        }
    }
    const int32_t w = int32_t(pixelBuffer->GetWidth()), h = int32_t(pixelBuffer->GetHeight());
    const uint64_t native = m_Cache->CreateTexture(pixelBuffer, w, h);
    if (native == 0)
        return false;
    if (!m_Texture)
    {
        m_Texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemBaseObject);
        m_Texture->SetHideFlags(61);
        m_Texture->InitTexture(w, h, kTexFormatARGB32, kTextureCreateExternal, 1, -1, nullptr, 2);
        m_Texture->SetFilterMode(0);
        m_Texture->SetWrapMode(1);
    }
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        device.UnregisterNativeTexture(m_Texture->GetTextureID());
        device.RegisterNativeTexture(m_Texture->GetTextureID(), reinterpret_cast<void*>(uintptr_t(native)), kTexDim2D);
    }
    m_Texture->ApplySettings();
    BlitDecodePass(splitAlpha ? kVideoDecodeFlipRGBASplitToRGBA : kVideoDecodeFlipRGBAToRGBA, m_Texture, target);
    m_Cache->ReleaseTexture(native);
    return true;
}
