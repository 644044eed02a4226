// The render module's start-up: the renderer scene, the renderer update table and the renderers'
// after-level-load reset with the runtime's initialisers, and the module's entry in the module registry.
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Camera/RenderModule.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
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
}

// The module's type table is not spelled out anywhere, so it adds no rows.
const ModuleSpec kRenderModuleSpec{nullptr, 0};
int32_t s_RenderModuleState = 0;
void LoadRenderModule()
{
    if (s_RenderModuleState == 0)
        s_RenderModuleState = 1;
}
void UnloadRenderModule()
{
    if (s_RenderModuleState == 1)
        s_RenderModuleState = 0;
}
} // namespace

bool IsRenderModuleLoaded() { return s_RenderModuleState == 1; }

VX_REGISTER_MODULE(Render)
{
    RegisterModule(
        registry, &kRenderModuleSpec, [] {}, &LoadRenderModule, &UnloadRenderModule);
}

REGISTER_RUNTIME_INIT_CLEANUP(s_SceneNode, InitRendererScene, CleanupRendererScene, 0, nullptr);
