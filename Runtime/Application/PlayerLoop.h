#pragma once
// The frame schedule: a root, seven phases and their systems stored flat in depth-first
// order, walked once per PlayerLoop call; a replacement loop takes over between frames.
#include <cstddef>
#include <cstdint>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/TestHook.h"

typedef bool PlayerLoopCondition();

struct NativePlayerLoopSystem
{
    core::string name{kMemString};
    uint64_t descendantCount = 0;
    ScriptingClassPtr type = nullptr;
    // Mode (weakness) 2 holds the target object directly; otherwise the handle is resolved.
    ScriptingGCHandle delegateHandle;
    ScriptingMethodPtr delegateMethod = nullptr;
    PlayerLoopUpdateFunction** updateFunctionSlot = nullptr;
    PlayerLoopCondition* loopCondition = nullptr;
};

inline constexpr int32_t kPlayerLoopDelegateHeldDirectly = 2;
inline constexpr size_t kDefaultPlayerLoopRecordCount = 1 + kPlayerLoopPhaseCount + kPlayerLoopSystemCount;

// Runs one frame. Main thread only; a recursive call is refused.
void PlayerLoop();
bool IsWorldPlayingThisFrame();
void BuildDefaultPlayerLoop();
void PlayerLoopRun(NativePlayerLoopSystem* record);
void ResetToDefaultPlayerLoop();
void ReleasePlayerLoopStorage();

// The native side of the scripts' loop replacement: copies `count` records (the root
// first) into the free replacement array and makes it pending for the next frame.
// Refuses (error, false) a record whose descendants run past its parent or the array.
bool SetPlayerLoop(const NativePlayerLoopSystem* records, size_t count);

// The loop PlayerLoop runs now, and the default one (empty before the first frame).
const NativePlayerLoopSystem* GetCurrentPlayerLoop();
const NativePlayerLoopSystem* GetDefaultPlayerLoop(size_t* count);

// Invokes a managed update delegate on its target inside a managed temporary-memory
// scope: the player's scripting hooks', null until they start (delegate systems then run nothing).
typedef void PlayerLoopDelegateInvoker(ScriptingObjectPtr target, ScriptingMethodPtr method);
PlayerLoopDelegateInvoker* GetPlayerLoopDelegateInvoker();
extern TestHook<PlayerLoopDelegateInvoker> gPlayerLoopDelegateInvokerHook;

// Adds a callback to the engine's player-quit list: the player's scripting hooks', null until
// they start (the reset to the default loop is then not registered).
typedef void PlayerQuitCallbackRegistrar(void (*callback)());
PlayerQuitCallbackRegistrar* GetPlayerQuitCallbackRegistrar();
extern TestHook<PlayerQuitCallbackRegistrar> gPlayerQuitCallbackRegistrarHook;
