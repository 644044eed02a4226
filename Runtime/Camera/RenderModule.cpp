// The render module's start-up: the renderer scene and the renderer update table with the runtime's initialisers and the
// player loop's system types.
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Camera/PlayerLoopSystemTypes.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
RuntimeInitCleanupNode s_SceneNode;
void InitRendererScene(void*)
{
    CreateRendererScene();
    GetRendererUpdateTable();
    gRendererScene.Install(GetRendererScenePtr());
}
void CleanupRendererScene(void*)
{
    gRendererScene.Uninstall(GetRendererScenePtr());
    DestroyRendererScene();
    DestroyRendererUpdateTable();
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SceneNode, InitRendererScene, CleanupRendererScene, 0, nullptr);

VX_REGISTER_AT_START(PlayerLoopSystemTypes) { gPlayerLoopSystemTypesFiller.Install(&FillPlayerLoopSystemTypes); }
