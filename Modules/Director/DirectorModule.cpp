// The director module's registration: the playable manager and its ten player-loop systems,
// the pause service and the engine callbacks that flush and reset it.
#include "Modules/Director/DirectorModule.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Misc/IPlayables.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
class PlayablesService final : public IPlayables
{
public:
    void SetPaused(bool paused) override
    {
        if (PlayableManager* manager = GetPlayableManagerPtr())
            manager->SetApplicationPaused(paused);
    }
};
PlayablesService s_Service;
bool s_Initialized = false;

struct DirectorSystem
{
    PlayerLoopSystem system;
    PlayerLoopUpdateFunction* update;
};
const DirectorSystem kSystems[] = {
    {PlayerLoopSystem::EarlyUpdate_DirectorSampleTime, &DirectorSampleTime},
    {PlayerLoopSystem::FixedUpdate_DirectorFixedSampleTime, &DirectorFixedSampleTime},
    {PlayerLoopSystem::FixedUpdate_DirectorFixedUpdate, &DirectorFixedUpdate},
    {PlayerLoopSystem::FixedUpdate_DirectorFixedUpdatePostPhysics, &DirectorFixedUpdatePostPhysics},
    {PlayerLoopSystem::Update_DirectorUpdate, &DirectorUpdate},
    {PlayerLoopSystem::PreLateUpdate_DirectorUpdateAnimationBegin, &DirectorUpdateAnimationBegin},
    {PlayerLoopSystem::PreLateUpdate_DirectorUpdateAnimationEnd, &DirectorUpdateAnimationEnd},
    {PlayerLoopSystem::PreLateUpdate_DirectorDeferredEvaluate, &DirectorDeferredEvaluate},
    {PlayerLoopSystem::PostLateUpdate_DirectorLateUpdate, &DirectorLateUpdate},
    {PlayerLoopSystem::PostLateUpdate_DirectorRenderImage, &DirectorRenderImage},
};

const ModuleSpec kDirectorModuleSpec{};
} // namespace

void FlushPlayablesAndClearScriptCallbacks()
{
    if (PlayableManager* manager = GetPlayableManagerPtr())
    {
        manager->ProcessPendingOperations();
        manager->ClearScriptCallbacks();
    }
}

void ResetPlayableTime()
{
    if (PlayableManager* manager = GetPlayableManagerPtr())
        manager->RequestTimeReset();
}

void InitializeDirectorModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    CreatePlayableManager();
    gPlayables.Install(&s_Service);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    for (const DirectorSystem& s : kSystems)
        table.Slot(s.system) = s.update;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (CallbackArray* list : {&callbacks.playerQuit, &callbacks.beforeCleanupAllObjects, GetBeforeDomainUnloadCallbacks()})
        if (list && !list->IsRegistered(&FlushPlayablesAndClearScriptCallbacks))
            list->Register(&FlushPlayablesAndClearScriptCallbacks);
    if (!callbacks.levelLoaded.IsRegistered(&ResetPlayableTime))
        callbacks.levelLoaded.Register(&ResetPlayableTime);
}

void CleanupDirectorModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (CallbackArray* list : {&callbacks.playerQuit, &callbacks.beforeCleanupAllObjects, GetBeforeDomainUnloadCallbacks()})
        if (list)
            list->Unregister(&FlushPlayablesAndClearScriptCallbacks);
    callbacks.levelLoaded.Unregister(&ResetPlayableTime);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    for (const DirectorSystem& s : kSystems)
        if (table.Slot(s.system) == s.update)
            table.Slot(s.system) = nullptr;
    gPlayables.Uninstall(&s_Service);
    DestroyPlayableManager();
}

VX_REGISTER_MODULE(Director)
{
    RegisterModule(
        registry, &kDirectorModuleSpec, [] {}, &InitializeDirectorModule, &CleanupDirectorModule);
}
