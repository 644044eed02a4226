#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include <bitset>
#include <mutex>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/TimeTicks.h"

namespace
{
std::bitset<kMaxRuntimeTypeCount> s_LeafClasses;
std::mutex s_UnloadMutex;

uint32_t ClassIndexOf(const GarbageCollectorCandidate& c) { return c.bits & kCandidateClassMask; }

bool IsManagedHostClass(uint32_t index)
{
    const RuntimeTypeInfo* type = GetRuntimeTypeByIndex(index);
    return type != nullptr && IsManagedObjectHostType(type);
}

// Marks a candidate by index: the filter step and the mapped marks share this.
void MarkCandidate(GarbageCollectorThreadState& state, uint32_t index)
{
    GarbageCollectorCandidate& c = state.candidates[index];
    c.bits |= kCandidateMarked;
    if (IsLeafClass(ClassIndexOf(c)))
        return;
    (state.draining ? state.markStack : state.initialWork).push_back(index);
}

void FindLiveObjects(GarbageCollectorThreadState& state, bool rootNonPersistent)
{
    state.candidates.reserve(GetRegisteredObjectCount());
    for (const auto& entry : *gInstanceIDToObjectMap)
    {
        Object* object = entry.second;
        uint32_t bits = object->GetRuntimeTypeIndex() & kCandidateClassMask;
        if (object->IsPersistent())
            bits |= kCandidatePersistent;
        if (HasDontUnloadHideFlag(object) || (rootNonPersistent && !object->IsPersistent()))
            bits |= kCandidateRoot;
        state.candidates.push_back(GarbageCollectorCandidate{object, bits});
    }
}

void FilterCandidates(GarbageCollectorThreadState& state)
{
    const RuntimeTypeInfo* gameObjectType = GameObject::GetTypeStatic();
    const RuntimeTypeInfo* transformType = Transform::GetTypeStatic();
    // Run-time game objects and transforms are never collected.
    for (size_t i = 0; i < state.candidates.size();)
    {
        GarbageCollectorCandidate& c = state.candidates[i];
        const RuntimeTypeInfo* type = c.object->GetRuntimeType();
        if ((c.bits & kCandidatePersistent) == 0 && (type == gameObjectType || type->IsDerivedFrom(transformType)))
        {
            c = state.candidates.back();
            state.candidates.pop_back();
        }
        else
            ++i;
    }
    const RuntimeTypeInfo* componentType = Vexal::Component::GetTypeStatic();
    for (uint32_t i = 0; i < state.candidates.size(); ++i)
    {
        GarbageCollectorCandidate& c = state.candidates[i];
        bool mark = (c.bits & kCandidateRoot) != 0;
        if ((c.bits & kCandidatePersistent) == 0 && c.object->Is(componentType))
        {
            // A run-time behaviour lives while its game object does; so does any run-time component.
            mark = true;
        }
        if (mark)
            MarkCandidate(state, i);
    }
}

void CreateObjectMapping(GarbageCollectorThreadState& state)
{
    for (uint32_t i = 0; i < state.candidates.size(); ++i)
        if ((state.candidates[i].bits & kCandidateMarked) == 0)
            state.indexMap.insert(std::make_pair(state.candidates[i].object->GetInstanceID(), i));
}

void GenericWalk(Object& object, GarbageCollectorThreadState& state)
{
    ReferenceRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&state.collector);
    RunObjectTransfer(object, transfer);
}

struct ManagedWalk
{
    GarbageCollectorThreadState* state;
    ScriptingLivenessState* liveness = nullptr;
};

void MarkLiveWrappers(ScriptingObjectPtr* objects, int count, void* userData)
{
    GarbageCollectorThreadState& state = *static_cast<GarbageCollectorThreadState*>(userData);
    for (int i = 0; i < count; ++i)
        if (Object* native = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(objects[i])))
            MarkInstanceID(native->GetInstanceID(), state);
}

void MarkReferences(GarbageCollectorThreadState& state, uint32_t index, ScriptingLivenessState* liveness)
{
    const GarbageCollectorCandidate c = state.candidates[index];
    Object& object = *c.object;
    const bool persistent = (c.bits & kCandidatePersistent) != 0;
    if (object.GetRuntimeType() == GameObject::GetTypeStatic())
    {
        if (persistent)
            static_cast<GameObject&>(object).MarkComponentsReachable(state);
        return;
    }
    if (object.Is<Transform>())
    {
        Transform& transform = static_cast<Transform&>(object);
        if (persistent)
            transform.MarkGameObjectReachable(state);
        for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
            if (Transform* child = transform.GetChild(int(i)))
                MarkInstanceID(child->GetInstanceID(), state);
        if (Transform* parent = transform.GetParent())
            MarkInstanceID(parent->GetInstanceID(), state);
        return;
    }
    if (object.Is<MonoBehaviour>())
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
        if (persistent)
            behaviour.MarkGameObjectReachable(state);
        if (state.includeManagedReferences && liveness != nullptr)
        {
            MarkInstanceID(behaviour.GetManagedReference().GetScriptInstanceID(), state);
            if (ScriptingObjectPtr instance = behaviour.GetInstance())
                ScriptingLivenessFromRoot(instance, liveness);
            return;
        }
    }
    GenericWalk(object, state);
}

void DrainMarkStack(GarbageCollectorThreadState& state, ScriptingLivenessState* liveness)
{
    while (!state.markStack.empty())
    {
        uint32_t index = state.markStack.back();
        state.markStack.pop_back();
        MarkReferences(state, index, liveness);
    }
}

void Drain(GarbageCollectorThreadState& state, ScriptingLivenessState* liveness)
{
    state.draining = true;
    state.initialCursor.store(int32_t(state.initialWork.size()), std::memory_order_relaxed);
    for (;;)
    {
        int32_t next = state.initialCursor.fetch_sub(1, std::memory_order_relaxed) - 1;
        if (next < 0)
            break;
        MarkReferences(state, state.initialWork[next], liveness);
        DrainMarkStack(state, liveness);
    }
}

void MarkObjects(GarbageCollectorThreadState& state)
{
    for (int32_t slot = 0; slot < 20; ++slot)
        if (Object* manager = GetGlobalManagerPtr(slot))
            MarkInstanceID(manager->GetInstanceID(), state);

    ScriptingLivenessState* liveness = nullptr;
    ScriptingClassPtr wrapperClass = state.includeManagedReferences ? GetCoreModuleScriptingClasses().object : nullptr;
    if (wrapperClass != nullptr)
        liveness = ScriptingLivenessBegin(wrapperClass, int(state.candidates.size()), &MarkLiveWrappers, &state, nullptr, nullptr);

    GlobalCallbacks::Get().garbageCollection.Invoke(&state);
    if (liveness != nullptr)
        ScriptingLivenessFromStatics(liveness);
    Drain(state, liveness);
    if (liveness != nullptr)
    {
        // The walk hands over its last batch of live wrappers as it ends: what they reach (a
        // prefab's components, say) is followed like the rest, by the objects' own transfers.
        ScriptingLivenessEnd(liveness);
        DrainMarkStack(state, nullptr);
    }
}

size_t DeleteUnmarked(GarbageCollectorThreadState& state)
{
    dynamic_array<int32_t> ids(kMemGarbageCollector);
    for (const GarbageCollectorCandidate& c : state.candidates)
    {
        if ((c.bits & kCandidateMarked) != 0)
            continue;
        if (IsManagedHostClass(ClassIndexOf(c)))
            if (IManagedObjectHost* host = GetManagedObjectHost(*c.object))
                host->ReleaseManagedInstance();
        ids.push_back(c.object->GetInstanceID());
    }
    DeleteObjectsBatched(ids.data(), ids.size());
    return ids.size();
}

double Milliseconds(int64_t from, int64_t to) { return TicksToSeconds(uint64_t(to - from)) * 1000.0; }

class CollectionHooks : public UnloadUnusedAssetsHooks
{
public:
    void UnloadUnusedSerializedFiles() override
    {
        if (HasPersistentManager())
            if (auto* manager = dynamic_cast<PathNamePersistentManager*>(&GetPersistentManager()))
                manager->UnloadUnusedSerializedFiles();
    }
    void UnloadUnusedAssets(bool includeManagedReferences, bool rootNonPersistent) override { ::UnloadUnusedAssets(includeManagedReferences, rootNonPersistent); }
};
CollectionHooks s_CollectionHooks;
}

int32_t GenericSlowGarbageCollector::GenerateInstanceID(int32_t instanceID, uint32_t)
{
    MarkInstanceID(instanceID, m_State);
    return instanceID;
}

void GarbageCollectorThreadState::MarkInstanceIDReachable(int32_t instanceID) { MarkInstanceID(instanceID, *this); }

void MarkInstanceID(int32_t instanceID, GarbageCollectorThreadState& state)
{
    if (instanceID == 0)
        return;
    auto it = state.indexMap.find(instanceID);
    if (it == state.indexMap.end() || (state.candidates[it->second].bits & kCandidateMarked) != 0)
        return;
    MarkCandidate(state, it->second);
}

void RegisterLeafClass(const RuntimeTypeInfo* type)
{
    if (type->runtimeTypeIndex < kMaxRuntimeTypeCount)
        s_LeafClasses.set(type->runtimeTypeIndex);
}

bool IsLeafClass(uint32_t runtimeTypeIndex) { return runtimeTypeIndex < kMaxRuntimeTypeCount && s_LeafClasses.test(runtimeTypeIndex); }

void UnloadUnusedAssets(bool includeManagedReferences, bool rootNonPersistent)
{
    if (gInstanceIDToObjectMap == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_UnloadMutex);
    const int64_t start = GetTimeTicks();
    const size_t countBefore = GetRegisteredObjectCount();

    GarbageCollectorThreadState state;
    state.includeManagedReferences = includeManagedReferences;
    FindLiveObjects(state, rootNonPersistent);
    FilterCandidates(state);
    const int64_t found = GetTimeTicks();
    CreateObjectMapping(state);
    const int64_t mapped = GetTimeTicks();
    MarkObjects(state);
    const int64_t marked = GetTimeTicks();
    if (GetRegisteredObjectCount() != countBefore)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");
    DeleteUnmarked(state);
    const int64_t deleted = GetTimeTicks();

    const size_t countAfter = GetRegisteredObjectCount();
    PrintfConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(countBefore - countAfter), int(countAfter));
    PrintfConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n", Milliseconds(start, deleted),
                  Milliseconds(start, found), Milliseconds(found, mapped), Milliseconds(mapped, marked), Milliseconds(marked, deleted));
}

namespace
{
UnloadUnusedAssetsHooks* s_StartedCollectionHooks = nullptr;
}
void InstallUnloadUnusedAssets() { s_StartedCollectionHooks = &s_CollectionHooks; }
void UninstallUnloadUnusedAssets() { s_StartedCollectionHooks = nullptr; }
UnloadUnusedAssetsHooks* GetUnloadUnusedAssetsHooks() { return gUnloadUnusedAssetsHooksHook.Resolve(s_StartedCollectionHooks); }
