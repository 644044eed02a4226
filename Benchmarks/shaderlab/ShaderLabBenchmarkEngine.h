#pragma once
// The engine parts every shader-system benchmark needs, started once per executable: the
// object model with its classes initialised, the start-up nodes (names, keywords, tags, the
// shader services) and a null device as both the device and the real one.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

inline NullGfxDevice& StartShaderBenchmarkEngine()
{
    static NullGfxDevice device;
    static const bool started = [] {
        // Later benchmarks of the executable take an object model they find for one started as
        // the engine starts it, so one started here has its classes initialised too.
        const bool startsObjectModel = !ObjectRegistryExists();
        if (startsObjectModel)
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        ExecuteRuntimeInitializations();
        if (startsObjectModel)
            InitializeClassesAsTheEngineDoes();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        return true;
    }();
    (void)started;
    return device;
}
