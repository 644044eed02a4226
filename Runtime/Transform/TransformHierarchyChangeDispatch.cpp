#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
TransformHierarchyChangeDispatch* s_HierarchyDispatch = nullptr;
RuntimeInitCleanupNode s_HierarchyDispatchNode;
constexpr uint32_t kStackPairs = 124;

// A failed registration hands out -1; a shift by it is undefined.
bool IsSystemIndex(int32_t system) { return system >= 0 && system < kMaxHierarchyChangeSystems; }

// The pair buffer of one dispatch: on the stack when small.
struct PairBuffer
{
    TransformAccess stack[kStackPairs];
    TransformAccess* pairs = stack;
    explicit PairBuffer(uint32_t n)
    {
        if (n > kStackPairs)
            pairs = static_cast<TransformAccess*>(VX_MALLOC(kMemTempAlloc, sizeof(TransformAccess) * n));
    }
    ~PairBuffer()
    {
        if (pairs != stack)
            VX_FREE(kMemTempAlloc, pairs);
    }
    PairBuffer(const PairBuffer&) = delete;
    PairBuffer& operator=(const PairBuffer&) = delete;
};
}
REGISTER_RUNTIME_INIT_CLEANUP(
    s_HierarchyDispatchNode, [](void*) { CreateTransformHierarchyChangeDispatch(); }, [](void*) { DestroyTransformHierarchyChangeDispatch(); }, -2, nullptr);

void CreateTransformHierarchyChangeDispatch()
{
    if (s_HierarchyDispatch != nullptr)
        return;
    s_HierarchyDispatch = VX_NEW(TransformHierarchyChangeDispatch, kMemDefault);
    // Made on first use, it stays for the systems registered in it, whichever start-up scope is open.
    MarkRuntimeNodeInitialised(s_HierarchyDispatchNode);
}
void DestroyTransformHierarchyChangeDispatch()
{
    VX_DELETE(s_HierarchyDispatch, kMemDefault);
    s_HierarchyDispatch = nullptr;
}
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    if (s_HierarchyDispatch == nullptr)
        CreateTransformHierarchyChangeDispatch();
    return *s_HierarchyDispatch;
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch() : hierarchySystemsByType(kMemHashMap) {}

int32_t TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t kinds, Callback* callback)
{
    for (int32_t i = 0; i < kMaxHierarchyChangeSystems; ++i)
    {
        System& s = hierarchySystems[i];
        if (s.kinds != 0)
            continue;
        s.kinds = kinds;
        s.callback = callback;
        s.name = name;
        hierarchyRegisteredSystems |= 1u << i;
        return i;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

int32_t TransformHierarchyChangeDispatch::RegisterSystemForType(const char* name, const RuntimeTypeInfo* type, uint32_t kinds, Callback* callback)
{
    int32_t index = RegisterSystem(name, kinds, callback);
    if (index < 0)
        return index;
    uint32_t bit = 1u << index;
    hierarchyTypeRegisteredSystems |= bit;
    hierarchySystemsByType[int32_t(type->runtimeTypeIndex)] |= bit;
    dynamic_array<const RuntimeTypeInfo*> derived(kMemTempAlloc);
    FindAllDerivedTypes(type, derived, true);
    for (const RuntimeTypeInfo* t : derived)
        hierarchySystemsByType[int32_t(t->runtimeTypeIndex)] |= bit;
    return index;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& index)
{
    if (!IsSystemIndex(index))
        return;
    uint32_t bit = 1u << index;
    hierarchyRegisteredSystems &= ~bit;
    System& s = hierarchySystems[index];
    s.kinds = 0;
    s.callback = nullptr;
    s.name.clear();
    if (hierarchyTypeRegisteredSystems & bit)
    {
        for (auto& entry : hierarchySystemsByType)
            entry.second &= ~bit;
        hierarchyTypeRegisteredSystems &= ~bit;
    }
    index = -1;
}

uint32_t TransformHierarchyChangeDispatch::GetSystemsForType(uint32_t runtimeTypeIndex) const
{
    auto it = hierarchySystemsByType.find(int32_t(runtimeTypeIndex));
    return it != hierarchySystemsByType.end() ? it->second : 0;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t system, bool interested)
{
    if (!IsSystemIndex(system))
        return;
    if (interested)
        h.hierarchySystemInterested[index] |= 1u << system;
    else
        h.hierarchySystemInterested[index] &= ~(1u << system);
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(const TransformHierarchy& h, int32_t index, int32_t system) const
{
    return IsSystemIndex(system) && ((h.hierarchySystemInterested[index] >> system) & 1u);
}

void TransformHierarchyChangeDispatch::AddTypeInterest(TransformHierarchy& h, int32_t index, const RuntimeTypeInfo* type)
{
    h.hierarchySystemInterested[index] |= GetSystemsForType(type->runtimeTypeIndex);
}

void TransformHierarchyChangeDispatch::RecalculateTypeInterest(TransformHierarchy& h, int32_t index)
{
    Transform* t = h.transforms[index];
    uint32_t interest = (h.hierarchySystemInterested[index] & ~hierarchyTypeRegisteredSystems) | GetSystemsForType(t->GetRuntimeTypeIndex());
    if (GameObject* go = t->GetGameObjectPtr())
        for (const ComponentPair& pair : go->GetComponentContainer())
            if (pair.component != nullptr && !pair.component->Is(Transform::GetTypeStatic()))
                interest |= GetSystemsForType(pair.typeIndex);
    h.hierarchySystemInterested[index] = interest;
}

void TransformHierarchyChangeDispatch::Dispatch(const TransformAccess* pairs, uint32_t count, uint32_t kind)
{
    PairBuffer selected(count);
    for (int32_t s = 0; s < kMaxHierarchyChangeSystems; ++s)
    {
        const System& system = hierarchySystems[s];
        if ((system.kinds & kind) == 0 || system.callback == nullptr)
            continue;
        uint32_t bit = 1u << s;
        uint32_t n = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (pairs[i].hierarchy->hierarchySystemInterested[pairs[i].index] & bit)
                selected.pairs[n++] = pairs[i];
        if (n > 0)
            system.callback(selected.pairs, n);
    }
}

void TransformHierarchyChangeDispatch::DispatchSelf(TransformHierarchy& h, int32_t index, uint32_t kind)
{
    TransformAccess pair{&h, index};
    Dispatch(&pair, 1, kind);
}

void TransformHierarchyChangeDispatch::DispatchSelfAndParents(TransformHierarchy& h, int32_t index, uint32_t kind)
{
    if (index == -1)
        return;
    uint32_t depth = 0;
    for (int32_t i = index; i >= 0; i = h.parentIndices[i])
        ++depth;
    PairBuffer buffer(depth);
    uint32_t n = 0;
    for (int32_t i = index; i >= 0; i = h.parentIndices[i])
        buffer.pairs[n++] = TransformAccess{&h, i};
    Dispatch(buffer.pairs, n, kind);
}

void TransformHierarchyChangeDispatch::DispatchSelfAndAllChildren(TransformHierarchy& h, int32_t index, uint32_t kind)
{
    uint32_t count = h.deepChildCount[index];
    PairBuffer buffer(count);
    int32_t j = index;
    for (uint32_t k = 0; k < count; ++k, j = h.nextIndices[j])
        buffer.pairs[k] = TransformAccess{&h, j};
    Dispatch(buffer.pairs, count, kind);
}
