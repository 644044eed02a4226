#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Export/ScriptComponentAddition.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/File/ObjectInstantiation.h"
#include "Runtime/Misc/ManagedApiServices.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/ScriptObjectServices.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{

ScriptingObjectPtr WrapperOf(Object* object) { return Scripting::ScriptingWrapperFor(object); }
ScriptingStringPtr ManagedString(const core::string& text) { return ScriptingStringFromCoreString(text); }

[[noreturn]] void RaiseVexalException(const char* message) { ScriptingRaiseException(Scripting::CreateVexalException("%s", message)); }

// The first component of a game object is always its Transform.
ScriptingObjectPtr TransformWrapperOf(GameObject& gameObject)
{
    return gameObject.GetComponentCount() > 0 ? WrapperOf(gameObject.GetComponentPtrAtIndex(0)) : nullptr;
}

ScriptingObjectPtr Query(GameObject& gameObject, ScriptingObjectPtr type, ScriptingObjectPtr resultList, bool recursive, bool single, bool includeInactive,
                         int32_t direction, bool useSearchType)
{
    return GetComponentsChecked(ComponentsQueryOf(gameObject, type, resultList, recursive, single, includeInactive, direction, useSearchType));
}

// The result slot sits one pointer before the address managed code hands over.
void WriteFastPathResult(void* oneFurtherThanResultValue, ScriptingObjectPtr value)
{
    static_cast<ScriptingObjectPtr*>(oneFurtherThanResultValue)[-1] = value;
}
} // namespace

TestHook<Object*(GameObject&, ScriptingObjectPtr)> gAddComponentFromScriptingHook;
Slot<ScriptingObjectPtr(const char*, ScriptingObjectPtr, ScriptingExceptionPtr*)> gResourcesLoad("ResourcesLoad");
Slot<ScriptingObjectPtr()> gUnloadUnusedAssetsAsync("UnloadUnusedAssetsAsync");

namespace ObjectBindings
{
int32_t GetOffsetOfInstanceIDInCPlusPlusObject() { return Object::GetOffsetOfInstanceID(); }

ScriptingStringPtr GetName(ScriptingObjectPtr obj) { return ScriptingStringNewFromCString(RequireNativeObject(obj)->GetName()); }

ScriptingStringPtr ToString(ScriptingObjectPtr obj) { return ManagedString(DescribeObject(GetNativeObjectOrNull(obj))); }

void Destroy(ScriptingObjectPtr obj, float t) { DestroyObjectFromScript(GetInstanceIDFromScriptingWrapper(obj), t); }

void DestroyImmediate(ScriptingObjectPtr obj, ScriptingBool allowDestroyingAssets)
{
    ScriptingExceptionPtr exception = nullptr;
    DestroyObjectImmediateFromScript(GetNativeObjectOrNull(obj), ScriptingBoolToBool(allowDestroyingAssets), &exception);
    RaiseIfSet(exception);
}

void DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object* object = RequireNativeObject(target);
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManager())
        scenes->DontDestroyOnLoad(object);
}

void SetName(ScriptingObjectPtr obj, ScriptingStringPtr name)
{
    Object* object = RequireNativeObject(obj);
    ICallStringUTF8 text(name);
    object->SetName(text.c_str());
}

void set_hideFlags(ScriptingObjectPtr self, int32_t value) { RequireNativeObject(self)->SetHideFlags(uint32_t(value)); }
int32_t get_hideFlags(ScriptingObjectPtr self) { return int32_t(RequireNativeObject(self)->GetHideFlags()); }

ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID) { return instanceID ? WrapperOf(FindOrLoadObject(instanceID, false)) : nullptr; }

ScriptingObjectPtr Internal_CloneSingle(ScriptingObjectPtr data) { return WrapperOf(CloneObject(*RequireNativeObject(data))); }

ScriptingObjectPtr Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, ScriptingBool worldPositionStays)
{
    Object* source = RequireNativeObject(data);
    Transform* transform = RequireNativeObject<Transform>(parent);
    return WrapperOf(CloneObjectWithParent(*source, *transform, ScriptingBoolToBool(worldPositionStays)));
}

ScriptingObjectPtr Internal_InstantiateSingleWithParent_Injected(ScriptingObjectPtr data, ScriptingObjectPtr parent, const Vector3f* position,
                                                                 const Quaternionf* rotation)
{
    Object* source = RequireNativeObject(data);
    Transform* transform = RequireNativeObject<Transform>(parent);
    return WrapperOf(InstantiateObjectWithParent(*source, *transform, *position, *rotation));
}

ScriptingObjectPtr Internal_InstantiateSingle_Injected(ScriptingObjectPtr data, const Vector3f* position, const Quaternionf* rotation)
{
    return WrapperOf(InstantiateObject(*RequireNativeObject(data), *position, *rotation));
}

ScriptingArrayPtr FindObjectsOfType(ScriptingObjectPtr type) { return FindAllObjectsOfType(type, 1); }
} // namespace ObjectBindings

namespace ComponentBindings
{
ScriptingObjectPtr get_transform(ScriptingObjectPtr self)
{
    GameObject* gameObject = RequireNativeObject<Vexal::Component>(self)->GetGameObjectPtr();
    if (!gameObject)
        RaiseVexalException("The component is not attached to any game object!");
    return TransformWrapperOf(*gameObject);
}

ScriptingObjectPtr get_gameObject(ScriptingObjectPtr self) { return WrapperOf(RequireNativeObject<Vexal::Component>(self)->GetGameObjectPtr()); }

void GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    GameObject* gameObject = RequireNativeObject<Vexal::Component>(self)->GetGameObjectPtr();
    if (!gameObject)
    {
        WriteFastPathResult(oneFurtherThanResultValue, nullptr);
        RaiseNullReferenceExceptionForBinding();
    }
    WriteFastPathResult(oneFurtherThanResultValue, ::GetComponentFastPath(*gameObject, type));
}

void GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType, ScriptingObjectPtr resultList)
{
    GameObject* gameObject = RequireNativeObject<Vexal::Component>(self)->GetGameObjectPtr();
    if (!gameObject)
        RaiseNullReferenceExceptionForBinding();
    // The filter walk and event delivery ask this of the same objects many times a frame.
    GetComponentsOf(*gameObject, searchType, resultList, false, true, 0, false);
}
} // namespace ComponentBindings

namespace GameObjectBindings
{
ScriptingObjectPtr CreatePrimitive(int32_t type) { return WrapperOf(::CreatePrimitive(type)); }

ScriptingObjectPtr GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return Query(*RequireNativeObject<GameObject>(self), type, nullptr, false, true, true, 0, true);
}

void GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    GameObject* gameObject = RequireNativeObject<GameObject>(self);
    WriteFastPathResult(oneFurtherThanResultValue, ::GetComponentFastPath(*gameObject, type));
}

ScriptingObjectPtr GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool includeInactive)
{
    return Query(*RequireNativeObject<GameObject>(self), type, nullptr, true, true, ScriptingBoolToBool(includeInactive), 0, true);
}

ScriptingObjectPtr GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return Query(*RequireNativeObject<GameObject>(self), type, nullptr, true, true, false, 1, true);
}

ScriptingArrayPtr GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool useSearchTypeAsArrayReturnType, ScriptingBool recursive,
                                        ScriptingBool includeInactive, ScriptingBool reverse, ScriptingObjectPtr resultList)
{
    GameObject* gameObject = RequireNativeObject<GameObject>(self);
    return static_cast<ScriptingArrayPtr>(GetComponentsOf(*gameObject, type, resultList, ScriptingBoolToBool(recursive), ScriptingBoolToBool(includeInactive),
                                                          ScriptingBoolToBool(reverse) ? 1 : 0, ScriptingBoolToBool(useSearchTypeAsArrayReturnType)));
}

ScriptingObjectPtr Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr componentType)
{
    GameObject* gameObject = RequireNativeObject<GameObject>(self);
    auto addComponent = gAddComponentFromScriptingHook.Resolve(&AddComponentFromScripting);
    if (!addComponent)
        return nullptr;
    return WrapperOf(addComponent(*gameObject, componentType));
}

ScriptingObjectPtr get_transform(ScriptingObjectPtr self) { return TransformWrapperOf(*RequireNativeObject<GameObject>(self)); }
int32_t get_layer(ScriptingObjectPtr self) { return int32_t(RequireNativeObject<GameObject>(self)->GetLayer()); }
void set_layer(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<GameObject>(self)->SetLayer(uint32_t(value)); }
void SetActive(ScriptingObjectPtr self, ScriptingBool value) { RequireNativeObject<GameObject>(self)->SetActive(ScriptingBoolToBool(value)); }
ScriptingBool get_activeSelf(ScriptingObjectPtr self) { return RequireNativeObject<GameObject>(self)->IsActive(); }
ScriptingBool get_activeInHierarchy(ScriptingObjectPtr self) { return RequireNativeObject<GameObject>(self)->IsActiveInHierarchy(); }

ScriptingStringPtr get_tag(ScriptingObjectPtr self)
{
    GameObject* gameObject = RequireNativeObject<GameObject>(self);
    TagManager* tags = GetTagManagerPtr();
    core::string name = tags ? tags->TagToString(gameObject->GetTag()) : core::string();
    if (name.empty())
        RaiseVexalException("GameObject has undefined tag!");
    return ManagedString(name);
}

ScriptingBool CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    GameObject* gameObject = RequireNativeObject<GameObject>(self);
    ICallStringUTF8 name(tag);
    int32_t index = StringToTagChecked(name.EnsureConverted(), gameObject);
    return index != -1 && index == int32_t(gameObject->GetTag());
}

void SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    GameObject* gameObject = RequireNativeObject<GameObject>(self);
    ICallStringUTF8 name(methodName);
    SendMessageToScripts(*gameObject, name.c_str(), value);
}

void Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ICallStringUTF8 text(name);
    GameObject& gameObject = GameObjectInternalCreate(text.IsNull() ? nullptr : text.c_str());
    Scripting::ConnectScriptingWrapperToObject(self, &gameObject);
}
} // namespace GameObjectBindings

namespace BehaviourBindings
{
ScriptingBool get_enabled(ScriptingObjectPtr self) { return RequireNativeObject<Behaviour>(self)->GetEnabled(); }
void set_enabled(ScriptingObjectPtr self, ScriptingBool value) { RequireNativeObject<Behaviour>(self)->SetEnabled(ScriptingBoolToBool(value)); }
ScriptingBool get_isActiveAndEnabled(ScriptingObjectPtr self) { return RequireNativeObject<Behaviour>(self)->IsAddedToManager(); }
} // namespace BehaviourBindings

namespace ScriptableObjectBindings
{
void CreateScriptableObject(ScriptingObjectPtr self) { CreateScriptableObjectForNew(self); }
ScriptingObjectPtr CreateScriptableObjectInstanceFromType(ScriptingObjectPtr type) { return type ? CreateScriptableObjectFromType(type, true) : nullptr; }
} // namespace ScriptableObjectBindings

namespace ResourcesBindings
{
ScriptingObjectPtr Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance)
{
    if (!systemTypeInstance)
        RaiseArgumentNullExceptionForBinding("systemTypeInstance");
    auto load = gResourcesLoad.Get();
    if (!load)
        return nullptr;
    ICallStringUTF8 text(path);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = load(text.IsNull() ? nullptr : text.c_str(), systemTypeInstance, &exception);
    RaiseIfSet(exception);
    return result;
}

ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path)
{
    if (!type)
        RaiseArgumentNullExceptionForBinding("type");
    ICallStringUTF8 text(path);
    if (text.c_str()[0] == '\0')
        Scripting::RaiseArgumentException("Invalid path");
    const RuntimeTypeInfo* runtimeType = FindRuntimeTypeForScriptingClass(ScriptingClassFromTypeObject(type));
    if (!runtimeType)
        return nullptr;
    return WrapperOf(GetBuiltinResourceFromManaged(runtimeType, text.c_str()));
}

ScriptingObjectPtr UnloadUnusedAssets()
{
    auto unload = gUnloadUnusedAssetsAsync.Get();
    return unload ? unload() : nullptr;
}
} // namespace ResourcesBindings

namespace LayerMaskBindings
{
int32_t NameToLayer(ScriptingStringPtr layerName)
{
    TagManager* tags = GetTagManagerPtr();
    ICallStringUTF8 name(layerName);
    return tags ? tags->StringToLayer(name.EnsureConverted()) : -1;
}
} // namespace LayerMaskBindings

namespace SortingLayerBindings
{
int32_t GetLayerValueFromID(int32_t id)
{
    TagManager* tags = GetTagManagerPtr();
    return tags ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0;
}
} // namespace SortingLayerBindings
