#pragma once
// What the engine's lower layers need of the scripting bridge, in one slot the bridge fills
// while the scripting runtime lives. Empty, every lower layer behaves as if no object had a
// managed side; a fake overrides only what its test needs (the defaults are that absence).
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class Object;
struct ScriptingGCHandle;
struct ScriptingString;
typedef void* ScriptingObjectPtr;

class IScriptingObjectBridge
{
public:
    virtual ~IScriptingObjectBridge() = default;
    virtual void AcquireStrong(ScriptingGCHandle&, ScriptingObjectPtr) {}
    virtual void ReleaseAndClear(ScriptingGCHandle&) {}
    // The managed object behind a handle, null once collected.
    virtual ScriptingObjectPtr GetTarget(int32_t) { return nullptr; }
    // Clears the wrapper's native-object pointer so the managed side sees a destroyed object.
    virtual void ClearCachedPtr(ScriptingObjectPtr) {}

    // A managed string's UTF-16 characters and their count.
    virtual const uint16_t* StringChars(ScriptingString*) { return nullptr; }
    virtual int StringLength(ScriptingString*) { return 0; }

    // Binds a clone's managed reference to its source's script, for the classes whose objects
    // have a managed host. Runs with the object registry lock held, before the clone has data.
    virtual void BindCloneToSource(Object&, Object&) {}
    // Binds a produced script host (not read yet) to its script once that is read, so that
    // references read before the host itself already find its managed instance; without it
    // hosts bind when they are read.
    virtual void BindProducedHost(Object&, Object&) {}
    // The managed instance behind a script host, for byte offsets inside it.
    virtual bool InstanceRange(Object&, const void*& base, size_t& size)
    {
        base = nullptr;
        size = 0;
        return false;
    }
};

extern Slot<IScriptingObjectBridge> gScriptingObjectBridge;
inline IScriptingObjectBridge* GetIScriptingObjectBridge() { return gScriptingObjectBridge.Get(); }
