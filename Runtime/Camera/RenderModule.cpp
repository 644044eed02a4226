// The render module's start-up: the renderer scene, the renderer update table and the renderers'
// after-level-load reset with the runtime's initialisers, and the player loop's system types.
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Camera/PlayerLoopSystemTypes.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
RuntimeInitCleanupNode s_SceneNode;
// A new level starts every renderer kind's per-level state afresh.
void ResetRenderersAfterLevelLoad() { GetRendererUpdateTable().CallResetCallbacks(GetRendererScenePtr()); }

void InitRendererScene(void*)
{
    CreateRendererScene();
    GetRendererUpdateTable();
    gRendererScene.Install(GetRendererScenePtr());
    gRenderersAfterLevelLoad.Install(&ResetRenderersAfterLevelLoad);
}
void CleanupRendererScene(void*)
{
    gRenderersAfterLevelLoad.Uninstall(&ResetRenderersAfterLevelLoad);
    gRendererScene.Uninstall(GetRendererScenePtr());
    DestroyRendererScene();
    DestroyRendererUpdateTable();
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SceneNode, InitRendererScene, CleanupRendererScene, 0, nullptr);

VX_REGISTER_AT_START(PlayerLoopSystemTypes) { gPlayerLoopSystemTypesFiller.Install(&FillPlayerLoopSystemTypes); }
