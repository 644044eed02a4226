#pragma once
// Native halves of the internal calls of the managed engine-object, component, game-object,
// behaviour, scriptable-object, resources, layer-mask and sorting-layer classes.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/TestHook.h"

class GameObject;

// Tests' stand-in for adding a component from script (none: adding answers null).
extern TestHook<Object*(GameObject& gameObject, ScriptingObjectPtr type)> gAddComponentFromScriptingHook;

// Player services the calls reach; each is empty until the player installs it: loading then
// answers nothing.
// The object found at the resource path for the type, or null; failures go to `exception`.
extern Slot<ScriptingObjectPtr(const char* path, ScriptingObjectPtr type, ScriptingExceptionPtr* exception)> gResourcesLoad;
// The managed operation of a started unload of unused assets.
extern Slot<ScriptingObjectPtr()> gUnloadUnusedAssetsAsync;

namespace ObjectBindings
{
int32_t GetOffsetOfInstanceIDInCPlusPlusObject();
VX_INTERNAL_CALL("VexalEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", GetOffsetOfInstanceIDInCPlusPlusObject);
ScriptingStringPtr GetName(ScriptingObjectPtr obj);
VX_INTERNAL_CALL("VexalEngine.Object::GetName", GetName);
ScriptingStringPtr ToString(ScriptingObjectPtr obj);
VX_INTERNAL_CALL("VexalEngine.Object::ToString", ToString);
void Destroy(ScriptingObjectPtr obj, float t);
VX_INTERNAL_CALL("VexalEngine.Object::Destroy", Destroy);
void DestroyImmediate(ScriptingObjectPtr obj, ScriptingBool allowDestroyingAssets);
VX_INTERNAL_CALL("VexalEngine.Object::DestroyImmediate", DestroyImmediate);
void DontDestroyOnLoad(ScriptingObjectPtr target);
VX_INTERNAL_CALL("VexalEngine.Object::DontDestroyOnLoad", DontDestroyOnLoad);
void SetName(ScriptingObjectPtr obj, ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Object::SetName", SetName);
void set_hideFlags(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Object::set_hideFlags", set_hideFlags);
int32_t get_hideFlags(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Object::get_hideFlags", get_hideFlags);
ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID);
VX_INTERNAL_CALL("VexalEngine.Object::FindObjectFromInstanceID", FindObjectFromInstanceID);
ScriptingObjectPtr Internal_CloneSingle(ScriptingObjectPtr data);
VX_INTERNAL_CALL("VexalEngine.Object::Internal_CloneSingle", Internal_CloneSingle);
ScriptingObjectPtr Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, ScriptingBool worldPositionStays);
VX_INTERNAL_CALL("VexalEngine.Object::Internal_CloneSingleWithParent", Internal_CloneSingleWithParent);
ScriptingObjectPtr Internal_InstantiateSingleWithParent_Injected(ScriptingObjectPtr data, ScriptingObjectPtr parent, const Vector3f* position,
                                                                 const Quaternionf* rotation);
VX_INTERNAL_CALL("VexalEngine.Object::Internal_InstantiateSingleWithParent_Injected", Internal_InstantiateSingleWithParent_Injected);
ScriptingObjectPtr Internal_InstantiateSingle_Injected(ScriptingObjectPtr data, const Vector3f* position, const Quaternionf* rotation);
VX_INTERNAL_CALL("VexalEngine.Object::Internal_InstantiateSingle_Injected", Internal_InstantiateSingle_Injected);
ScriptingArrayPtr FindObjectsOfType(ScriptingObjectPtr type);
VX_INTERNAL_CALL("VexalEngine.Object::FindObjectsOfType", FindObjectsOfType);
} // namespace ObjectBindings

namespace ComponentBindings
{
ScriptingObjectPtr get_transform(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Component::get_transform", get_transform);
ScriptingObjectPtr get_gameObject(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Component::get_gameObject", get_gameObject);
void GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue);
VX_INTERNAL_CALL("VexalEngine.Component::GetComponentFastPath", GetComponentFastPath);
void GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType, ScriptingObjectPtr resultList);
VX_INTERNAL_CALL("VexalEngine.Component::GetComponentsForListInternal", GetComponentsForListInternal);
} // namespace ComponentBindings

namespace GameObjectBindings
{
ScriptingObjectPtr CreatePrimitive(int32_t type);
VX_INTERNAL_CALL("VexalEngine.GameObject::CreatePrimitive", CreatePrimitive);
ScriptingObjectPtr GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type);
VX_INTERNAL_CALL("VexalEngine.GameObject::GetComponent", GetComponent);
void GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue);
VX_INTERNAL_CALL("VexalEngine.GameObject::GetComponentFastPath", GetComponentFastPath);
ScriptingObjectPtr GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool includeInactive);
VX_INTERNAL_CALL("VexalEngine.GameObject::GetComponentInChildren", GetComponentInChildren);
ScriptingObjectPtr GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type);
VX_INTERNAL_CALL("VexalEngine.GameObject::GetComponentInParent", GetComponentInParent);
ScriptingArrayPtr GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool useSearchTypeAsArrayReturnType, ScriptingBool recursive,
                                        ScriptingBool includeInactive, ScriptingBool reverse, ScriptingObjectPtr resultList);
VX_INTERNAL_CALL("VexalEngine.GameObject::GetComponentsInternal", GetComponentsInternal);
ScriptingObjectPtr Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr componentType);
VX_INTERNAL_CALL("VexalEngine.GameObject::Internal_AddComponentWithType", Internal_AddComponentWithType);
ScriptingObjectPtr get_transform(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GameObject::get_transform", get_transform);
int32_t get_layer(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GameObject::get_layer", get_layer);
void set_layer(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.GameObject::set_layer", set_layer);
void SetActive(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.GameObject::SetActive", SetActive);
ScriptingBool get_activeSelf(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GameObject::get_activeSelf", get_activeSelf);
ScriptingBool get_activeInHierarchy(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GameObject::get_activeInHierarchy", get_activeInHierarchy);
ScriptingStringPtr get_tag(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GameObject::get_tag", get_tag);
ScriptingBool CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag);
VX_INTERNAL_CALL("VexalEngine.GameObject::CompareTag", CompareTag);
void SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t options);
VX_INTERNAL_CALL("VexalEngine.GameObject::SendMessage", SendMessage);
void Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.GameObject::Internal_CreateGameObject", Internal_CreateGameObject);
} // namespace GameObjectBindings

namespace BehaviourBindings
{
ScriptingBool get_enabled(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Behaviour::get_enabled", get_enabled);
void set_enabled(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Behaviour::set_enabled", set_enabled);
ScriptingBool get_isActiveAndEnabled(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Behaviour::get_isActiveAndEnabled", get_isActiveAndEnabled);
} // namespace BehaviourBindings

namespace ScriptableObjectBindings
{
void CreateScriptableObject(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.ScriptableObject::CreateScriptableObject", CreateScriptableObject);
ScriptingObjectPtr CreateScriptableObjectInstanceFromType(ScriptingObjectPtr type);
VX_INTERNAL_CALL("VexalEngine.ScriptableObject::CreateScriptableObjectInstanceFromType", CreateScriptableObjectInstanceFromType);
} // namespace ScriptableObjectBindings

namespace ResourcesBindings
{
ScriptingObjectPtr Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance);
VX_INTERNAL_CALL("VexalEngine.Resources::Load", Load);
ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path);
VX_INTERNAL_CALL("VexalEngine.Resources::GetBuiltinResource", GetBuiltinResource);
ScriptingObjectPtr UnloadUnusedAssets();
VX_INTERNAL_CALL("VexalEngine.Resources::UnloadUnusedAssets", UnloadUnusedAssets);
} // namespace ResourcesBindings

namespace LayerMaskBindings
{
int32_t NameToLayer(ScriptingStringPtr layerName);
VX_INTERNAL_CALL("VexalEngine.LayerMask::NameToLayer", NameToLayer);
}

namespace SortingLayerBindings
{
int32_t GetLayerValueFromID(int32_t id);
VX_INTERNAL_CALL("VexalEngine.SortingLayer::GetLayerValueFromID", GetLayerValueFromID);
}
