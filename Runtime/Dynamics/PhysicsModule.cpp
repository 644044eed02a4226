// The 3D physics module's registration: its after-level-load step, its three player-loop
// systems and its interfaces (IPhysics, IRaycast, mesh collision cooking), installed while the
// module is up. The kit itself starts and stops with the physics manager's class.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModuleInterface.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
bool gModuleRegistered = false;

void PhysicsAfterLevelLoad()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->InitAfterLoad(0);
}

void PhysicsModuleInitialize()
{
    if (gModuleRegistered)
        return;
    gPhysicsAfterLevelLoad.Install(&PhysicsAfterLevelLoad);
    InstallPhysicsPlayerLoopCallbacks(true);
    InstallPhysicsModuleInterfaces();
    gModuleRegistered = true;
}

void PhysicsModuleCleanup()
{
    if (!gModuleRegistered)
        return;
    gPhysicsAfterLevelLoad.Uninstall(&PhysicsAfterLevelLoad);
    InstallPhysicsPlayerLoopCallbacks(false);
    UninstallPhysicsModuleInterfaces();
    gModuleRegistered = false;
}

const ModuleSpec kSpec{nullptr, 0};
} // namespace

VX_REGISTER_MODULE(Physics)
{
    RegisterModule(
        registry, &kSpec, [] {}, &PhysicsModuleInitialize, &PhysicsModuleCleanup);
}
