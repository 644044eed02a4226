#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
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

// Managers store no fields of their own at this level; each manager's Transfer starts here.
template <class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)

template <class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)
