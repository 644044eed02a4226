// Script data objects that live outside scenes: created by type through the engine, and bound to
// a native object even when a script constructed one directly.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(ScriptableObject_CreateScriptableObject, "VexalEngine.ScriptableObject::CreateScriptableObject(VexalEngine.ScriptableObject)",
                 void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(ScriptableObject_CreateScriptableObjectInstanceFromType,
                 "VexalEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)", ScriptingObjectPtr (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_ScriptableObject(F, S, M, X) \
    M(".ctor", &ScriptableObject::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CreateInstance", static_cast<ScriptableObject* (*)(vexrt::Object*)>(&ScriptableObject::CreateInstance), MethodAttr::Public)
class ScriptableObject : public Object
{
    VX_CLASS(ScriptableObject, Object, "VexalEngine", "ScriptableObject", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)

    // The native side binds a new native object unless the engine created this one already.
    void Ctor()
    {
        Object::Ctor();
        icalls::ScriptableObject_CreateScriptableObject(this);
    }

    static ScriptableObject* CreateInstance(vexrt::Object* type)
    {
        return static_cast<ScriptableObject*>(FromScripting(icalls::ScriptableObject_CreateScriptableObjectInstanceFromType(type)));
    }
    template <class T>
    static T* CreateInstance()
    {
        vexrt::Object* created = CreateInstance(vexrt::TypeObjectOf(vexrt::ClassOf<T>()));
        if (created && !vexrt::IsSubclassOf(created->GetClass(), vexrt::ClassOf<T>()))
            vexrt::RaiseInvalidCast();
        return static_cast<T*>(created);
    }
};

} // namespace VexalEngine
