// Script objects to and from JSON text ("VexalEngine.JSONSerializeModule.dll"): the native
// transfer writes and reads the fields; this side decides which objects and types may take part.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(JsonUtility_ToJsonInternal, "VexalEngine.JsonUtility::ToJsonInternal(System.Object,System.Boolean)",
                 ScriptingStringPtr (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(JsonUtility_FromJsonInternal, "VexalEngine.JsonUtility::FromJsonInternal(System.String,System.Object,System.Type)",
                 ScriptingObjectPtr (*)(ScriptingStringPtr, ScriptingObjectPtr, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_JsonUtility(F, S, M, X) \
    M("ToJson", static_cast<vexrt::String* (*)(vexrt::Object*)>(&JsonUtility::ToJson), MethodAttr::Public) \
    M("ToJson", static_cast<vexrt::String* (*)(vexrt::Object*, bool)>(&JsonUtility::ToJson), MethodAttr::Public) \
    M("FromJson", static_cast<vexrt::Object* (*)(vexrt::String*, vexrt::Object*)>(&JsonUtility::FromJson), MethodAttr::Public)
class JsonUtility : public vexrt::Object
{
    VX_CLASS(JsonUtility, vexrt::Object, "VexalEngine", "JsonUtility", "VexalEngine.JSONSerializeModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static vexrt::String* ToJson(vexrt::Object* obj) { return ToJson(obj, false); }
    // Plain objects, script components and scriptable objects; any other engine object raises.
    static vexrt::String* ToJson(vexrt::Object* obj, bool prettyPrint);
    // A new object of the type filled from the text; null for no text.
    static vexrt::Object* FromJson(vexrt::String* json, vexrt::Object* type);
    // The typed front end: the result of another type raises an invalid cast.
    template <class T>
    static T* FromJson(vexrt::String* json)
    {
        vexrt::Object* result = FromJson(json, vexrt::TypeObjectOf(vexrt::ClassOf<T>()));
        if (result && !vexrt::IsSubclassOf(result->GetClass(), vexrt::ClassOf<T>()))
            vexrt::RaiseInvalidCast();
        return static_cast<T*>(result);
    }
};

} // namespace VexalEngine
