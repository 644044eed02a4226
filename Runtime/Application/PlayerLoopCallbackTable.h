#pragma once
// The table through which subsystems install their per-frame work into the player loop:
// one managed type and one native update slot per system, in default loop order.
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

typedef void PlayerLoopUpdateFunction();

enum class PlayerLoopPhase : uint32_t
{
#define VX_PLAYER_LOOP_PHASE(phase) phase,
#include "Runtime/Application/PlayerLoopSystems.def"
    Count
};

// Systems are numbered across phases; a name standing in two phases gets two entries.
enum class PlayerLoopSystem : uint32_t
{
#define VX_PLAYER_LOOP_SYSTEM(phase, system) phase##_##system,
#include "Runtime/Application/PlayerLoopSystems.def"
    Count
};

inline constexpr size_t kPlayerLoopPhaseCount = size_t(PlayerLoopPhase::Count);
inline constexpr size_t kPlayerLoopSystemCount = size_t(PlayerLoopSystem::Count);
static_assert(kPlayerLoopPhaseCount == 7 && kPlayerLoopSystemCount == 112);

struct PlayerLoopCallbackTable
{
    ScriptingClassPtr phaseTypes[kPlayerLoopPhaseCount] = {};
    ScriptingClassPtr systemTypes[kPlayerLoopSystemCount] = {};
    // Written during engine initialisation and clean-up only; null runs nothing.
    PlayerLoopUpdateFunction* update[kPlayerLoopSystemCount] = {};

    PlayerLoopUpdateFunction*& Slot(PlayerLoopSystem system) { return update[size_t(system)]; }
};

PlayerLoopCallbackTable& GetPlayerLoopCallbacks();

// The system's name ("UpdatePreloading") and its phase.
const char* GetPlayerLoopSystemName(PlayerLoopSystem system);
PlayerLoopPhase GetPlayerLoopSystemPhase(PlayerLoopSystem system);
const char* GetPlayerLoopPhaseName(PlayerLoopPhase phase);
// How many systems the phase holds in the default loop.
size_t GetPlayerLoopPhaseSystemCount(PlayerLoopPhase phase);

// Fills the managed type halves from the core module's classes. The scripting bridge
// installs it; until then every type stays null.
typedef void PlayerLoopSystemTypesFiller(PlayerLoopCallbackTable& table);
void SetPlayerLoopSystemTypesFiller(PlayerLoopSystemTypesFiller* filler);
void SetPlayerLoopSystemTypes();
