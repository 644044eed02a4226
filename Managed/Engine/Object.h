// The managed base of every engine object: the native pointer at byte 16, the engine's equality
// (a destroyed object compares equal to null), identity, names, cloning, destruction and lookup.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Runtime/Math/Quaternion.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Object_GetOffsetOfInstanceIDInCPlusPlusObject, "VexalEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()", int32_t (*)());
VX_MANAGED_ICALL(Object_GetName, "VexalEngine.Object::GetName(VexalEngine.Object)", ScriptingStringPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Object_SetName, "VexalEngine.Object::SetName(VexalEngine.Object,System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(Object_get_hideFlags, "VexalEngine.Object::get_hideFlags()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Object_set_hideFlags, "VexalEngine.Object::set_hideFlags(VexalEngine.HideFlags)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Object_ToString, "VexalEngine.Object::ToString(VexalEngine.Object)", ScriptingStringPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Object_Internal_CloneSingle, "VexalEngine.Object::Internal_CloneSingle(VexalEngine.Object)", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Object_Internal_CloneSingleWithParent, "VexalEngine.Object::Internal_CloneSingleWithParent(VexalEngine.Object,VexalEngine.Transform,System.Boolean)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(Object_Internal_InstantiateSingle_Injected,
                 "VexalEngine.Object::Internal_InstantiateSingle_Injected(VexalEngine.Object,VexalEngine.Vector3&,VexalEngine.Quaternion&)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, const Vector3f*, const Quaternionf*));
VX_MANAGED_ICALL(Object_Internal_InstantiateSingleWithParent_Injected,
                 "VexalEngine.Object::Internal_InstantiateSingleWithParent_Injected(VexalEngine.Object,VexalEngine.Transform,VexalEngine.Vector3&,VexalEngine."
                 "Quaternion&)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, const Vector3f*, const Quaternionf*));
VX_MANAGED_ICALL(Object_Destroy, "VexalEngine.Object::Destroy(VexalEngine.Object,System.Single)", void (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(Object_DestroyImmediate, "VexalEngine.Object::DestroyImmediate(VexalEngine.Object,System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(Object_FindObjectsOfType, "VexalEngine.Object::FindObjectsOfType(System.Type)", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Object_DontDestroyOnLoad, "VexalEngine.Object::DontDestroyOnLoad(VexalEngine.Object)", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Object_FindObjectFromInstanceID, "VexalEngine.Object::FindObjectFromInstanceID(System.Int32)", ScriptingObjectPtr (*)(int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// The native side keeps these in 7 bits of the object's flag word.
#define VX_VALUES_HideFlags(V) \
    V(None, 0) \
    V(HideInHierarchy, 1) \
    V(HideInInspector, 2) \
    V(DontSaveInEditor, 4) \
    V(NotEditable, 8) \
    V(DontSaveInBuild, 16) \
    V(DontUnloadUnusedAsset, 32) \
    V(DontSave, 52) \
    V(HideAndDontSave, 61)
VX_ENUM(HideFlags, int32_t, "VexalEngine", "HideFlags", "VexalEngine.CoreModule.dll")

// Value types and the transform the placing clone forms take; defined by their own headers.
struct Vector3;
struct Quaternion;
class Transform;
class Object;
using ObjectArrayOf = vexrt::ArrayOf<Object*>;

// The placing clone forms take types whose headers build on this one, so their metadata is
// entered from Object.cpp, where those types are complete.
void DescribePlacingInstantiate(vexrt::ClassBuilder& b);
struct PlacingInstantiateForms
{
    template <class Self>
    static void Apply(vexrt::ClassBuilder& b) { DescribePlacingInstantiate(b); }
};

#define VX_MEMBERS_Object(F, S, M, X) \
    F(void*, m_CachedPtr, FieldAttr::Private) \
    S(int32_t, s_OffsetOfInstanceID, FieldAttr::Private) \
    M(".cctor", &Object::StaticCtor, MethodAttr::Private | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M(".ctor", &Object::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("GetInstanceID", &Object::GetInstanceID, MethodAttr::Public) \
    M("GetHashCode", &Object::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", &Object::Equals, MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &Object::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    M("op_Implicit", &Object::op_Implicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Equality", &Object::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &Object::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CompareBaseObjects", &Object::CompareBaseObjects, MethodAttr::Private) \
    M("IsNativeObjectAlive", &Object::IsNativeObjectAlive, MethodAttr::Private) \
    M("GetCachedPtr", &Object::GetCachedPtr, MethodAttr::Private) \
    M("get_name", &Object::get_name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_name", &Object::set_name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hideFlags", &Object::get_hideFlags, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_hideFlags", &Object::set_hideFlags, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Instantiate", static_cast<Object* (*)(Object*)>(&Object::Instantiate), MethodAttr::Public) \
    X(PlacingInstantiateForms) \
    M("Destroy", &Object::Destroy, MethodAttr::Public) \
    M("DestroyImmediate", &Object::DestroyImmediate, MethodAttr::Public) \
    M("DontDestroyOnLoad", &Object::DontDestroyOnLoad, MethodAttr::Public) \
    M("FindObjectsOfType", static_cast<ObjectArrayOf* (*)(vexrt::Object*)>(&Object::FindObjectsOfType), MethodAttr::Public) \
    M("FindObjectFromInstanceID", &Object::FindObjectFromInstanceID, MethodAttr::Private)
// A managed handle of a native engine object: the native side writes m_CachedPtr when it binds
// the handle and zeroes it when the object goes away; managed code only reads it.
class Object : public vexrt::Object
{
    VX_CLASS(Object, vexrt::Object, "VexalEngine", "Object", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)

    static void StaticCtor() { std::atomic_ref<int32_t>(s_OffsetOfInstanceID).store(-1, std::memory_order_relaxed); }
    void Ctor() {}

    // ---- Identity and the alive test: no internal call once the offset is known ----
    static bool IsNativeObjectAlive(const Object* o) { return o && o->m_CachedPtr; }
    void* GetCachedPtr() const { return m_CachedPtr; }
    int32_t GetInstanceID() const
    {
        if (!m_CachedPtr)
            return 0;
        int32_t offset = std::atomic_ref<int32_t>(s_OffsetOfInstanceID).load(std::memory_order_relaxed);
        if (offset <= 0) // zero before the static constructor ran, -1 after it: not known yet
            offset = QueryOffsetOfInstanceID();
        int32_t id;
        std::memcpy(&id, static_cast<const char*>(m_CachedPtr) + offset, sizeof id);
        return id;
    }

    // ---- Equality: a dead object equals null, two references only themselves ----
    static bool CompareBaseObjects(const Object* lhs, const Object* rhs)
    {
        if (!lhs && !rhs)
            return true;
        if (!rhs)
            return !IsNativeObjectAlive(lhs);
        if (!lhs)
            return !IsNativeObjectAlive(rhs);
        return lhs == rhs;
    }
    static bool op_Equality(Object* x, Object* y) { return CompareBaseObjects(x, y); }
    static bool op_Inequality(Object* x, Object* y) { return !CompareBaseObjects(x, y); }
    static bool op_Implicit(Object* exists) { return !CompareBaseObjects(exists, nullptr); }
    bool Equals(vexrt::Object* other) override;
    int32_t GetHashCode() override { return vexrt::Object::GetHashCode(); }
    vexrt::String* ToString() override { return FromScripting(icalls::Object_ToString(this)); }

    // ---- Names and hide flags ----
    vexrt::String* get_name() { return FromScripting(icalls::Object_GetName(this)); }
    void set_name(vexrt::String* value) { icalls::Object_SetName(this, ToScripting(value)); }
    HideFlags get_hideFlags() { return HideFlags(icalls::Object_get_hideFlags(this)); }
    void set_hideFlags(HideFlags value) { icalls::Object_set_hideFlags(this, int32_t(value)); }

    // ---- Cloning: a null source is refused here, a dead one by the native side ----
    static Object* Instantiate(Object* original);
    static Object* Instantiate(Object* original, const Vector3& position, const Quaternion& rotation);
    static Object* Instantiate(Object* original, const Vector3& position, const Quaternion& rotation, Transform* parent);
    static Object* Instantiate(Object* original, Transform* parent, bool instantiateInWorldSpace);
    static void CheckNullArgument(const vexrt::Object* argument, const char* message); // ArgumentException

    // ---- Destruction, scene persistence and lookup ----
    static void Destroy(Object* obj) { icalls::Object_Destroy(obj, 0.0f); }
    static void DestroyImmediate(Object* obj) { icalls::Object_DestroyImmediate(obj, 0); }
    static void DontDestroyOnLoad(Object* target) { icalls::Object_DontDestroyOnLoad(target); }
    static ObjectArrayOf* FindObjectsOfType(vexrt::Object* type) { return reinterpret_cast<ObjectArrayOf*>(icalls::Object_FindObjectsOfType(type)); }
    // Through Resources.ConvertObjects (Managed/Engine/Resources.h).
    template <class T>
    static vexrt::ArrayOf<T*>* FindObjectsOfType();
    static Object* FindObjectFromInstanceID(int32_t instanceID) { return static_cast<Object*>(FromScripting(icalls::Object_FindObjectFromInstanceID(instanceID))); }

    // VexalException of the core module with the message (UTF-8).
    [[noreturn]] static void RaiseVexalException(const char* message);

private:
    static int32_t QueryOffsetOfInstanceID();
};
// Managed classes are polymorphic, which makes offsetof "conditionally supported"; g++ supports it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Object, m_CachedPtr) == 16, "the native pointer sits right after the header");
#pragma GCC diagnostic pop

} // namespace VexalEngine
