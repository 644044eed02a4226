#pragma once
// The engine start-up the script-field benchmarks share: the object model, the managed
// runtime, and a scripting manager that loaded "FieldBench.dll" with every kind's tables.
#include <cstdarg>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

// Start-up messages (the test runtime lacks some core-library classes) would mix into the results.
inline bool QuietBenchmarkConsole(int, const char*, va_list) { return false; }

inline void StartScriptingForBenchmarks()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SetConsoleOutputHook(&QuietBenchmarkConsole);
    StartObjectModelAsTheEngineDoes();
    vexrt::Initialize();
    MonoManager* manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(manager);
    manager->GetAssemblyNames().push_back(core::string("FieldBench.dll"));
    manager->GetAssemblyTypes().push_back(0);
    InitializeScriptFieldTransfers();
    manager->InitAfterLoad(0);
}
