// Components and behaviours as scripts see them: most queries go to the component's game object.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Component_GetComponentFastPath, "VexalEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr, void*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// The managed "as": null for null or an object that is no T.
template <class T>
T* AsManaged(vexrt::Object* object)
{
    return object && vexrt::Type::IsAssignableFrom(vexrt::ClassOf<T>(), object->GetClass()) ? static_cast<T*>(object) : nullptr;
}
// The managed cast: null stays null, an object that is no T raises InvalidCastException.
template <class T>
T* CastManaged(vexrt::Object* object)
{
    if (object && !vexrt::Type::IsAssignableFrom(vexrt::ClassOf<T>(), object->GetClass()))
        vexrt::RaiseInvalidCast();
    return static_cast<T*>(object);
}

// The generic component lookups' result slot: the native side writes the found component
// one pointer before the address it is handed, so the slot needs no boxing.
struct ComponentFastPath
{
    template <class T, class Call>
    static T* Lookup(Call&& call)
    {
        struct
        {
            vexrt::Object* found;
            void* end;
        } slot{nullptr, nullptr};
        call(static_cast<void*>(&slot.end));
        return AsManaged<T>(slot.found);
    }
};
#define VX_MEMBERS_Component(F, S, M, X) \
    M("get_transform", &Component::get_transform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_gameObject", &Component::get_gameObject, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetComponent", static_cast<vexrt::Object* (Component::*)(vexrt::Object*)>(&Component::GetComponent), MethodAttr::Public) \
    M("GetComponentInChildren", &Component::GetComponentInChildren, MethodAttr::Public) \
    M("GetComponentInParent", &Component::GetComponentInParent, MethodAttr::Public) \
    M("GetComponents", &Component::GetComponents, MethodAttr::Public) \
    M("get_tag", &Component::get_tag, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CompareTag", &Component::CompareTag, MethodAttr::Public)
class Component : public Object
{
    VX_CLASS(Component, Object, "VexalEngine", "Component", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    vexrt::Object* get_transform() { return FromScripting(icalls::Component_get_transform(this)); }
    vexrt::Object* get_gameObject() { return FromScripting(icalls::Component_get_gameObject(this)); }
    vexrt::Object* GetComponent(vexrt::Object* type) { return FromScripting(icalls::GameObject_GetComponent(RequireGameObject(), type)); }
    vexrt::Object* GetComponentInChildren(vexrt::Object* type, bool includeInactive)
    {
        return FromScripting(icalls::GameObject_GetComponentInChildren(RequireGameObject(), type, includeInactive ? 1 : 0));
    }
    vexrt::Object* GetComponentInParent(vexrt::Object* type) { return FromScripting(icalls::GameObject_GetComponentInParent(RequireGameObject(), type)); }
    void GetComponents(vexrt::Object* type, vexrt::Object* results) { icalls::Component_GetComponentsForListInternal(this, type, results); }
    vexrt::String* get_tag() { return FromScripting(icalls::GameObject_get_tag(RequireGameObject())); }
    bool CompareTag(vexrt::String* tag) { return icalls::GameObject_CompareTag(RequireGameObject(), ToScripting(tag)) != 0; }

    // Generic lookup through the same fast path as the game object's, from the component's side.
    template <class T>
    T* GetComponent()
    {
        vexrt::Object* type = vexrt::TypeObjectOf(vexrt::ClassOf<T>());
        return ComponentFastPath::Lookup<T>([&](void* slotEnd) { icalls::Component_GetComponentFastPath(this, type, slotEnd); });
    }

private:
    // A component without a game object has nothing to forward to.
    vexrt::Object* RequireGameObject()
    {
        vexrt::Object* gameObject = get_gameObject();
        if (!gameObject)
            vexrt::Raise<vexrt::NullReferenceException>(nullptr);
        return gameObject;
    }
};

#define VX_MEMBERS_Behaviour(F, S, M, X) \
    M("get_enabled", &Behaviour::get_enabled, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_enabled", &Behaviour::set_enabled, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isActiveAndEnabled", &Behaviour::get_isActiveAndEnabled, MethodAttr::Public | MethodAttr::SpecialName)
class Behaviour : public Component
{
    VX_CLASS(Behaviour, Component, "VexalEngine", "Behaviour", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    bool get_enabled() { return icalls::Behaviour_get_enabled(this) != 0; }
    void set_enabled(bool value) { icalls::Behaviour_set_enabled(this, value ? 1 : 0); }
    bool get_isActiveAndEnabled() { return icalls::Behaviour_get_isActiveAndEnabled(this) != 0; }
};

} // namespace VexalEngine
