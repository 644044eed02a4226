#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

VX_IMPLEMENT_OBJECT(GameManager, GameManager, kTypeNoFactory);
VX_IMPLEMENT_OBJECT(GlobalGameManager, GlobalGameManager, kTypeNoFactory);
VX_IMPLEMENT_OBJECT(LevelGameManager, LevelGameManager, kTypeNoFactory);

void GameManager::CleanupBeforeDestroy()
{
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        if (GetGlobalManagerPtr(slot) == this)
            SetGlobalManager(slot, nullptr);
}

const char* GetGameManagerClassName(const Object& manager)
{
    const RuntimeTypeInfo* type = GetRuntimeTypeByIndex(manager.GetRuntimeTypeIndex());
    return (type ? type : manager.GetRuntimeType())->className;
}

const char* GlobalGameManager::GetName() const { return GetGameManagerClassName(*this); }
const char* LevelGameManager::GetName() const { return GetGameManagerClassName(*this); }
