#pragma once
// Tells subsystems which transforms changed since they last looked: up to 64 named
// systems, per-slot interest and pending bits, a queue of blocks with pending changes
// and a job-parallel collection that clears what it reports.
#include <cstdint>
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

struct RuntimeTypeInfo;

enum TransformChangeKind : uint32_t
{
    kTransformChangePosition = 1 << 0,
    kTransformChangeRotation = 1 << 1,
    kTransformChangeScale = 1 << 2,
    kTransformChangeRendererKind = 1 << 3,
    kTransformChangeParent = 1 << 4,
    kTransformChangeSiblingOrder = 1 << 5,
    kTransformChangeAnimated = 1 << 6,
    kTransformChangeLocal = 1 << 7,
    kTransformChangeUnused = 1 << 8,
};
inline constexpr int kTransformChangeKindCount = 9;
inline constexpr int kMaxTransformChangeSystems = 64;

class TransformChangeDispatch
{
public:
    typedef void ElementCallback(void* userData, unsigned jobIndex, const TransformAccess* pairs, const uint64_t* masks, unsigned count);
    typedef void CompletionCallback(void* userData);

    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    int32_t RegisterSystem(const char* name, uint32_t kinds);
    int32_t RegisterSystemForType(const char* name, const RuntimeTypeInfo* type, uint32_t kinds);
    void UnregisterSystem(int32_t& index);
    uint64_t GetSystemsInterestedIn(uint32_t kinds) const;
    uint64_t GetTypeRegisteredSystems() const { return typeRegisteredSystems; }
    uint64_t GetSystemsForType(uint32_t runtimeTypeIndex) const;
    uint64_t GetRegisteredSystems() const { return registeredSystems; }
    uint64_t GetPendingSystems() const { return pendingSystems; }
    uint64_t GetPassiveSystems() const { return passiveSystems; }
    void SetPassiveSystems(uint64_t mask) { passiveSystems = mask; }
    const core::string& GetSystemName(int32_t index) const { return systemNames[index]; }

    void RefreshKindMasks(TransformHierarchy& h) const;
    void SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t system, bool interested);
    bool IsSystemInterested(const TransformHierarchy& h, int32_t index, int32_t system) const;
    void AddTypeInterest(TransformHierarchy& h, int32_t index, const RuntimeTypeInfo* type);
    void RecalculateTypeInterest(TransformHierarchy& h, int32_t index);

    void QueueHierarchyChange(TransformHierarchy*& h) { QueueHierarchy(h); }
    void QueueHierarchy(TransformHierarchy* h);
    void RemoveHierarchy(TransformHierarchy* h);
    size_t GetQueueLength() const { return queuedHierarchies.size(); }
    TransformHierarchy* GetQueuedHierarchy(size_t i) const { return queuedHierarchies[i]; }

    size_t CountChangedTransformsUpperBound(uint64_t mask);
    size_t GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out);
    size_t GetAndClearChangedTransformsAndMasks(uint64_t mask, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& masks);
    bool GetAndClearAnyChanged(uint64_t mask);
    void CollectChangesInJobs(uint64_t mask, ElementCallback* element, void* userData, CompletionCallback* completion);

private:
    struct RangeJobData;
    struct JobShared;
    static void RangeJob(void* userData);

    uint64_t pendingSystems = 0;
    dynamic_array<TransformHierarchy*> queuedHierarchies;
    uint64_t kindSystems[kTransformChangeKindCount] = {};
    uint64_t registeredSystems = 0;
    core::string systemNames[kMaxTransformChangeSystems];
    uint64_t typeRegisteredSystems = 0;
    core::hash_map<int32_t, uint64_t> systemsByType;
    uint64_t passiveSystems = 0;
};

// The process-wide instance; created on first use when start-up has not made it.
TransformChangeDispatch& GetTransformChangeDispatch();
TransformChangeDispatch* GetTransformChangeDispatchIfExists();
void CreateTransformChangeDispatch();
void DestroyTransformChangeDispatch();
