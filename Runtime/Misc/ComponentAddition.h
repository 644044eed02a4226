#pragma once
// The one checked path by which components are added at run time: the whole addition is
// planned first (conflicts, single-instance classes, required components, script states),
// then created, required components first. Refusals go to the caller's error text.
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class GameObject;
struct RuntimeTypeInfo;
namespace Vexal
{
class Component;
}

struct ComponentToAdd
{
    const RuntimeTypeInfo* type;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<ComponentToAdd> ComponentPlan;

// What the component rules ask of script classes' attributes; answered by the engine's
// managed attribute helper once it is loaded, absent (no rules) before.
class IScriptComponentAttributes
{
public:
    virtual ~IScriptComponentAttributes() = default;
    // The class of the chain marked as allowing one instance per game object, or null.
    virtual ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass) = 0;
    virtual void GetRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out) = 0;
};
extern Slot<IScriptComponentAttributes> gScriptComponentAttributes;

bool CollectComponentsToAdd(GameObject& gameObject, const RuntimeTypeInfo* type, ScriptingClassPtr scriptClass, ComponentPlan& result, ComponentPlan& pending, core::string* error);

Vexal::Component* AddComponent(GameObject& gameObject, const RuntimeTypeInfo* type, ScriptingClassPtr scriptClass = nullptr, core::string* error = nullptr);
Vexal::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error);
// Names end with a null; each failure is logged and the rest still added.
void AddComponentsByName(GameObject& gameObject, const char* const* classNames);
Vexal::Component* AddComponentUnchecked(GameObject& gameObject, const RuntimeTypeInfo* type);
int CountComponentsOfType(const GameObject& gameObject, const RuntimeTypeInfo* type);

// A registered, active game object with the named components (names end with a null).
GameObject& CreateGameObject(const char* name, const char* const* classNames);
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* const* classNames);

// Forgets the cached single-instance answers (the attributes' owner, when it installs or leaves).
void ClearScriptComponentAttributeCache();
