// The managed face of a game object: creation, components, activation, layer, tag and
// messages, each reaching the native game object through its internal call.
#pragma once
#include <cstring>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/Transform.h"

namespace VexalEngine
{
#define VX_VALUES_PrimitiveType(V) V(Sphere, 0) V(Capsule, 1) V(Cylinder, 2) V(Cube, 3) V(Plane, 4) V(Quad, 5)
VX_ENUM(PrimitiveType, int32_t, "VexalEngine", "PrimitiveType", "VexalEngine.CoreModule.dll")

#define VX_VALUES_SendMessageOptions(V) V(RequireReceiver, 0) V(DontRequireReceiver, 1)
VX_ENUM(SendMessageOptions, int32_t, "VexalEngine", "SendMessageOptions", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(GameObject_Internal_CreateGameObject, "VexalEngine.GameObject::Internal_CreateGameObject(VexalEngine.GameObject,System.String)",
                 void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(GameObject_CreatePrimitive, "VexalEngine.GameObject::CreatePrimitive(VexalEngine.PrimitiveType)", ScriptingObjectPtr (*)(int32_t));
VX_MANAGED_ICALL(GameObject_GetComponentFastPath, "VexalEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr, void*));
VX_MANAGED_ICALL(GameObject_GetComponentsInternal,
                 "VexalEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
                 ScriptingArrayPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingBool, ScriptingBool, ScriptingBool, ScriptingBool, ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_Internal_AddComponentWithType, "VexalEngine.GameObject::Internal_AddComponentWithType(System.Type)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_get_transform, "VexalEngine.GameObject::get_transform()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_get_layer, "VexalEngine.GameObject::get_layer()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_set_layer, "VexalEngine.GameObject::set_layer(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(GameObject_SetActive, "VexalEngine.GameObject::SetActive(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(GameObject_get_activeSelf, "VexalEngine.GameObject::get_activeSelf()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_get_activeInHierarchy, "VexalEngine.GameObject::get_activeInHierarchy()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_SendMessage, "VexalEngine.GameObject::SendMessage(System.String,System.Object,VexalEngine.SendMessageOptions)",
                 void (*)(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr, int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using ComponentArray = vexrt::ArrayOf<Component*>;
using TypeObjectArray = vexrt::ArrayOf<vexrt::Object*>;

#define VX_MEMBERS_GameObject(F, S, M, X) \
    M(".ctor", &GameObject::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &GameObject::CtorNamed, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &GameObject::CtorWithComponents, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("CreatePrimitive", &GameObject::CreatePrimitive, MethodAttr::Public) \
    M("GetComponent", static_cast<Component* (GameObject::*)(vexrt::Object*)>(&GameObject::GetComponent), MethodAttr::Public) \
    M("GetComponentInChildren", static_cast<Component* (GameObject::*)(vexrt::Object*, bool)>(&GameObject::GetComponentInChildren), MethodAttr::Public) \
    M("GetComponentInParent", static_cast<Component* (GameObject::*)(vexrt::Object*)>(&GameObject::GetComponentInParent), MethodAttr::Public) \
    M("GetComponentsInternal", &GameObject::GetComponentsInternal, MethodAttr::Private) \
    M("AddComponent", static_cast<Component* (GameObject::*)(vexrt::Object*)>(&GameObject::AddComponent), MethodAttr::Public) \
    M("Internal_AddComponentWithType", &GameObject::Internal_AddComponentWithType, MethodAttr::Private) \
    M("get_transform", &GameObject::get_transform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_layer", &GameObject::get_layer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_layer", &GameObject::set_layer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetActive", &GameObject::SetActive, MethodAttr::Public) \
    M("get_activeSelf", &GameObject::get_activeSelf, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_activeInHierarchy", &GameObject::get_activeInHierarchy, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_tag", &GameObject::get_tag, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CompareTag", &GameObject::CompareTag, MethodAttr::Public) \
    M("SendMessage", &GameObject::SendMessage, MethodAttr::Public) \
    M("SendMessage", &GameObject::SendMessageWithValue, MethodAttr::Public) \
    M("SendMessage", &GameObject::SendMessageWithOptions, MethodAttr::Public) \
    M("SendMessage", &GameObject::SendMessageByName, MethodAttr::Public) \
    M("get_gameObject", &GameObject::get_gameObject, MethodAttr::Public | MethodAttr::SpecialName)
class GameObject : public Object
{
    VX_CLASS(GameObject, Object, "VexalEngine", "GameObject", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)

    // Construction: the native object is made for, and bound to, this managed object.
    void Ctor() { CtorNamed(nullptr); }
    void CtorNamed(vexrt::String* name) { icalls::GameObject_Internal_CreateGameObject(this, ToScripting(name)); }
    void CtorWithComponents(vexrt::String* name, TypeObjectArray* components);
    static GameObject* CreatePrimitive(PrimitiveType type) { return AsGameObject(icalls::GameObject_CreatePrimitive(int32_t(type))); }

    // Single lookups by System.Type object.
    Component* GetComponent(vexrt::Object* type) { return AsComponent(icalls::GameObject_GetComponent(this, type)); }
    Component* GetComponentInChildren(vexrt::Object* type, bool includeInactive)
    {
        return AsComponent(icalls::GameObject_GetComponentInChildren(this, type, includeInactive ? 1 : 0));
    }
    Component* GetComponentInParent(vexrt::Object* type) { return AsComponent(icalls::GameObject_GetComponentInParent(this, type)); }
    vexrt::Array* GetComponentsInternal(vexrt::Object* type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse,
                                        vexrt::Object* resultList)
    {
        return reinterpret_cast<vexrt::Array*>(icalls::GameObject_GetComponentsInternal(this, type, useSearchTypeAsArrayReturnType, recursive, includeInactive,
                                                                                        reverse, resultList));
    }
    Component* AddComponent(vexrt::Object* componentType) { return Internal_AddComponentWithType(componentType); }
    Component* Internal_AddComponentWithType(vexrt::Object* componentType)
    {
        return AsComponent(icalls::GameObject_Internal_AddComponentWithType(this, componentType));
    }

    // Generic forms. The fast path writes the first component of T (or null) into the slot.
    template <class T>
    T* GetComponent()
    {
        return ComponentFastPath::Lookup<T>([&](void* slotEnd) { icalls::GameObject_GetComponentFastPath(this, TypeOf<T>(), slotEnd); });
    }
    template <class T>
    T* AddComponent()
    {
        return AsManaged<T>(AddComponent(TypeOf<T>()));
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false)
    {
        return CastManaged<T>(GetComponentInChildren(TypeOf<T>(), includeInactive));
    }
    template <class T>
    T* GetComponentInParent()
    {
        return CastManaged<T>(GetComponentInParent(TypeOf<T>()));
    }
    template <class T>
    vexrt::ArrayOf<T*>* GetComponents()
    {
        return AsTypedArray<T>(GetComponentsInternal(TypeOf<T>(), true, false, true, false, nullptr));
    }
    template <class T>
    void GetComponents(vexrt::List<T*>* results)
    {
        GetComponentsInternal(TypeOf<T>(), false, false, true, false, results);
    }
    template <class T>
    vexrt::ArrayOf<T*>* GetComponentsInChildren(bool includeInactive = false)
    {
        return AsTypedArray<T>(GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, nullptr));
    }
    template <class T>
    void GetComponentsInChildren(bool includeInactive, vexrt::List<T*>* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, results);
    }
    template <class T>
    void GetComponentsInParent(bool includeInactive, vexrt::List<T*>* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, results);
    }

private:
    // The engine makes the array from a class record, a plain Array that is no ArrayOf<T*>: its
    // elements, each a T already, move into an array made as the typed one.
    template <class T>
    static vexrt::ArrayOf<T*>* AsTypedArray(vexrt::Array* found)
    {
        if (!found)
            return nullptr;
        auto* typed = vexrt::ArrayOf<T*>::New(int32_t(found->Length()));
        std::memcpy(typed->Data(), found->Data(), size_t(found->Length()) * sizeof(T*));
        return typed;
    }

public:
    // The hierarchy node, never null for a live game object.
    Transform* get_transform() { return AsManaged<Transform>(FromScripting(icalls::GameObject_get_transform(this))); }
    int32_t get_layer() { return icalls::GameObject_get_layer(this); }
    void set_layer(int32_t value) { icalls::GameObject_set_layer(this, value); }
    void SetActive(bool value) { icalls::GameObject_SetActive(this, value ? 1 : 0); }
    bool get_activeSelf() { return icalls::GameObject_get_activeSelf(this) != 0; }
    bool get_activeInHierarchy() { return icalls::GameObject_get_activeInHierarchy(this) != 0; }
    vexrt::String* get_tag() { return FromScripting(icalls::GameObject_get_tag(this)); }
    bool CompareTag(vexrt::String* tag) { return icalls::GameObject_CompareTag(this, ToScripting(tag)) != 0; }

    void SendMessage(vexrt::String* methodName, vexrt::Object* value, SendMessageOptions options)
    {
        icalls::GameObject_SendMessage(this, ToScripting(methodName), value, int32_t(options));
    }
    void SendMessageWithValue(vexrt::String* methodName, vexrt::Object* value) { SendMessage(methodName, value, SendMessageOptions::RequireReceiver); }
    void SendMessageWithOptions(vexrt::String* methodName, SendMessageOptions options) { SendMessage(methodName, nullptr, options); }
    void SendMessageByName(vexrt::String* methodName) { SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver); }

    GameObject* get_gameObject() { return this; }

    template <class T>
    static vexrt::Object* TypeOf()
    {
        return vexrt::TypeObjectOf(vexrt::ClassOf<T>());
    }

private:
    static Component* AsComponent(ScriptingObjectPtr object) { return AsManaged<Component>(FromScripting(object)); }
    static GameObject* AsGameObject(ScriptingObjectPtr object) { return AsManaged<GameObject>(FromScripting(object)); }
};

} // namespace VexalEngine

// The lists of objects that scripts and the packages gather most, described once (GameObject.cpp).
#define VX_GAME_OBJECT_SHARED_INSTANCES(X) \
    X(vexrt::List<VexalEngine::GameObject*>) \
    X(vexrt::List<VexalEngine::Transform*>) \
    X(vexrt::List<VexalEngine::Component*>)
VX_GAME_OBJECT_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
