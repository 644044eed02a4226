#pragma once
// The table through which subsystems install their per-frame work into the player loop:
// one managed type and one native update slot per system, in default loop order, and the
// single hooks that some of the player's own systems call.
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/Slot.h"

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

    // Hooks, each installed by the one subsystem that owns it; an empty one is skipped.
    // The canvas subsystem: updates (1 then 2), geometry (2 then 1), after each display's cameras.
    ::Slot<void()> canvasUpdate1{"PlayerLoop.CanvasUpdate1"};
    ::Slot<void()> canvasUpdate2{"PlayerLoop.CanvasUpdate2"};
    ::Slot<void()> canvasGeometry1{"PlayerLoop.CanvasGeometry1"};
    ::Slot<void()> canvasGeometry2{"PlayerLoop.CanvasGeometry2"};
    ::Slot<void(int32_t display)> afterCamerasPerDisplay{"PlayerLoop.AfterCamerasPerDisplay"};
    // The immediate-mode GUI, per display.
    ::Slot<void(int32_t display)> overlayPerDisplay{"PlayerLoop.OverlayPerDisplay"};
    // The XR subsystem owns the first frame-started hook, frame complete and post present;
    // nothing is meant to install the second and third frame-started hooks.
    ::Slot<void()> frameStarted1{"PlayerLoop.FrameStarted1"};
    ::Slot<void()> frameStarted2{"PlayerLoop.FrameStarted2", SlotUse::kOptional};
    ::Slot<void()> frameStarted3{"PlayerLoop.FrameStarted3", SlotUse::kOptional};
    // The player's own registration installs it.
    ::Slot<void()> beforeRender{"PlayerLoop.BeforeRender"};
    ::Slot<void()> frameComplete{"PlayerLoop.FrameComplete"};
    ::Slot<void()> postPresent{"PlayerLoop.PostPresent"};
    // The audio module's frame hook, once per frame as the frame starts.
    ::Slot<void()> audioFrame{"PlayerLoop.AudioFrame"};
    // Text rendering.
    ::Slot<void()> cleanupCachedData{"PlayerLoop.CleanupCachedData"};
    // The graphics device: after the scripts' Update and after their LateUpdate.
    ::Slot<void()> afterScriptUpdate{"PlayerLoop.AfterScriptUpdate"};
    ::Slot<void()> afterScriptLateUpdate{"PlayerLoop.AfterScriptLateUpdate"};
};

PlayerLoopCallbackTable& GetPlayerLoopCallbacks();

// The system's name ("UpdatePreloading") and its phase.
const char* GetPlayerLoopSystemName(PlayerLoopSystem system);
PlayerLoopPhase GetPlayerLoopSystemPhase(PlayerLoopSystem system);
const char* GetPlayerLoopPhaseName(PlayerLoopPhase phase);
// How many systems the phase holds in the default loop.
size_t GetPlayerLoopPhaseSystemCount(PlayerLoopPhase phase);

// Fills the managed type halves from the core module's classes; each stays null until the
// scripts are loaded.
void SetPlayerLoopSystemTypes();
