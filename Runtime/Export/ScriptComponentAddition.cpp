#include "Runtime/Export/ScriptComponentAddition.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
Object* Refuse(GameObject& gameObject, const core::string& message)
{
    ErrorStringObject(message.c_str(), gameObject.GetInstanceID());
    return nullptr;
}
} // namespace

Object* AddComponentFromScripting(GameObject& gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type ? ScriptingClassFromTypeObject(type) : nullptr;
    if (!klass)
        return Refuse(gameObject, "AddComponent asking for invalid type");
    const RuntimeTypeInfo* engineType = FindRuntimeTypeForScriptingClass(klass);
    if (!engineType)
        return Refuse(gameObject, core::string("AddComponent asking for \"") + ScriptingClassGetName(klass) + "\" which is not a Vexal engine type.");
    if (!engineType->IsDerivedFrom(Vexal::Component::GetTypeStatic()))
        return Refuse(gameObject, "AddComponent asking for invalid type");
    ScriptingClassPtr script = nullptr;
    if (engineType->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        // The script base itself runs no script.
        if (klass == GetCoreModuleScriptingClasses().monoBehaviour)
            return Refuse(gameObject, "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.");
        script = klass;
    }
    core::string error;
    Vexal::Component* added = AddComponent(gameObject, engineType, script, &error);
    if (!added && !error.empty())
        Refuse(gameObject, error);
    return added;
}
