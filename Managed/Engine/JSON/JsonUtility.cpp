#include "Managed/Engine/JSON/JsonUtility.h"
#include <cstdio>
#include <cstdlib>
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/ScriptableObject.h"

namespace VexalEngine
{
vexrt::String* JsonUtility::ToJson(vexrt::Object* obj, bool prettyPrint)
{
    if (!obj)
        return vexrt::EmptyString();
    vexrt::Class* klass = obj->GetClass();
    if (vexrt::IsSubclassOf(klass, vexrt::ClassOf<VexalEngine::Object>()) && !vexrt::IsSubclassOf(klass, vexrt::ClassOf<MonoBehaviour>()) &&
        !vexrt::IsSubclassOf(klass, vexrt::ClassOf<ScriptableObject>()))
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(),
                                                    "JsonUtility.ToJson does not support engine types; only script components and scriptable objects.",
                                                    nullptr));
    return FromScripting(icalls::JsonUtility_ToJsonInternal(obj, prettyPrint ? 1 : 0));
}

vexrt::Object* JsonUtility::FromJson(vexrt::String* json, vexrt::Object* type)
{
    if (vexrt::String::IsNullOrEmpty(json))
        return nullptr;
    if (!type)
        vexrt::RaiseArgumentNull("type");
    vexrt::Class* klass = vexrt::ClassFromTypeObject(type);
    if (klass && (klass->IsAbstract() || (klass != vexrt::ClassOf<VexalEngine::Object>() && vexrt::IsSubclassOf(klass, vexrt::ClassOf<VexalEngine::Object>()))))
    {
        char* name = vexrt::TypeName(vexrt::TypeRef{klass});
        char message[512];
        std::snprintf(message, sizeof message, "Cannot deserialize JSON to new instances of type '%s.'", name ? name : "");
        std::free(name);
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), message, nullptr));
    }
    return FromScripting(icalls::JsonUtility_FromJsonInternal(ToScripting(json), nullptr, type));
}

} // namespace VexalEngine
