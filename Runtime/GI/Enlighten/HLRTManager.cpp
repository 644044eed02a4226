#include "Runtime/GI/Enlighten/HLRTManager.h"
#include <algorithm>
#include <new>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

using namespace host::gi;

namespace
{
const char kSource[] = "Runtime/GI/Enlighten/HLRTManager";

Semaphore* NewSemaphore() { return VX_NEW(Semaphore, kMemGI); }

// Back to count 0: signals that arrived in between are dropped. The object stays, since the
// other side may still be inside its last signal.
void ResetSemaphore(Semaphore* semaphore) { semaphore->Reset(); }
} // namespace

int32_t ComputeEnlightenWorkerCountFor(int32_t processorCount, int32_t cpuUsagePercent)
{
    const float share = std::clamp(float(cpuUsagePercent) / 100.0f, 0.0f, 1.0f);
    int32_t count = int32_t(float(processorCount) * share);
    if (count > processorCount)
        count = processorCount;
    if (count < 2)
        count = 1;
    return count;
}

int32_t ComputeEnlightenWorkerCount(int32_t processorCount)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int32_t usage = settings != nullptr ? settings->GetTierSettings(GetGraphicsCaps().activeTier).realtimeGICPUUsage : 0;
    return ComputeEnlightenWorkerCountFor(processorCount, usage);
}

AtlasedSystem::~AtlasedSystem()
{
    for (Geo::IGeoReleasable*& texture : m_OutputTextures)
    {
        if (m_AtlasTextures != nullptr)
            m_AtlasTextures->systemRefCount.fetch_sub(1, std::memory_order_seq_cst);
        if (texture != nullptr)
            texture->Release();
        texture = nullptr;
    }
}

bool AtlasedSystem::OnSolved()
{
    if (!HasOutputWaiting())
        return false;
    HandOutputsToUpdaters();
    if (m_AtlasTextures != nullptr)
        for (int32_t slot : {kGIAtlasIrradiance, kGIAtlasDirectionality})
        {
            m_AtlasTextures->needsUpload[slot].store(true, std::memory_order_release);
            m_AtlasTextures->hasOutput[slot].store(HasValidOutput(slot), std::memory_order_release);
        }
    return true;
}

void HLRTManager::Release()
{
    this->~HLRTManager();
    Geo::Free(this, "HLRTManager this", kSource, __LINE__);
}

void HLRTManager::Update() { CpuUpdateManager::Update(); }

Enlighten::CpuSystem* HLRTManager::CreateSystem()
{
    void* memory = Geo::Allocate(sizeof(AtlasedSystem), alignof(AtlasedSystem), "AtlasedSystem", kSource, __LINE__);
    return memory != nullptr ? new (memory) AtlasedSystem() : nullptr;
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    Stop();
    m_Threads.clear_dealloc();
    m_Workers.clear_dealloc();
}

void HLRTThreadGroup::Release()
{
    this->~HLRTThreadGroup();
    VX_FREE(kMemGI, this);
}

void HLRTThreadGroup::Start()
{
    Stop();
    const size_t count = size_t(GetNumThreads());
    m_Threads.resize_filled(count, nullptr);
    m_Workers.resize_filled(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        m_Threads[i] = VX_NEW(Thread, kMemGI);
        HLRTWorkerRecord* record = VX_NEW(HLRTWorkerRecord, kMemGI);
        record->start = NewSemaphore();
        record->done = NewSemaphore();
        m_Workers[i] = record;
    }
    PrintfConsole("Setting up %d worker threads for Enlighten.\n", GetNumThreads());
    for (size_t i = 0; i < count; ++i)
    {
        HLRTWorkerRecord* record = m_Workers[i];
        record->task = nullptr;
        record->thread = m_Threads[i];
        ResetSemaphore(record->start);
        m_Threads[i]->m_Name = "EnlightenWorker";
        m_Threads[i]->Run(&HLRTWorkerMain, record, 0, -1);
    }
}

void HLRTThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        thread->SignalQuit();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Workers[i]->start->Signal();
        thread->WaitForExit(false);
    }
    for (Thread*& thread : m_Threads)
    {
        VX_DELETE(thread, kMemGI);
        thread = nullptr;
    }
    for (HLRTWorkerRecord*& record : m_Workers)
    {
        if (record == nullptr)
            continue;
        VX_DELETE(record->start, kMemGI);
        VX_DELETE(record->done, kMemGI);
        VX_DELETE(record, kMemGI);
        record = nullptr;
    }
}

int32_t HLRTThreadGroup::GetLiveThreadCount() const
{
    int32_t live = 0;
    for (Thread* thread : m_Threads)
        live += thread != nullptr && thread->IsRunning();
    return live;
}

void HLRTThreadGroup::Execute(Enlighten::ThreadGroupTask* tasks)
{
    const int32_t count = std::min<int32_t>(GetNumThreads(), int32_t(m_Workers.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        HLRTWorkerRecord* record = m_Workers[size_t(i)];
        record->task = &tasks[i];
        ResetSemaphore(record->done);
        record->start->Signal();
    }
    for (int32_t i = 0; i < count; ++i)
        m_Workers[size_t(i)]->done->Wait();
}

void* HLRTWorkerMain(void* user)
{
    HLRTWorkerRecord* record = static_cast<HLRTWorkerRecord*>(user);
    Thread& thread = *record->thread;
    thread.SetPriority(ThreadPriority::BelowNormal);
    PrintfConsole("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(GetCurrentThreadID()), int(thread.GetPriority()));
    while (!thread.IsQuitSignaled())
    {
        record->start->Wait();
        if (thread.IsQuitSignaled())
            break;
        if (record->task != nullptr)
            RunKitTask(*record->task);
        record->task = nullptr;
        ResetSemaphore(record->start);
        record->done->Signal();
    }
    return nullptr;
}

void RunKitTask(const Enlighten::ThreadGroupTask& task)
{
    while (Enlighten::ExecuteNextUnit(task.m_Worker, task.m_ThreadIndex))
        if (task.m_Limiter != nullptr && Enlighten::LimiterShouldStop(task.m_Limiter))
            break;
}
