#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include <atomic>
#include <new>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/ResourceIDAllocator.h"
#include "Runtime/GfxDevice/DeviceFrameCallbacks.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kResourcePages = 1024, kResourcePageSize = 1024;

// Readers in the back ends take no lock: a page is published only once it is complete.
struct TextureResourceTable
{
    std::atomic<void**> pages[kResourcePages] = {};
    uint8_t freedByDevice = 1;
    // The writers' lock: a counter of holders and waiters, and the semaphore the waiters sleep on.
    std::atomic<int32_t> lockCount{0};
    Semaphore lockSemaphore;
};
TextureResourceTable s_Resources;

std::atomic<uint32_t> s_ComputeBufferIDs{0};

FixedBlockAllocator* s_InstancedPool = nullptr;
FixedBlockAllocator* s_IndirectPool = nullptr;
RuntimeInitCleanupNode s_IntermediateRendererPoolsNode;
} // namespace

// One table of texture ids for the whole engine (base 11, reuse delay 1024), reset at shut-down
// after the objects holding ids are gone.
TextureID CreateTextureID() { return TextureID{int32_t(GetTextureIDTable().CreateID())}; }

void FreeTextureID(TextureID id) { GetTextureIDTable().FreeID(uint32_t(id.m_ID)); }

void ResetTextureIDsForTests() { GetTextureIDTable().Reset(); }

void TextureIdMapLock()
{
    if (s_Resources.lockCount.fetch_add(1, std::memory_order_acquire) >= 1)
        s_Resources.lockSemaphore.Wait();
}

void TextureIdMapUnlock()
{
    if (s_Resources.lockCount.fetch_sub(1, std::memory_order_release) > 1)
        s_Resources.lockSemaphore.Signal();
}

void UpdateResource(TextureID id, void* resource)
{
    const uint32_t value = uint32_t(id.m_ID);
    if (value >= kResourcePages * kResourcePageSize)
    {
        ErrorString(Format("Resource ID out of range in %s: %u (max is %u)", "UpdateResource", value, kResourcePages * kResourcePageSize - 1).c_str());
        return;
    }
    TextureIdMapLock();
    std::atomic<void**>& slot = s_Resources.pages[value >> 10];
    void** page = slot.load(std::memory_order_relaxed);
    if (page == nullptr)
    {
        page = new (std::nothrow) void*[kResourcePageSize]();
        if (page != nullptr)
        {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            slot.store(page, std::memory_order_release);
        }
    }
    if (page != nullptr)
        page[value & 0x3FF] = resource;
    TextureIdMapUnlock();
}

void* LookupResource(TextureID id)
{
    const uint32_t value = uint32_t(id.m_ID);
    if (value >= kResourcePages * kResourcePageSize)
    {
        ErrorString(Format("Resource ID out of range in %s: %u (max is %u)", "GetResource", value, kResourcePages * kResourcePageSize - 1).c_str());
        return nullptr;
    }
    void** page = s_Resources.pages[value >> 10].load(std::memory_order_acquire);
    return page != nullptr ? page[value & 0x3FF] : nullptr;
}

int32_t GetTextureResourcePageCount()
{
    int32_t count = 0;
    for (const std::atomic<void**>& page : s_Resources.pages)
        count += page.load(std::memory_order_relaxed) != nullptr ? 1 : 0;
    return count;
}

void ClearTextureResourceTable()
{
    TextureIdMapLock();
    for (std::atomic<void**>& page : s_Resources.pages)
        delete[] page.exchange(nullptr);
    TextureIdMapUnlock();
}

uint32_t CreateComputeBufferIDValue() { return s_ComputeBufferIDs.fetch_add(1, std::memory_order_seq_cst) + 1; }

FixedBlockAllocator* GetInstancedMeshIntermediateRendererPool() { return s_InstancedPool; }
FixedBlockAllocator* GetIndirectMeshIntermediateRendererPool() { return s_IndirectPool; }

REGISTER_RUNTIME_INIT_CLEANUP(
    s_IntermediateRendererPoolsNode,
    [](void*) {
        s_InstancedPool = VX_NEW(FixedBlockAllocator, kMemPoolAlloc, kMemPoolAlloc, 328, 16 * 1024, 16);
        s_IndirectPool = VX_NEW(FixedBlockAllocator, kMemPoolAlloc, kMemPoolAlloc, 328, 16 * 1024, 16);
    },
    [](void*) {
        VX_DELETE(s_InstancedPool, kMemPoolAlloc);
        VX_DELETE(s_IndirectPool, kMemPoolAlloc);
        s_InstancedPool = s_IndirectPool = nullptr;
    },
    -1, nullptr);

int32_t ShaderModelForRequirements(uint32_t a)
{
    static const int32_t kModels[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    const uint32_t m = ~a;
    auto none = [m](uint32_t bits) { return (m & bits) == 0; };
    int32_t level;
    if (none(0x13DEEB))
        level = 7;
    else if (none(0x1EEB))
        level = 4;
    else if (none(0xEEB))
        level = 3;
    else if (none(0xE3))
        level = 2;
    else if ((m & 0x21) != 0)
        level = (m & 1) != 0 ? -1 : 0;
    else
        level = 1;
    if (none(0x10CEEB) && level <= 3)
        level = 5;
    if (level < 6)
    {
        if (none(0x131EEB))
            level = 6;
        if (level <= 6)
        {
            if (none(0x24000))
                level = 7;
            else
            {
                auto raise = [&level](bool when, int32_t to) {
                    if (when && level < to)
                        level = to;
                };
                raise((a & (1u << 3)) != 0 && level < 2, 2);
                raise((a & ((1u << 10) | (1u << 11))) != 0, 3);
                raise((a & (1u << 12)) != 0, 4);
                raise((a & ((1u << 14) | (1u << 20))) != 0, 5);
                raise((a & (1u << 17)) != 0, 6);
                raise((a & (1u << 18)) != 0, 7);
            }
        }
    }
    if (level == -1)
        level = 2;
    return kModels[level];
}


RectInt FitRectKeepingAspect(int32_t cw, int32_t ch, int32_t tw, int32_t th)
{
    RectInt r;
    if (cw == 0 || ch == 0)
        return r;
    if (int64_t(cw) * th < int64_t(ch) * tw)
    {
        r.height = th;
        r.width = int32_t(int64_t(cw) * th / ch);
    }
    else
    {
        r.width = tw;
        r.height = int32_t(int64_t(ch) * tw / cw);
    }
    r.x = (tw - r.width) / 2;
    r.y = (th - r.height) / 2;
    return r;
}

int32_t FirstFittingMipLevel(int32_t skip, int32_t mips, int32_t w, int32_t h, bool downscaled)
{
    int32_t level = skip;
    while (level > 0 && !((w >> level) > 7 && (h >> level) > 7))
        --level;
    // Downscaled data starts one level down the chain: one level fewer is left out, and the
    // sizes below are those of the full-size level it stands for.
    int32_t sizeLevel = level;
    if (downscaled && level > 0)
        --level;
    if (level > mips - 1)
    {
        sizeLevel -= level - (mips - 1);
        level = mips - 1;
    }
    if (level < 0)
        level = 0;
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    auto size = [](int32_t v, int32_t l) { return (v >> l) > 0 ? (v >> l) : 1; };
    while (level < mips - 1 && (size(w, sizeLevel) > maxSize || size(h, sizeLevel) > maxSize))
    {
        ++level;
        ++sizeLevel;
    }
    return level;
}

bool SkipMipLevelsToFit(int32_t skip, int32_t format, int32_t mips, uint64_t& offset, int32_t& width, int32_t& height, int32_t& levels, bool downscaled)
{
    levels = FirstFittingMipLevel(skip, mips, width, height, downscaled);
    for (int32_t l = 0; l < levels; ++l)
    {
        offset += uint64_t(CalculateMipLevelSize(width, height, TextureFormat(format), 0));
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    return width <= maxSize && height <= maxSize;
}

int32_t HalfFloatFallbackFormat(int32_t format)
{
    return format == 24 && GetGraphicsCaps().IsFormatSupported(GraphicsFormat(48), kUsageSample, 0) ? 17 : 4;
}

// ---- Device operations served here ----

TextureID GfxDevice::CreateTextureID() { return ::CreateTextureID(); }
void GfxDevice::FreeTextureID(TextureID texture) { ::FreeTextureID(texture); }
void GfxDevice::RegisterNativeTexture(TextureID texture, void* resource, int32_t) { UpdateResource(texture, resource); }
void GfxDevice::UnregisterNativeTexture(TextureID texture) { UpdateResource(texture, nullptr); }
uint32_t GfxDevice::CreateComputeBufferID() { return CreateComputeBufferIDValue(); }

TextureID GfxDevice::AllocateOwnedTextureID()
{
    const TextureID id = CreateTextureID();
    m_OwnedTextureIDs.push_back(id.m_ID);
    return id;
}

void GfxDevice::ResetFrameStats() { m_FrameStats.Reset(); }

void GfxDevice::BeginFrameStats()
{
    m_FrameStats.insideFrame = 1;
    m_FrameStats.frameStartTime = GetTimeSinceStartup();
}

void GfxDevice::EndFrameStats()
{
    m_FrameStats.insideFrame = 0;
    m_FrameStats.frameTime += float(GetTimeSinceStartup() - m_FrameStats.frameStartTime);
}

void GfxDevice::SaveFrameStats() { m_SavedFrameStats.CopyCountersFrom(m_FrameStats); }
void GfxDevice::RestoreFrameStats() { m_FrameStats.CopyCountersFrom(m_SavedFrameStats); }

GfxAsyncReadbackData* GfxDevice::CreateAsyncReadbackData() { return VX_NEW(GfxAsyncReadbackData, m_MemLabel); }

void GfxDevice::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data != nullptr)
        VX_DELETE(data, m_MemLabel);
}

void GfxDevice::RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest*)
{
    if (data == nullptr)
        return;
    ErrorString("This GfxDevice does not support asynchronous readback");
    data->status = GfxAsyncReadbackData::kNoResult;
}

void GfxDevice::IssuePluginEvent(PluginEventFunc callback, int32_t eventId)
{
    BeginPluginEvent();
    callback(eventId);
    EndPluginEvent();
}

void GfxDevice::IssuePluginEventAndData(PluginEventAndDataFunc callback, int32_t eventId, void* data) { callback(eventId, data); }
void GfxDevice::IssuePluginDataCallback(PluginEventAndDataFunc callback, void* data) { IssuePluginEventAndData(callback, 6, data); }

void GfxDevice::IssuePluginCustomTextureUpdate(PluginTextureUpdateFunc, void*)
{
    ErrorString("IssuePluginCustomTextureUpdate is not supported by this GfxDevice");
}

void GfxDevice::NotifyPluginsOfDeviceEvent(int32_t eventType)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice* realDevice = GetUncheckedRealGfxDevice();
    GfxDevice& real = realDevice != nullptr ? *realDevice : *this;
    const int32_t count = GetRenderingPluginCount();
    for (int32_t i = 0; i < count; ++i)
    {
        real.BeginPluginEvent();
        CallRenderingPluginCallback(i, eventType);
        real.EndPluginEvent();
    }
}
