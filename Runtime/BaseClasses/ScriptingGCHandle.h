#pragma once
// The record by which a native object holds its managed wrapper, and the slot through
// which the object model reaches the scripting bridge that owns managed handles.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

typedef void* ScriptingObjectPtr;

struct ScriptingGCHandle
{
    int32_t handle = -1;  // -1: no handle
    int32_t weakness = 0; // 1 = weak (object not cached)
    ScriptingObjectPtr object = nullptr;

    bool HasHandle() const { return handle != -1; }
};

// What the object model needs of the scripting bridge. Null until the bridge installs itself.
class IScriptingObjectBridge
{
public:
    virtual ~IScriptingObjectBridge() = default;
    virtual void AcquireStrong(ScriptingGCHandle& record, ScriptingObjectPtr object) = 0;
    virtual void ReleaseAndClear(ScriptingGCHandle& record) = 0;
    // The managed object behind a handle, null once collected.
    virtual ScriptingObjectPtr GetTarget(int32_t handle) = 0;
    // Clears the wrapper's native-object pointer so the managed side sees a destroyed object.
    virtual void ClearCachedPtr(ScriptingObjectPtr wrapper) = 0;
};

extern Slot<IScriptingObjectBridge> gScriptingObjectBridge;
inline IScriptingObjectBridge* GetIScriptingObjectBridge() { return gScriptingObjectBridge.Get(); }
