#include "Runtime/Transform/TransformChangeDispatch.h"
#include <atomic>
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
TransformChangeDispatch* s_Dispatch = nullptr;
RuntimeInitCleanupNode s_DispatchNode;
constexpr unsigned kBatchSize = 32;
constexpr int kStackFences = 124;

// A failed registration hands out -1; a shift by it is undefined.
bool IsSystemIndex(int32_t system) { return system >= 0 && system < kMaxTransformChangeSystems; }
}
REGISTER_RUNTIME_INIT_CLEANUP(
    s_DispatchNode, [](void*) { CreateTransformChangeDispatch(); }, [](void*) { DestroyTransformChangeDispatch(); }, -2, nullptr);

void CreateTransformChangeDispatch()
{
    if (s_Dispatch != nullptr)
        return;
    s_Dispatch = VX_NEW(TransformChangeDispatch, kMemDefault);
    // Made on first use, it stays for the systems registered in it, whichever start-up scope is open.
    MarkRuntimeNodeInitialised(s_DispatchNode);
}
void DestroyTransformChangeDispatch()
{
    VX_DELETE(s_Dispatch, kMemDefault);
    s_Dispatch = nullptr;
}
TransformChangeDispatch& GetTransformChangeDispatch()
{
    if (s_Dispatch == nullptr)
        CreateTransformChangeDispatch();
    return *s_Dispatch;
}
TransformChangeDispatch* GetTransformChangeDispatchIfExists() { return s_Dispatch; }

TransformChangeDispatch::TransformChangeDispatch() : queuedHierarchies(kMemDynamicArray), systemsByType(kMemHashMap)
{
    for (core::string& name : systemNames)
        name = core::string(kMemString);
}

TransformChangeDispatch::~TransformChangeDispatch()
{
    for (TransformHierarchy* h : queuedHierarchies)
        h->changeDispatchIndex = -1;
}

// ---- registration ----

int32_t TransformChangeDispatch::RegisterSystem(const char* name, uint32_t kinds)
{
    int32_t index = -1;
    for (int32_t i = 0; i < kMaxTransformChangeSystems; ++i)
        if ((registeredSystems & (uint64_t(1) << i)) == 0)
        {
            index = i;
            break;
        }
    if (index < 0)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Only up to %d systems are supported in TransformChangeDispatch", kMaxTransformChangeSystems);
        ErrorString(message);
        return -1;
    }
    uint64_t bit = uint64_t(1) << index;
    systemNames[index] = name;
    registeredSystems |= bit;
    for (int k = 0; k < kTransformChangeKindCount; ++k)
        if (kinds & (1u << k))
            kindSystems[k] |= bit;
    return index;
}

int32_t TransformChangeDispatch::RegisterSystemForType(const char* name, const RuntimeTypeInfo* type, uint32_t kinds)
{
    int32_t index = RegisterSystem(name, kinds);
    if (index < 0)
        return index;
    uint64_t bit = uint64_t(1) << index;
    typeRegisteredSystems |= bit;
    systemsByType[int32_t(type->runtimeTypeIndex)] |= bit;
    dynamic_array<const RuntimeTypeInfo*> derived(kMemTempAlloc);
    FindAllDerivedTypes(type, derived, true);
    for (const RuntimeTypeInfo* t : derived)
        systemsByType[int32_t(t->runtimeTypeIndex)] |= bit;
    return index;
}

void TransformChangeDispatch::UnregisterSystem(int32_t& index)
{
    if (!IsSystemIndex(index))
        return;
    uint64_t bit = uint64_t(1) << index;
    systemNames[index].clear();
    registeredSystems &= ~bit;
    pendingSystems &= ~bit;
    for (uint64_t& k : kindSystems)
        k &= ~bit;
    if (typeRegisteredSystems & bit)
    {
        for (auto& entry : systemsByType)
            entry.second &= ~bit;
        typeRegisteredSystems &= ~bit;
    }
    index = -1;
}

uint64_t TransformChangeDispatch::GetSystemsInterestedIn(uint32_t kinds) const
{
    uint64_t r = 0;
    for (int k = 0; k < kTransformChangeKindCount; ++k)
        if (kinds & (1u << k))
            r |= kindSystems[k];
    return r;
}

uint64_t TransformChangeDispatch::GetSystemsForType(uint32_t runtimeTypeIndex) const
{
    auto it = systemsByType.find(int32_t(runtimeTypeIndex));
    return it != systemsByType.end() ? it->second : 0;
}

// ---- interest ----

void TransformChangeDispatch::RefreshKindMasks(TransformHierarchy& h) const
{
    h.localChangeSystems = kindSystems[7];
    h.positionSystems = kindSystems[0];
    h.rotationSystems = kindSystems[1];
    h.scaleSystems = kindSystems[2];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t system, bool interested)
{
    RefreshKindMasks(h);
    if (!IsSystemIndex(system))
        return;
    uint64_t bit = uint64_t(1) << system;
    if (interested)
    {
        h.systemInterested[index] |= bit;
        h.combinedSystemInterested |= bit;
    }
    else
    {
        h.systemChanged[index] &= ~bit;
        h.systemInterested[index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& h, int32_t index, int32_t system) const
{
    return IsSystemIndex(system) && ((h.systemInterested[index] >> system) & 1u);
}

void TransformChangeDispatch::AddTypeInterest(TransformHierarchy& h, int32_t index, const RuntimeTypeInfo* type)
{
    uint64_t mask = GetSystemsForType(type->runtimeTypeIndex);
    h.systemInterested[index] |= mask;
    h.combinedSystemInterested |= mask;
}

void TransformChangeDispatch::RecalculateTypeInterest(TransformHierarchy& h, int32_t index)
{
    Transform* t = h.transforms[index];
    uint64_t interest = (h.systemInterested[index] & ~typeRegisteredSystems) | GetSystemsForType(t->GetRuntimeTypeIndex());
    if (GameObject* go = t->GetGameObjectPtr())
        for (const ComponentPair& pair : go->GetComponentContainer())
            if (pair.component != nullptr && !pair.component->Is(Transform::GetTypeStatic()))
                interest |= GetSystemsForType(pair.typeIndex);
    h.systemInterested[index] = interest;
    h.systemChanged[index] &= interest;
    h.combinedSystemInterested |= interest;
}

// ---- queue ----

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy* h)
{
    pendingSystems |= h->combinedSystemChanged;
    if (h->changeDispatchIndex == -1 && (h->combinedSystemChanged & ~passiveSystems) != 0)
    {
        h->changeDispatchIndex = int32_t(queuedHierarchies.size());
        queuedHierarchies.push_back(h);
    }
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy* h)
{
    if (h->changeDispatchIndex < 0)
        return;
    size_t at = size_t(h->changeDispatchIndex);
    TransformHierarchy* last = queuedHierarchies.back();
    queuedHierarchies[at] = last;
    last->changeDispatchIndex = int32_t(at);
    queuedHierarchies.pop_back();
    h->changeDispatchIndex = -1;
}

// ---- collection ----

size_t TransformChangeDispatch::CountChangedTransformsUpperBound(uint64_t mask)
{
    if ((pendingSystems & mask) == 0 || queuedHierarchies.empty())
        return 0;
    size_t n = 0;
    for (TransformHierarchy* h : queuedHierarchies)
    {
        if ((h->combinedSystemInterested & mask) == 0)
            continue;
        SyncTransformHierarchyFence(h);
        if (h->combinedSystemChanged & mask)
            n += h->deepChildCount[0];
    }
    return n;
}

struct TransformChangeDispatch::JobShared
{
    uint64_t mask;
    uint64_t passive;
    TransformHierarchy** queue;
    JobRange* ranges;
    ElementCallback* element;
    void* userData;
    int32_t* survivors;
};

struct TransformChangeDispatch::RangeJobData
{
    JobShared* shared;
    unsigned jobIndex;
};

void TransformChangeDispatch::RangeJob(void* userData)
{
    RangeJobData& job = *static_cast<RangeJobData*>(userData);
    JobShared& s = *job.shared;
    const JobRange& range = s.ranges[job.jobIndex];
    TransformAccess pairs[kBatchSize];
    uint64_t masks[kBatchSize];
    unsigned fill = 0;
    int32_t front = int32_t(range.startIndex);
    for (int64_t q = range.startIndex; q < range.startIndex + range.itemCount; ++q)
    {
        TransformHierarchy* h = s.queue[q];
        uint64_t e = h->combinedSystemChanged & ~s.passive;
        if (e & s.mask)
        {
            int32_t i = 0;
            for (uint32_t n = h->deepChildCount[0]; n > 0; --n, i = h->nextIndices[i])
            {
                uint64_t bits = h->systemChanged[i] & s.mask;
                if (bits == 0)
                    continue;
                h->systemChanged[i] &= ~bits;
                pairs[fill] = TransformAccess{h, i};
                masks[fill] = bits;
                if (++fill == kBatchSize)
                {
                    s.element(s.userData, job.jobIndex, pairs, masks, fill);
                    fill = 0;
                }
            }
            e &= ~s.mask;
            h->combinedSystemChanged = e;
        }
        if (e != 0)
        {
            h->changeDispatchIndex = -2;
            s.queue[front++] = h;
        }
        else
            h->changeDispatchIndex = -1;
    }
    if (fill > 0)
        s.element(s.userData, job.jobIndex, pairs, masks, fill);
    s.survivors[job.jobIndex] = front - int32_t(range.startIndex);
}

void TransformChangeDispatch::CollectChangesInJobs(uint64_t mask, ElementCallback* element, void* userData, CompletionCallback* completion)
{
    if ((pendingSystems & mask) == 0 || queuedHierarchies.empty())
    {
        if (completion)
            completion(userData);
        return;
    }
    JobRange ranges[kMaxJobRangeCount];
    int jobCount = ConfigureJobRanges(ranges, int64_t(queuedHierarchies.size()), 1);
    RangeJobData jobs[kMaxJobRangeCount];
    int32_t survivors[kMaxJobRangeCount] = {};
    JobShared shared{mask, passiveSystems, queuedHierarchies.data(), ranges, element, userData, survivors};

    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        // No workers (tools, early start-up): the ranges run here, after their writers.
        for (TransformHierarchy* h : queuedHierarchies)
            SyncTransformHierarchyFence(h);
        for (int j = 0; j < jobCount; ++j)
        {
            jobs[j] = RangeJobData{&shared, unsigned(j)};
            RangeJob(&jobs[j]);
        }
    }
    else
    {
        JobFence stackFences[kStackFences];
        size_t n = queuedHierarchies.size();
        JobFence* fences = n <= size_t(kStackFences) ? stackFences : static_cast<JobFence*>(VX_MALLOC(kMemTempAlloc, sizeof(JobFence) * n));
        JobFence jobFences[kMaxJobRangeCount];
        BatchedJobScheduler scheduler;
        for (int j = 0; j < jobCount; ++j)
        {
            jobs[j] = RangeJobData{&shared, unsigned(j)};
            uint32_t count = 0;
            for (int64_t q = ranges[j].startIndex; q < ranges[j].startIndex + ranges[j].itemCount; ++q)
            {
                TransformHierarchy* h = queuedHierarchies[q];
                if (h->fence.HasGroup() && (count == 0 || !(fences[count - 1] == h->fence)))
                    fences[count++] = h->fence;
                ClearJobFence(h->fence);
            }
            JobFence dependency;
            CombineJobFences(dependency, &scheduler, fences, count);
            scheduler.ScheduleJobDepends(jobFences[j], &RangeJob, &jobs[j], dependency);
        }
        scheduler.KickJobs();
        pendingSystems &= ~mask;
        for (int j = 0; j < jobCount; ++j)
            SyncJobFence(jobFences[j]);
        if (fences != stackFences)
            VX_FREE(kMemTempAlloc, fences);
    }
    pendingSystems &= ~mask;

    // Survivors sit at the front of each range; close the gaps from the back.
    TransformHierarchy** q = queuedHierarchies.data();
    int high = jobCount - 1;
    for (int j = 0; j < jobCount; ++j)
    {
        int64_t end = ranges[j].startIndex + survivors[j];
        int64_t nextStart = j + 1 < jobCount ? ranges[j + 1].startIndex : end;
        while (end < nextStart)
        {
            while (high > j && survivors[high] == 0)
                --high;
            if (high <= j)
                break;
            q[end++] = q[ranges[high].startIndex + --survivors[high]];
        }
        survivors[j] = int32_t(end - ranges[j].startIndex);
        if (high <= j)
        {
            queuedHierarchies.resize_uninitialized(size_t(end));
            break;
        }
    }
    for (size_t i = 0; i < queuedHierarchies.size(); ++i)
        queuedHierarchies[i]->changeDispatchIndex = int32_t(i);
    if (completion)
        completion(userData);
}

namespace
{
struct CollectOutput
{
    std::atomic<size_t> counter{0};
    TransformAccess* pairs;
    uint64_t* masks;
};

void CopyPairs(void* userData, unsigned, const TransformAccess* pairs, const uint64_t* masks, unsigned count)
{
    CollectOutput& out = *static_cast<CollectOutput*>(userData);
    size_t at = out.counter.fetch_add(count, std::memory_order_relaxed);
    for (unsigned i = 0; i < count; ++i)
    {
        out.pairs[at + i] = pairs[i];
        if (out.masks)
            out.masks[at + i] = masks[i];
    }
}

void CountBatches(void* userData, unsigned, const TransformAccess*, const uint64_t*, unsigned)
{
    static_cast<std::atomic<size_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}
}

size_t TransformChangeDispatch::GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out)
{
    uint64_t mask = IsSystemIndex(system) ? uint64_t(1) << system : 0;
    size_t n = CountChangedTransformsUpperBound(mask);
    out.resize_uninitialized(n);
    if (n == 0)
        return 0;
    CollectOutput collected;
    collected.pairs = out.data();
    collected.masks = nullptr;
    CollectChangesInJobs(mask, &CopyPairs, &collected, nullptr);
    out.resize_uninitialized(collected.counter.load());
    return out.size();
}

size_t TransformChangeDispatch::GetAndClearChangedTransformsAndMasks(uint64_t mask, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& masks)
{
    size_t n = CountChangedTransformsUpperBound(mask);
    out.resize_uninitialized(n);
    masks.resize_uninitialized(n);
    if (n == 0)
        return 0;
    CollectOutput collected;
    collected.pairs = out.data();
    collected.masks = masks.data();
    CollectChangesInJobs(mask, &CopyPairs, &collected, nullptr);
    out.resize_uninitialized(collected.counter.load());
    masks.resize_uninitialized(out.size());
    return out.size();
}

bool TransformChangeDispatch::GetAndClearAnyChanged(uint64_t mask)
{
    std::atomic<size_t> batches{0};
    CollectChangesInJobs(mask, &CountBatches, &batches, nullptr);
    return batches.load() != 0;
}
