#include "Runtime/Scripting/ScriptObjectServices.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

Slot<bool(Object*)> gCanDestroyObjectNow("CanDestroyObjectNow");

namespace
{

constexpr uint32_t kInvokeMode = DelayedCallFixedFrameRate | DelayedCallDynamicFrameRate;
constexpr size_t kFindOnStackLimit = 250;

MonoBehaviour* AsScriptHost(Object* object)
{
    return object != nullptr && object->GetRuntimeType() == MonoBehaviour::GetTypeStatic() ? static_cast<MonoBehaviour*>(object) : nullptr;
}

int InvokeScriptMethodByName(Object* object, void* userData)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*object);
    if (behaviour.GetInstance() != nullptr)
        CallMethodByName(behaviour, static_cast<const char*>(userData));
    return 1;
}

void ReleaseMethodName(void* userData) { VX_FREE(kMemString, userData); }

bool SameMethodName(void* userData, void* compareData) { return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(compareData)) == 0; }

void DisableBehaviours(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Vexal::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->GetRuntimeType()->IsDerivedFrom(Behaviour::GetTypeStatic()))
            component->SetEnabled(false);
    }
}

MonoBehaviour* CreateScriptableObjectHost()
{
    MonoBehaviour* host = static_cast<MonoBehaviour*>(ProduceObjectOfClass<MonoBehaviour>(kMemBaseObject, CreationMode::Default));
    if (host != nullptr)
        RegisterNewObject(host);
    return host;
}

bool IsActiveGameObject(GameObject* go) { return go != nullptr && go->IsActiveInHierarchy(); }

bool IsFoundByScripts(Object& object)
{
    if ((object.GetHideFlags() & kHideFlagDontUnload) != 0 || object.IsPersistent())
        return false;
    const RuntimeTypeInfo* type = object.GetRuntimeType();
    if (type->IsDerivedFrom(GameObject::GetTypeStatic()))
        return static_cast<GameObject&>(object).IsActiveInHierarchy();
    if (type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
        return behaviour.GetManagedReference().GetScriptType() == kScriptTypeScriptableObject || IsActiveGameObject(behaviour.GetGameObjectPtr());
    }
    if (type->IsDerivedFrom(Vexal::Component::GetTypeStatic()))
        return IsActiveGameObject(static_cast<Vexal::Component&>(object).GetGameObjectPtr());
    return true;
}
} // namespace

bool CanDestroyObjectNow(Object* object)
{
    auto canDestroy = gCanDestroyObjectNow.Get();
    return canDestroy == nullptr || canDestroy(object);
}

bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (methodName == nullptr || !gameObject.IsActiveInHierarchy())
        return false;
    if ((GetExecutionRestrictions() & kDisableSendMessage) != 0)
        WarningString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool found = false;
    // Receivers may add or remove components: the count is read again at every step.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = AsScriptHost(gameObject.GetComponentPtrAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodPtr method = FindMethodCached(behaviour->GetClass(), methodName);
        if (method == nullptr)
            continue;
        behaviour->CallMethodOrCoroutine(method, argument);
        found = true;
        if (Object::IDToPointer(gameObjectID) == nullptr)
            return true;
    }
    return found;
}

void InvokeDelayedByName(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (methodName == nullptr || calls == nullptr)
        return;
    const size_t length = std::strlen(methodName);
    char* copy = static_cast<char*>(VX_MALLOC(kMemString, length + 1));
    std::memcpy(copy, methodName, length + 1);
    calls->CallDelayed(&InvokeScriptMethodByName, behaviour.GetInstanceID(), copy, &ReleaseMethodName, kInvokeMode, delay, repeatRate);
}

void CancelInvokeByName(MonoBehaviour& behaviour, const char* methodName)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr(); calls && methodName)
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeScriptMethodByName, &SameMethodName, const_cast<char*>(methodName));
}

void CancelAllInvokes(MonoBehaviour& behaviour)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeScriptMethodByName, nullptr, nullptr);
}

bool IsInvokingByName(MonoBehaviour& behaviour, const char* methodName)
{
    const DelayedCallManager* calls = GetDelayedCallManagerPtr();
    return calls && methodName && calls->HasDelayedCall(behaviour.GetInstanceID(), &InvokeScriptMethodByName, &SameMethodName, const_cast<char*>(methodName));
}

bool IsInvokingAny(MonoBehaviour& behaviour)
{
    const DelayedCallManager* calls = GetDelayedCallManagerPtr();
    return calls && calls->HasDelayedCall(behaviour.GetInstanceID(), &InvokeScriptMethodByName, nullptr, nullptr);
}

void DestroyObjectFromScript(int32_t instanceID, float delay)
{
    Object* object = DereferenceInstanceIDUntyped(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        // Switched off at once, so nothing of it runs again before the destruction.
        const RuntimeTypeInfo* type = object->GetRuntimeType();
        if (type->IsDerivedFrom(Behaviour::GetTypeStatic()))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (type->IsDerivedFrom(GameObject::GetTypeStatic()))
        {
            GameObject& go = static_cast<GameObject&>(*object);
            DisableBehaviours(go);
            Vexal::Component* root = go.QueryTransform();
            Transform* transform = root && root->GetRuntimeType()->IsDerivedFrom(Transform::GetTypeStatic()) ? static_cast<Transform*>(root) : nullptr;
            for (size_t i = 0; transform && i < transform->GetChildrenCount(); ++i)
            {
                Transform* child = transform->GetChild(int(i));
                if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                    DisableBehaviours(child->GetGameObject());
            }
        }
    }
    if (CanDestroyObjectNow(object))
        DestroyObjectDelayed(object, delay);
}

void DestroyObjectImmediateFromScript(Object* object, bool, ScriptingExceptionPtr* exception)
{
    if (exception)
        *exception = nullptr;
    if (object == nullptr || !CanDestroyObjectNow(object))
        return;
    if (DestroyObjectHighLevelFunction* destroy = GetDestroyObjectHighLevelFunction())
        destroy(object, false);
    else
        DeleteObjectInternal(object);
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr typeObject, bool reset)
{
    ScriptingClassPtr klass = ScriptingClassFromTypeObject(typeObject);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* host = CreateScriptableObjectHost();
    if (host == nullptr)
        return nullptr;
    host->GetManagedReference().SetScriptFromClass(*host, klass, nullptr);
    if (reset)
        host->InitializeNewHost(true);
    return host->GetInstance();
}

void CreateScriptableObjectForNew(ScriptingObjectPtr instance)
{
    if (instance == nullptr || GetCachedPtrFromScriptingWrapper(instance) != nullptr)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(instance);
    const char* namespaze = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    char text[1024];
    std::snprintf(text, sizeof(text), "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", namespaze,
                  *namespaze ? "." : "", name, name);
    WarningString(text);
    MonoBehaviour* host = CreateScriptableObjectHost();
    if (host == nullptr)
        return;
    host->GetManagedReference().SetScriptFromClass(*host, klass, instance);
    host->InitializeNewHost(true);
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr typeObject, int32_t)
{
    ScriptingClassPtr klass = ScriptingClassFromTypeObject(typeObject);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const RuntimeTypeInfo* type = FindRuntimeTypeForScriptingClass(klass);
    if (type == nullptr)
    {
        core::string text("FindAllObjectsOfType: The type has to be derived from VexalEngine.Object. Type is ", kMemTempAlloc);
        text += ScriptingClassGetName(klass);
        text += ".";
        ErrorString(text.c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(type, objects, true);

    // The collector scans the stack but not the native heap: a long list is gathered into a
    // managed scratch array instead, so wrappers made along the way stay reachable.
    ScriptingObjectPtr onStack[kFindOnStackLimit];
    ScriptingArrayPtr scratch = nullptr;
    if (objects.size() >= kFindOnStackLimit)
        scratch = ScriptingArrayNew(GetCommonScriptingClasses().system_Object, sizeof(ScriptingObjectPtr), uint32_t(objects.size()));
    size_t kept = 0;
    for (Object* object : objects)
    {
        if (!IsFoundByScripts(*object))
            continue;
        ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(object);
        if (wrapper == nullptr)
            continue;
        ScriptingClassPtr wrapperClass = ScriptingObjectGetClass(wrapper);
        if (wrapperClass != klass && !ScriptingClassIsSubclassOf(wrapperClass, klass))
            continue;
        if (scratch)
            ScriptingArraySetObject(scratch, kept++, wrapper);
        else
            onStack[kept++] = wrapper;
    }
    ScriptingArrayPtr result = ScriptingArrayNew(klass, sizeof(ScriptingObjectPtr), uint32_t(kept));
    for (size_t i = 0; i < kept; ++i)
        ScriptingArraySetObject(result, i, scratch ? *ScriptingArrayElementPtrOf<ScriptingObjectPtr>(scratch, i) : onStack[i]);
    return result;
}
