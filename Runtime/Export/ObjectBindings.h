#pragma once
// Native halves of the internal calls of the managed engine-object, component, game-object,
// behaviour, scriptable-object, resources, layer-mask and sorting-layer classes.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/Slot.h"

class GameObject;

// Player services the calls reach; each is empty until the player installs it: adding then
// answers null, loading answers nothing.
// The new component, or null when refused (the service logs why).
extern Slot<Object*(GameObject& gameObject, ScriptingObjectPtr type)> gAddComponentFromScripting;
// The object found at the resource path for the type, or null; failures go to `exception`.
extern Slot<ScriptingObjectPtr(const char* path, ScriptingObjectPtr type, ScriptingExceptionPtr* exception)> gResourcesLoad;
// The managed operation of a started unload of unused assets.
extern Slot<ScriptingObjectPtr()> gUnloadUnusedAssetsAsync;

namespace ObjectBindings
{
int32_t GetOffsetOfInstanceIDInCPlusPlusObject();
ScriptingStringPtr GetName(ScriptingObjectPtr obj);
ScriptingStringPtr ToString(ScriptingObjectPtr obj);
void Destroy(ScriptingObjectPtr obj, float t);
void DestroyImmediate(ScriptingObjectPtr obj, ScriptingBool allowDestroyingAssets);
void DontDestroyOnLoad(ScriptingObjectPtr target);
void SetName(ScriptingObjectPtr obj, ScriptingStringPtr name);
void set_hideFlags(ScriptingObjectPtr self, int32_t value);
int32_t get_hideFlags(ScriptingObjectPtr self);
ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID);
ScriptingObjectPtr Internal_CloneSingle(ScriptingObjectPtr data);
ScriptingObjectPtr Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, ScriptingBool worldPositionStays);
ScriptingObjectPtr Internal_InstantiateSingleWithParent_Injected(ScriptingObjectPtr data, ScriptingObjectPtr parent, const Vector3f* position,
                                                                 const Quaternionf* rotation);
ScriptingObjectPtr Internal_InstantiateSingle_Injected(ScriptingObjectPtr data, const Vector3f* position, const Quaternionf* rotation);
ScriptingArrayPtr FindObjectsOfType(ScriptingObjectPtr type);
} // namespace ObjectBindings

namespace ComponentBindings
{
ScriptingObjectPtr get_transform(ScriptingObjectPtr self);
ScriptingObjectPtr get_gameObject(ScriptingObjectPtr self);
void GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue);
void GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType, ScriptingObjectPtr resultList);
} // namespace ComponentBindings

namespace GameObjectBindings
{
ScriptingObjectPtr CreatePrimitive(int32_t type);
ScriptingObjectPtr GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type);
void GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue);
ScriptingObjectPtr GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool includeInactive);
ScriptingObjectPtr GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type);
ScriptingArrayPtr GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool useSearchTypeAsArrayReturnType, ScriptingBool recursive,
                                        ScriptingBool includeInactive, ScriptingBool reverse, ScriptingObjectPtr resultList);
ScriptingObjectPtr Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr componentType);
ScriptingObjectPtr get_transform(ScriptingObjectPtr self);
int32_t get_layer(ScriptingObjectPtr self);
void set_layer(ScriptingObjectPtr self, int32_t value);
void SetActive(ScriptingObjectPtr self, ScriptingBool value);
ScriptingBool get_activeSelf(ScriptingObjectPtr self);
ScriptingBool get_activeInHierarchy(ScriptingObjectPtr self);
ScriptingStringPtr get_tag(ScriptingObjectPtr self);
ScriptingBool CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag);
void SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t options);
void Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name);
} // namespace GameObjectBindings

namespace BehaviourBindings
{
ScriptingBool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, ScriptingBool value);
ScriptingBool get_isActiveAndEnabled(ScriptingObjectPtr self);
} // namespace BehaviourBindings

namespace ScriptableObjectBindings
{
void CreateScriptableObject(ScriptingObjectPtr self);
ScriptingObjectPtr CreateScriptableObjectInstanceFromType(ScriptingObjectPtr type);
} // namespace ScriptableObjectBindings

namespace ResourcesBindings
{
ScriptingObjectPtr Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance);
ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path);
ScriptingObjectPtr UnloadUnusedAssets();
} // namespace ResourcesBindings

namespace LayerMaskBindings
{
int32_t NameToLayer(ScriptingStringPtr layerName);
}

namespace SortingLayerBindings
{
int32_t GetLayerValueFromID(int32_t id);
}
