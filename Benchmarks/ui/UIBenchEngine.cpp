#include "Benchmarks/ui/UIBenchEngine.h"
#include <cstring>
#include <mutex>
#include "Host/ManagedRuntime/Runtime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/ScriptingManagerStartup.h"
#include "Tests/Fixtures/InternalCallsByPrefix.h"

namespace uibench
{
void StartEngineOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        // Application's: the serializer's start-up, run when the assemblies load, reads the platform.
        RegisterInternalCallsStartingWith({"VexalEngine.GameObject::", "VexalEngine.Component::", "VexalEngine.Behaviour::", "VexalEngine.Object::", "VexalEngine.Transform::",
                                           "VexalEngine.RectTransform::", "VexalEngine.RectOffset::", "VexalEngine.Application::"});
        StartScriptingManager({"VexalEngine.dll", "VexalEngine.CoreModule.dll"});
    });
}
void StartCanvasModuleOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MonoManager& manager = GetMonoManager();
        manager.GetAssemblyNames().push_back(core::string("VexalEngine.UIModule.dll"));
        manager.GetAssemblyTypes().push_back(2);
        manager.LoadAssemblies();
        manager.RebuildClassTables();
        RegisterInternalCallsStartingWith({"VexalEngine.Canvas::", "VexalEngine.CanvasRenderer::", "VexalEngine.Mesh::", "VexalEngine.NoAllocHelpers::",
                                           "VexalEngine.Material::", "VexalEngine.Shader::", "VexalEngine.Texture2D::", "VexalEngine.Texture::",
                                           "VexalEngine.UISystemProfilerApi::", "VexalEngine.MonoBehaviour::", "VexalEngine.Time::"});
    });
}
} // namespace uibench
