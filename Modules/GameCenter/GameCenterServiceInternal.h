#pragma once
// What the service's two units share: a managed object held for a pending request.
#include "Runtime/Scripting/ScriptingApi.h"

// A strong handle to a request's managed object, released with the last owner of the request.
struct HeldScriptingObject
{
    explicit HeldScriptingObject(ScriptingObjectPtr object)
    {
        if (object)
            ScriptingGCHandleAcquire(handle, object, kGCHandleStrong);
    }
    ~HeldScriptingObject() { ScriptingGCHandleReleaseAndClear(handle); }
    HeldScriptingObject(const HeldScriptingObject&) = delete;
    HeldScriptingObject& operator=(const HeldScriptingObject&) = delete;
    ScriptingObjectPtr Get() const { return handle.HasHandle() ? ScriptingGCHandleResolve(handle) : nullptr; }

    ScriptingGCHandle handle;
};

void ResetGameCenterRequestsForTests();
