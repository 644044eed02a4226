#include <chrono>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"

namespace
{
int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Destroy(Object* object)
{
    if (DestroyObjectHighLevelFunction* destroy = GetDestroyObjectHighLevelFunction())
        destroy(object, false);
}
} // namespace

Slot<UnloadClockFunction> gUnloadLevelObjectsClock("UnloadLevelObjectsClock", SlotUse::kOptional);

void UnloadLevelObjects()
{
    UnloadClockFunction* clock = gUnloadLevelObjectsClock.Get();
    if (clock == nullptr)
        clock = &SteadyNanoseconds;
    const int64_t start = clock();
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    if (manager != nullptr)
        for (int i = 0; i < manager->GetSceneCount(); ++i)
            if (manager->GetSceneAt(i)->loadState == kSceneLoaded)
                manager->GetSceneAt(i)->loadState = kSceneUnloading;

    dynamic_array<int32_t> ids(kMemTempAlloc);
    if (manager != nullptr)
        manager->CollectRootsForWorldUnload(ids);
    // Roots first, each taking its hierarchy; then whatever a refusal or a detached child left.
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        Transform* transform = static_cast<GameObject*>(object)->QueryComponent<Transform>();
        if (transform != nullptr && transform->GetParent() == nullptr)
            Destroy(object);
    }
    for (int32_t id : ids)
        if (Object* object = Object::IDToPointer(id))
            Destroy(object);

    if (manager != nullptr)
        manager->UnloadAllScenesForSingleLoad();
    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Invoke();
    PrintfConsole("UnloadTime: %f ms\n", double(clock() - start) / 1000000.0);
}
