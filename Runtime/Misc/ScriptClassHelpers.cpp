#include "Runtime/Misc/ScriptClassHelpers.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"

ScriptingClassPtr GetManagedClassOfObject(Object& object)
{
    if (IManagedObjectHost* host = GetManagedObjectHost(object))
        return host->GetManagedReference().GetClass();
    return GetScriptingClassForRuntimeType(object.GetRuntimeType());
}

bool ScriptClassDerivesFrom(Object& object, ScriptingClassPtr klass)
{
    ScriptingClassPtr own = GetManagedClassOfObject(object);
    if (klass == nullptr || own == nullptr)
        return false;
    return own == klass || ScriptingClassIsSubclassOf(own, klass);
}
