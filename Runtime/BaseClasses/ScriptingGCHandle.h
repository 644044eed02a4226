#pragma once
// The record by which a native object holds its managed wrapper.
#include <cstdint>
#include "Runtime/Interfaces/IScriptingObjectBridge.h"


struct ScriptingGCHandle
{
    int32_t handle = -1;  // -1: no handle
    int32_t weakness = 0; // 1 = weak (object not cached)
    ScriptingObjectPtr object = nullptr;

    bool HasHandle() const { return handle != -1; }
};
