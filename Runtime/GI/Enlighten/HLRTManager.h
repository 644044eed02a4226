#pragma once
// The engine's side of the kit's update manager: the manager subclass that makes atlased
// systems, the thread group of "EnlightenWorker" threads the kit drives, and the rule that
// sizes the group.
#include <cstdint>
#include "Host/GI/UpdateManager.h"
#include "Runtime/Utilities/DynamicArray.h"

struct GIAtlasTextures;
class Thread;
class Semaphore;

// realtimeGICPUUsage of the active tier as a share of the processors, at least 1.
int32_t ComputeEnlightenWorkerCount(int32_t processorCount);
// The same rule for a given percentage.
int32_t ComputeEnlightenWorkerCountFor(int32_t processorCount, int32_t cpuUsagePercent);

// A solved system that reports its outputs to its atlas record; owns its two output textures.
class AtlasedSystem : public host::gi::Enlighten::CpuSystem
{
public:
    AtlasedSystem() : host::gi::Enlighten::CpuSystem(0) {}
    ~AtlasedSystem() override;
    bool OnSolved() override;

    GIAtlasTextures* m_AtlasTextures = nullptr;
    // Irradiance and directionality; their owner arrives with the GPU texture updater.
    host::gi::Geo::IGeoReleasable* m_OutputTextures[2] = {nullptr, nullptr};
};

class HLRTManager : public host::gi::Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const host::gi::Enlighten::UpdateManagerProperties& properties) : MultithreadCpuUpdateManager(properties) {}
    ~HLRTManager() override = default;
    void Release() override;
    void Update() override;
    host::gi::Enlighten::CpuSystem* CreateSystem() override;
};

struct HLRTWorkerRecord
{
    Thread* thread = nullptr;
    host::gi::Enlighten::ThreadGroupTask* task = nullptr;
    Semaphore* start = nullptr;
    Semaphore* done = nullptr;
};

class HLRTThreadGroup : public host::gi::Enlighten::IThreadGroup
{
public:
    explicit HLRTThreadGroup(int32_t threadCount) : m_ThreadCount(threadCount) {}
    ~HLRTThreadGroup() override;
    void Release() override;
    void Start() override;
    void Stop() override;
    int32_t GetNumThreads() const override { return m_ThreadCount; }
    void Execute(host::gi::Enlighten::ThreadGroupTask* tasks) override;

    // Threads that exist now.
    int32_t GetLiveThreadCount() const;

private:
    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads{kMemDynamicArray};
    dynamic_array<HLRTWorkerRecord*> m_Workers{kMemDynamicArray};
};

void* HLRTWorkerMain(void* record);
void RunKitTask(const host::gi::Enlighten::ThreadGroupTask& task);
