#pragma once
// Immediate notification of structural changes of transform trees (storage moved,
// children or parent changed, destroyed, transform replaced) to up to 31 systems,
// each called once per change with the affected slots it is interested in.
#include <cstdint>
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/HashMap.h"

struct RuntimeTypeInfo;

enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyChangeStorageMoved = 1,
    kHierarchyChangeChildren = 2,
    kHierarchyChangeParent = 4,
    kHierarchyChangeDestroyed = 8,
    kHierarchyChangeTransformReplaced = 16,
};
inline constexpr int kMaxHierarchyChangeSystems = 31;

class TransformHierarchyChangeDispatch
{
public:
    typedef void Callback(const TransformAccess* pairs, uint32_t count);

    TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    int32_t RegisterSystem(const char* name, uint32_t kinds, Callback* callback);
    int32_t RegisterSystemForType(const char* name, const RuntimeTypeInfo* type, uint32_t kinds, Callback* callback);
    void UnregisterSystem(int32_t& index);
    uint32_t GetTypeRegisteredSystems() const { return hierarchyTypeRegisteredSystems; }
    uint32_t GetSystemsForType(uint32_t runtimeTypeIndex) const;
    uint32_t GetRegisteredSystems() const { return hierarchyRegisteredSystems; }

    void SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t system, bool interested);
    bool IsSystemInterested(const TransformHierarchy& h, int32_t index, int32_t system) const;
    void AddTypeInterest(TransformHierarchy& h, int32_t index, const RuntimeTypeInfo* type);
    void RecalculateTypeInterest(TransformHierarchy& h, int32_t index);

    void DispatchSelf(TransformHierarchy& h, int32_t index, uint32_t kind);
    void DispatchSelfAndParents(TransformHierarchy& h, int32_t index, uint32_t kind);
    void DispatchSelfAndAllChildren(TransformHierarchy& h, int32_t index, uint32_t kind);

private:
    void Dispatch(const TransformAccess* pairs, uint32_t count, uint32_t kind);

    struct System
    {
        uint32_t kinds = 0;
        Callback* callback = nullptr;
        core::string name;
    };
    uint32_t hierarchyRegisteredSystems = 0;
    System hierarchySystems[kMaxHierarchyChangeSystems];
    uint32_t hierarchyTypeRegisteredSystems = 0;
    core::hash_map<int32_t, uint32_t> hierarchySystemsByType;
};

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
void CreateTransformHierarchyChangeDispatch();
void DestroyTransformHierarchyChangeDispatch();
