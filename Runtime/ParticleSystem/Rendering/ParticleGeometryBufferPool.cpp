#include "Runtime/ParticleSystem/Rendering/ParticleGeometryBufferPool.h"
#include <algorithm>
#include <cmath>
#include <typeinfo>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
constexpr uint64_t kStartSize[2] = {32768, 8192};

struct PoolState
{
    dynamic_array<PooledGeometryBuffer> pools[2]{dynamic_array<PooledGeometryBuffer>(kMemParticles), dynamic_array<PooledGeometryBuffer>(kMemParticles)};
    dynamic_array<GfxBuffer*> pendingRelease{kMemParticles};
    ReadWriteLock lock;
    uint64_t wantedSize[2] = {kStartSize[0], kStartSize[1]};
    uint64_t wantedCount[2] = {1, 1};
    bool shuttingDown = false;
    uint32_t callbackDevice = 0; // serial of the device the frame event is registered with
    uint32_t mainParity = 0;
    uint32_t renderParity = 0;
};

PoolState& State()
{
    static PoolState state;
    return state;
}

uint64_t SizeOf(const PooledGeometryBuffer& entry) { return entry.buffer != nullptr ? entry.buffer->desc.size : 0; }

bool ServesDevice(GfxDevice& device)
{
    if (typeid(device) != typeid(GfxDeviceClient))
        return false;
    switch (device.GetRenderer())
    {
        case 13:
        case kGfxRendererMetal:
        case 18:
        case 21:
        case 22:
        case 23:
            return false;
        default:
            return device.GetFrameSyncPoint() == 0;
    }
}

GfxBuffer* MakeBuffer(GfxDevice& device, uint64_t size, uint32_t target)
{
    GfxBufferDesc desc;
    desc.size = uint32_t(size);
    desc.target = target;
    desc.usage = 1;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, nullptr, uint32_t(size));
    return buffer;
}
} // namespace

namespace ParticleGeometryBufferPool
{
void Create()
{
    PoolState& s = State();
    // No buffer is in use yet: the two sides start in step even when a shutdown on a device
    // without render thread flipped only one of them.
    s.mainParity = s.renderParity = 0;
    RenderBufferManager* manager = GetRenderBufferManager();
    for (int i = 0; i < 2; ++i)
    {
        s.pools[i].resize_initialized(1, PooledGeometryBuffer{});
        s.wantedSize[i] = kStartSize[i];
        s.wantedCount[i] = 1;
        s.pools[i][0].buffer = manager != nullptr ? manager->GetBuffers().Acquire(kStartSize[i], uint32_t(i + 1), 0) : nullptr;
    }
    CallbackArrayBase<>& cleanup = GlobalCallbacks::Get().beforeCleanupAllObjects;
    if (!cleanup.IsRegistered(&Shutdown))
        cleanup.Register(&Shutdown);
}

DynamicBufferRef Acquire(GfxDevice& device, uint32_t target, uint64_t bytes)
{
    PoolState& s = State();
    // Once per device: a device made after an earlier one was destroyed needs it again.
    if (s.callbackDevice != device.GetSerial())
    {
        device.AddDeviceEventCallback(&OnDeviceFrame);
        s.callbackDevice = device.GetSerial();
    }
    if (!ServesDevice(device))
        return DynamicBufferRef();
    if (s.pools[0].empty())
        Create();
    const int i = target == kGfxBufferTargetVertex ? 0 : 1;
    ReadWriteLock::AutoReadLock read(s.lock);
    const uint32_t a = s.mainParity;
    bool allInUse = true;
    for (PooledGeometryBuffer& entry : s.pools[i])
    {
        if (entry.inUse[a] != 0)
            continue;
        allInUse = false;
        if (entry.mapping != nullptr && SizeOf(entry) >= bytes)
        {
            entry.inUse[a] = 1;
            DynamicBufferRef chunk;
            chunk.buffer = entry.buffer;
            chunk.standalone = true;
            chunk.usage = target;
            chunk.mapped = entry.mapping;
            return chunk;
        }
    }
    if (allInUse)
        s.wantedCount[i] += 1;
    if (!s.pools[i].empty() && SizeOf(s.pools[i][0]) < bytes)
    {
        // The next power of 1.5 at or above the request.
        const float steps = std::ceil(std::log(float(bytes)) / 0.4054651f);
        s.wantedSize[i] = std::max(s.wantedSize[i], uint64_t(std::floor(std::pow(1.5f, steps))));
    }
    return DynamicBufferRef();
}

void OnDeviceFrame(GfxDevice* device, int32_t flag)
{
    PoolState& s = State();
    if (flag == 0)
    {
        s.mainParity ^= 1;
        return;
    }
    ParticleSystem::SyncRenderJobs();
    const uint32_t p = s.renderParity;
    for (GfxBuffer* buffer : s.pendingRelease)
        device->DeleteBuffer(buffer);
    s.pendingRelease.clear();
    for (int i = 0; i < 2; ++i)
    {
        dynamic_array<PooledGeometryBuffer>& pool = s.pools[i];
        if (!pool.empty() && SizeOf(pool[0]) < s.wantedSize[i])
        {
            ReadWriteLock::AutoWriteLock write(s.lock);
            for (PooledGeometryBuffer& entry : pool)
            {
                s.pendingRelease.push_back(entry.buffer);
                if (entry.mapping != nullptr && entry.inUse[p] == 0)
                    device->EndBufferWrite(entry.buffer, 0);
                entry.buffer = MakeBuffer(*device, s.wantedSize[i], uint32_t(i + 1));
                entry.mapping = nullptr;
            }
        }
        if (!pool.empty() && pool.size() < s.wantedCount[i])
        {
            ReadWriteLock::AutoWriteLock write(s.lock);
            const size_t from = pool.size();
            pool.resize_initialized(size_t(s.wantedCount[i]), PooledGeometryBuffer{});
            for (size_t k = from; k < pool.size(); ++k)
                pool[k].buffer = MakeBuffer(*device, s.wantedSize[i], uint32_t(i + 1));
        }
    }
    ReadWriteLock::AutoReadLock read(s.lock);
    for (dynamic_array<PooledGeometryBuffer>& pool : s.pools)
        for (PooledGeometryBuffer& entry : pool)
        {
            if (s.shuttingDown)
            {
                if (entry.inUse[p] == 0 && entry.mapping != nullptr)
                    device->EndBufferWrite(entry.buffer, 0);
                entry.mapping = nullptr;
            }
            else if (entry.inUse[p] != 0 || entry.mapping == nullptr)
            {
                entry.mapping = entry.buffer != nullptr ? device->BeginBufferWrite(entry.buffer, 0, 0) : nullptr;
                entry.inUse[p] = 0;
            }
        }
    s.renderParity ^= 1;
    s.shuttingDown = false;
}

void Shutdown()
{
    PoolState& s = State();
    if (s.pools[0].empty())
        return;
    {
        ReadWriteLock::AutoWriteLock write(s.lock);
        s.shuttingDown = true;
    }
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        device->RunOnDeviceThread(&OnDeviceFrame);
        device->WaitOnCPUFence(device->InsertCPUFence());
    }
    RenderBufferManager* manager = GetRenderBufferManager();
    auto giveBack = [&](GfxBuffer* buffer) {
        if (buffer == nullptr)
            return;
        if (manager != nullptr)
            manager->GetBuffers().Release(buffer);
        else if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DeleteBuffer(buffer);
    };
    for (GfxBuffer* buffer : s.pendingRelease)
        giveBack(buffer);
    for (dynamic_array<PooledGeometryBuffer>& pool : s.pools)
    {
        for (PooledGeometryBuffer& entry : pool)
            giveBack(entry.buffer);
        pool.clear();
        pool.shrink_to_fit();
    }
    s.pendingRelease.clear();
    s.pendingRelease.shrink_to_fit();
}

uint32_t GetBufferCount(int pool) { return uint32_t(State().pools[pool].size()); }
const PooledGeometryBuffer* GetBuffer(int pool, uint32_t index) { return &State().pools[pool][index]; }
uint64_t GetWantedSize(int pool) { return State().wantedSize[pool]; }
uint64_t GetWantedCount(int pool) { return State().wantedCount[pool]; }
} // namespace ParticleGeometryBufferPool
