// Shared fixtures of the scripting bridge tests: the fake engine assemblies, a loaded
// MonoManager over them, an engine component without a managed class, and a log capture.
#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

class ScriptTestWidget : public Vexal::Component
{
    VX_DECLARE_OBJECT(ScriptTestWidget, Vexal::Component)
public:
    ScriptTestWidget(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
};

struct CapturedLogEntry
{
    std::string message, stripped, stackTrace, file;
    int32_t line, mode, instanceID;
};

class ScriptLogCapture
{
public:
    ScriptLogCapture();
    ~ScriptLogCapture();
    int Count(const std::string& fragment) const;
    std::vector<CapturedLogEntry> entries;
};

// The assembly list the manager is loaded with, in this order.
inline const char* const kTestAssemblyNames[] = {"VexalEngine.dll", "VexalEngine.CoreModule.dll", "", "Managed/Game.dll",
                                                 "VexalEngine.PhysicsModule.dll", "Missing.dll"};
inline const int32_t kTestAssemblyTypes[] = {2, 2, 0, 0, 4, 2};

// The process's MonoManager, loaded once over the fake assemblies by the first call, with the
// virtual file system's current directory set to the given one.
MonoManager& GetTestMonoManager(const char* currentDirectory = "/game/project");
// What the load's start-up moments saw: "assemblies " once the images were open, then "domain"
// once the class tables were built.
const std::string& GetTestMonoManagerLoadMarkers();
