#pragma once
// The engine parts every shader-system benchmark needs, started once per executable: the
// object model, the start-up nodes (names, keywords, tags, the shader services) and a null
// device as both the device and the real one.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

inline NullGfxDevice& StartShaderBenchmarkEngine()
{
    static NullGfxDevice device;
    static const bool started = [] {
        InitializeObjectModel();
        AssignTypeIndices();
        ExecuteRuntimeInitializations();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        return true;
    }();
    (void)started;
    return device;
}
