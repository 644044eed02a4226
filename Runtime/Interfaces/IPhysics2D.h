#pragma once
// What the engine asks of the 2D physics module, reached through GetIPhysics2D(); absent until
// the module installs itself.

struct ScriptingMethod;
typedef ScriptingMethod* ScriptingMethodPtr;
typedef void* ScriptingObjectPtr;

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;

    // The managed 2D collision object a script's message method receives from native contact data.
    virtual ScriptingObjectPtr CreateCollision2D(void* nativeData, ScriptingMethodPtr method) = 0;
};
