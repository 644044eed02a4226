#include "Modules/GameCenter/GameCenterModule.h"
#include "Modules/GameCenter/GameCenterService.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Misc/ModuleRegistry.h"

namespace
{
bool s_Initialized = false;
const ModuleSpec kGameCenterModuleSpec{};
} // namespace

void InitializeGameCenterModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_ExecuteGameCenterCallbacks) = &ExecuteGameCenterCallbacks;
}

void CleanupGameCenterModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_ExecuteGameCenterCallbacks);
    if (slot == &ExecuteGameCenterCallbacks)
        slot = nullptr;
}

bool IsGameCenterModuleInitialized() { return s_Initialized; }

VX_REGISTER_MODULE(GameCenter)
{
    RegisterModule(
        registry, &kGameCenterModuleSpec, [] {}, &InitializeGameCenterModule, &CleanupGameCenterModule);
}
