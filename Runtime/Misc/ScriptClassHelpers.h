#pragma once
// The managed side of an engine object as the object rules see it: its managed-object
// host and whether its script class (or its native type's managed class) derives from a class.
#include "Runtime/Scripting/ManagedReference.h"

inline IManagedObjectHost* GetManagedObjectHost(Object* object) { return object != nullptr ? GetManagedObjectHost(*object) : nullptr; }

// The script class for a scripted object, else the managed class mapped to its native type.
ScriptingClassPtr GetManagedClassOfObject(Object& object);
bool ScriptClassDerivesFrom(Object& object, ScriptingClassPtr klass);
