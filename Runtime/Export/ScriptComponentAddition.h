#pragma once
// Adding a component from script by its managed type: engine classes by their managed type's
// name, script classes as a script behaviour running that script.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"

class GameObject;
class Object;

// The new component, or null after logging why the type was refused.
Object* AddComponentFromScripting(GameObject& gameObject, ScriptingObjectPtr type);
