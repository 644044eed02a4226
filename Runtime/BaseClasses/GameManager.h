#pragma once
// The base classes of the engine's singleton managers: the common GameManager, the
// global managers that live for the whole run, and the per-scene level managers.
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"

class GameManager : public EditorExtension
{
    VX_DECLARE_OBJECT(GameManager, EditorExtension)
public:
    GameManager(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}

    // Leaves every manager slot that holds this manager.
    void CleanupBeforeDestroy() override;

    virtual bool IsGameManager() const { return true; }
    virtual void ManagerReservedA() {}
    virtual void ManagerReservedB() {}
};

class GlobalGameManager : public GameManager
{
    VX_DECLARE_OBJECT(GlobalGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GlobalGameManager(MemLabelId label, CreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override;
};

class LevelGameManager : public GameManager
{
    VX_DECLARE_OBJECT(LevelGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    LevelGameManager(MemLabelId label, CreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override;
};

// A manager is named after its class.
const char* GetGameManagerClassName(const Object& manager);
