#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Application/PlayerLoopSystemTypes.h"

namespace
{
PlayerLoopCallbackTable s_Callbacks;

const char* const s_SystemNames[] = {
#define VX_PLAYER_LOOP_SYSTEM(phase, system) #system,
#include "Runtime/Application/PlayerLoopSystems.def"
};
const PlayerLoopPhase s_SystemPhases[] = {
#define VX_PLAYER_LOOP_SYSTEM(phase, system) PlayerLoopPhase::phase,
#include "Runtime/Application/PlayerLoopSystems.def"
};
const char* const s_PhaseNames[] = {
#define VX_PLAYER_LOOP_PHASE(phase) #phase,
#include "Runtime/Application/PlayerLoopSystems.def"
};

constexpr size_t CountPhaseSystems(PlayerLoopPhase wanted)
{
    size_t count = 0;
#define VX_PLAYER_LOOP_SYSTEM(phase, system) count += PlayerLoopPhase::phase == wanted;
#include "Runtime/Application/PlayerLoopSystems.def"
    return count;
}
static_assert(CountPhaseSystems(PlayerLoopPhase::FixedUpdate) == 12);
}

PlayerLoopCallbackTable& GetPlayerLoopCallbacks() { return s_Callbacks; }

const char* GetPlayerLoopSystemName(PlayerLoopSystem system) { return s_SystemNames[size_t(system)]; }
PlayerLoopPhase GetPlayerLoopSystemPhase(PlayerLoopSystem system) { return s_SystemPhases[size_t(system)]; }
const char* GetPlayerLoopPhaseName(PlayerLoopPhase phase) { return s_PhaseNames[size_t(phase)]; }
size_t GetPlayerLoopPhaseSystemCount(PlayerLoopPhase phase) { return CountPhaseSystems(phase); }

void SetPlayerLoopSystemTypes() { FillPlayerLoopSystemTypes(s_Callbacks); }
