#pragma once
// What the engine asks of the physics module, reached through GetIPhysics(); absent until the
// module installs itself.
#include "Runtime/Math/Vector3.h"

struct ScriptingMethod;
typedef ScriptingMethod* ScriptingMethodPtr;
typedef void* ScriptingObjectPtr;

class IPhysics
{
public:
    virtual ~IPhysics() = default;

    // The managed collision object a script's message method receives from native contact data.
    virtual ScriptingObjectPtr CreateCollision(void* nativeData, ScriptingMethodPtr method) = 0;
    // The 3D scene's gravity.
    virtual Vector3f GetGravity() const = 0;
};
