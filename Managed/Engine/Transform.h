// The managed face of the native transform: placement in local and world space, the parent and
// children, and the conversions between the two spaces. Nearly everything is an internal call.
#pragma once
#include <cstdint>
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Matrix4x4.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Transform_get_position_Injected, "VexalEngine.Transform::get_position_Injected(VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, Vector3f*));
VX_MANAGED_ICALL(Transform_set_position_Injected, "VexalEngine.Transform::set_position_Injected(VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, const Vector3f*));
VX_MANAGED_ICALL(Transform_get_localPosition_Injected, "VexalEngine.Transform::get_localPosition_Injected(VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, Vector3f*));
VX_MANAGED_ICALL(Transform_set_localPosition_Injected, "VexalEngine.Transform::set_localPosition_Injected(VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, const Vector3f*));
VX_MANAGED_ICALL(Transform_get_rotation_Injected, "VexalEngine.Transform::get_rotation_Injected(VexalEngine.Quaternion&)",
                 void (*)(ScriptingObjectPtr, Quaternionf*));
VX_MANAGED_ICALL(Transform_set_rotation_Injected, "VexalEngine.Transform::set_rotation_Injected(VexalEngine.Quaternion&)",
                 void (*)(ScriptingObjectPtr, const Quaternionf*));
VX_MANAGED_ICALL(Transform_get_localRotation_Injected, "VexalEngine.Transform::get_localRotation_Injected(VexalEngine.Quaternion&)",
                 void (*)(ScriptingObjectPtr, Quaternionf*));
VX_MANAGED_ICALL(Transform_set_localRotation_Injected, "VexalEngine.Transform::set_localRotation_Injected(VexalEngine.Quaternion&)",
                 void (*)(ScriptingObjectPtr, const Quaternionf*));
VX_MANAGED_ICALL(Transform_get_localScale_Injected, "VexalEngine.Transform::get_localScale_Injected(VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, Vector3f*));
VX_MANAGED_ICALL(Transform_set_localScale_Injected, "VexalEngine.Transform::set_localScale_Injected(VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, const Vector3f*));
VX_MANAGED_ICALL(Transform_get_lossyScale_Injected, "VexalEngine.Transform::get_lossyScale_Injected(VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, Vector3f*));
VX_MANAGED_ICALL(Transform_get_worldToLocalMatrix_Injected, "VexalEngine.Transform::get_worldToLocalMatrix_Injected(VexalEngine.Matrix4x4&)",
                 void (*)(ScriptingObjectPtr, Matrix4x4f*));
VX_MANAGED_ICALL(Transform_get_localToWorldMatrix_Injected, "VexalEngine.Transform::get_localToWorldMatrix_Injected(VexalEngine.Matrix4x4&)",
                 void (*)(ScriptingObjectPtr, Matrix4x4f*));
VX_MANAGED_ICALL(Transform_TransformDirection_Injected, "VexalEngine.Transform::TransformDirection_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, const Vector3f*, Vector3f*));
VX_MANAGED_ICALL(Transform_TransformPoint_Injected, "VexalEngine.Transform::TransformPoint_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, const Vector3f*, Vector3f*));
VX_MANAGED_ICALL(Transform_InverseTransformPoint_Injected,
                 "VexalEngine.Transform::InverseTransformPoint_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&)",
                 void (*)(ScriptingObjectPtr, const Vector3f*, Vector3f*));
VX_MANAGED_ICALL(Transform_RotateAroundInternal_Injected, "VexalEngine.Transform::RotateAroundInternal_Injected(VexalEngine.Vector3&,System.Single)",
                 void (*)(ScriptingObjectPtr, const Vector3f*, float));
VX_MANAGED_ICALL(Transform_GetParent, "VexalEngine.Transform::GetParent()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Transform_SetParent, "VexalEngine.Transform::SetParent(VexalEngine.Transform,System.Boolean)",
                 ScriptingBool (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(Transform_get_childCount, "VexalEngine.Transform::get_childCount()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Transform_GetChild, "VexalEngine.Transform::GetChild(System.Int32)", ScriptingObjectPtr (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Transform_GetSiblingIndex, "VexalEngine.Transform::GetSiblingIndex()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Transform_SetAsFirstSibling, "VexalEngine.Transform::SetAsFirstSibling()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Transform_IsChildOf, "VexalEngine.Transform::IsChildOf(VexalEngine.Transform)", ScriptingBool (*)(ScriptingObjectPtr, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Transform(F, S, M, X) \
    M(".ctor", &Transform::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_position", &Transform::get_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_position", &Transform::set_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_localPosition", &Transform::get_localPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_localPosition", &Transform::set_localPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_eulerAngles", &Transform::get_eulerAngles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_eulerAngles", &Transform::set_eulerAngles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_localEulerAngles", &Transform::get_localEulerAngles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_right", &Transform::get_right, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_up", &Transform::get_up, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_up", &Transform::set_up, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_forward", &Transform::get_forward, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rotation", &Transform::get_rotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_rotation", &Transform::set_rotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_localRotation", &Transform::get_localRotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_localRotation", &Transform::set_localRotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_localScale", &Transform::get_localScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_localScale", &Transform::set_localScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_parent", &Transform::get_parent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_parent", &Transform::set_parent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_parentInternal", &Transform::get_parentInternal, MethodAttr::Private | MethodAttr::SpecialName) \
    M("set_parentInternal", &Transform::set_parentInternal, MethodAttr::Private | MethodAttr::SpecialName) \
    M("GetParent", &Transform::GetParent, MethodAttr::Private) \
    M("SetParent", static_cast<void (Transform::*)(Transform*)>(&Transform::SetParent), MethodAttr::Public) \
    M("SetParent", static_cast<void (Transform::*)(Transform*, bool)>(&Transform::SetParent), MethodAttr::Public) \
    M("get_lossyScale", &Transform::get_lossyScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_worldToLocalMatrix", &Transform::get_worldToLocalMatrix, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_localToWorldMatrix", &Transform::get_localToWorldMatrix, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Rotate", &Transform::Rotate, MethodAttr::Public) \
    M("RotateAroundInternal", &Transform::RotateAroundInternal, MethodAttr::Private) \
    M("TransformDirection", &Transform::TransformDirection, MethodAttr::Public) \
    M("TransformPoint", &Transform::TransformPoint, MethodAttr::Public) \
    M("InverseTransformPoint", &Transform::InverseTransformPoint, MethodAttr::Public) \
    M("get_childCount", &Transform::get_childCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetAsFirstSibling", &Transform::SetAsFirstSibling, MethodAttr::Public) \
    M("GetSiblingIndex", &Transform::GetSiblingIndex, MethodAttr::Public) \
    M("IsChildOf", &Transform::IsChildOf, MethodAttr::Public) \
    M("GetEnumerator", &Transform::GetEnumerator, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetChild", &Transform::GetChild, MethodAttr::Public) \
    X(vexrt::Implements<vexrt::IEnumerable>)
class Transform : public Component
{
    VX_CLASS(Transform, Component, "VexalEngine", "Transform", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() {}

    Vector3 get_position() { return GetVector(icalls::Transform_get_position_Injected); }
    void set_position(Vector3 value) { icalls::Transform_set_position_Injected(this, Native(&value)); }
    Vector3 get_localPosition() { return GetVector(icalls::Transform_get_localPosition_Injected); }
    void set_localPosition(Vector3 value) { icalls::Transform_set_localPosition_Injected(this, Native(&value)); }
    Quaternion get_rotation() { return GetRotation(icalls::Transform_get_rotation_Injected); }
    void set_rotation(Quaternion value) { icalls::Transform_set_rotation_Injected(this, Native(&value)); }
    Quaternion get_localRotation() { return GetRotation(icalls::Transform_get_localRotation_Injected); }
    void set_localRotation(Quaternion value) { icalls::Transform_set_localRotation_Injected(this, Native(&value)); }
    Vector3 get_localScale() { return GetVector(icalls::Transform_get_localScale_Injected); }
    void set_localScale(Vector3 value) { icalls::Transform_set_localScale_Injected(this, Native(&value)); }
    Vector3 get_lossyScale() { return GetVector(icalls::Transform_get_lossyScale_Injected); }
    Matrix4x4 get_worldToLocalMatrix() { return GetMatrix(icalls::Transform_get_worldToLocalMatrix_Injected); }
    Matrix4x4 get_localToWorldMatrix() { return GetMatrix(icalls::Transform_get_localToWorldMatrix_Injected); }

    // Degrees in, degrees out; the rotation is read afresh at every call.
    Vector3 get_eulerAngles() { return get_rotation().get_eulerAngles(); }
    void set_eulerAngles(Vector3 value) { set_rotation(Quaternion::Euler(value)); }
    Vector3 get_localEulerAngles() { return get_localRotation().get_eulerAngles(); }
    Vector3 get_right() { return Quaternion::op_Multiply(get_rotation(), Vector3::get_right()); }
    Vector3 get_up() { return Quaternion::op_Multiply(get_rotation(), Vector3::get_up()); }
    void set_up(Vector3 value) { set_rotation(Quaternion::FromToRotation(Vector3::get_up(), value)); }
    Vector3 get_forward() { return Quaternion::op_Multiply(get_rotation(), Vector3::get_forward()); }

    Vector3 TransformDirection(Vector3 direction) { return Convert(icalls::Transform_TransformDirection_Injected, direction); }
    Vector3 TransformPoint(Vector3 position) { return Convert(icalls::Transform_TransformPoint_Injected, position); }
    Vector3 InverseTransformPoint(Vector3 position) { return Convert(icalls::Transform_InverseTransformPoint_Injected, position); }
    void RotateAroundInternal(Vector3 axis, float angle) { icalls::Transform_RotateAroundInternal_Injected(this, Native(&axis), angle); }
    // Degrees about a world axis, or (relativeTo 1) about an axis in this transform's own space.
    void Rotate(Vector3 axis, float angle, int32_t relativeTo);

    Transform* GetParent() { return static_cast<Transform*>(FromScripting(icalls::Transform_GetParent(this))); }
    // Keeps the world placement when worldPositionStays holds, the local values otherwise.
    void SetParent(Transform* parent, bool worldPositionStays) { icalls::Transform_SetParent(this, ToScripting(parent), worldPositionStays ? 1 : 0); }
    void SetParent(Transform* parent) { SetParent(parent, true); }
    Transform* get_parent() { return GetParent(); }
    // Warns for a rect transform, whose local placement is usually what matters, then re-parents.
    void set_parent(Transform* value);
    Transform* get_parentInternal() { return GetParent(); }
    void set_parentInternal(Transform* value) { SetParent(value, true); }

    int32_t get_childCount() { return icalls::Transform_get_childCount(this); }
    Transform* GetChild(int32_t index) { return static_cast<Transform*>(FromScripting(icalls::Transform_GetChild(this, index))); }
    int32_t GetSiblingIndex() { return icalls::Transform_GetSiblingIndex(this); }
    void SetAsFirstSibling() { icalls::Transform_SetAsFirstSibling(this); }
    bool IsChildOf(Transform* parent) { return icalls::Transform_IsChildOf(this, ToScripting(parent)) != 0; }
    vexrt::Object* GetEnumerator();

protected:
    // Managed value types cross by address as their native mirrors, which share the layout.
    static const Vector3f* Native(const Vector3* v) { return reinterpret_cast<const Vector3f*>(v); }
    static const Quaternionf* Native(const Quaternion* q) { return reinterpret_cast<const Quaternionf*>(q); }
    template <class Call>
    Vector3 GetVector(Call& call)
    {
        Vector3 result{};
        call(this, reinterpret_cast<Vector3f*>(&result));
        return result;
    }
    template <class Call>
    Quaternion GetRotation(Call& call)
    {
        Quaternion result{};
        call(this, reinterpret_cast<Quaternionf*>(&result));
        return result;
    }
    template <class Call>
    Matrix4x4 GetMatrix(Call& call)
    {
        Matrix4x4 result{};
        call(this, reinterpret_cast<Matrix4x4f*>(&result));
        return result;
    }
    template <class Call>
    Vector3 Convert(Call& call, Vector3 value)
    {
        Vector3 result{};
        call(this, Native(&value), reinterpret_cast<Vector3f*>(&result));
        return result;
    }
};
static_assert(sizeof(Vector3) == sizeof(Vector3f) && sizeof(Matrix4x4) == sizeof(Matrix4x4f), "values cross to the engine by address");

// Walks the direct children; the count is asked again at every step, so children added or
// removed during the walk move where it ends.
#define VX_MEMBERS_TransformEnumerator(F, S, M, X) \
    F(Transform*, outer, FieldAttr::Private) \
    F(int32_t, currentIndex, FieldAttr::Private) \
    M(".ctor", &TransformEnumerator::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Current", &TransformEnumerator::get_Current, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final | MethodAttr::SpecialName) \
    M("MoveNext", &TransformEnumerator::MoveNext, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Reset", &TransformEnumerator::Reset, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<vexrt::IEnumerator>) \
    X(vexrt::NestedIn<Transform>)
class TransformEnumerator : public vexrt::Object
{
    VX_CLASS(TransformEnumerator, vexrt::Object, "", "Enumerator", "VexalEngine.CoreModule.dll", TypeAttr::NestedPrivate | TypeAttr::Sealed)
    void Ctor(Transform* outerTransform)
    {
        currentIndex = -1;
        outer = outerTransform;
    }
    // Before the first step or past the end this asks for index -1 or the count, and fails as
    // GetChild does.
    vexrt::Object* get_Current() { return Outer()->GetChild(currentIndex); }
    bool MoveNext()
    {
        int32_t childCount = Outer()->get_childCount();
        currentIndex = int32_t(uint32_t(currentIndex) + 1u);
        return currentIndex < childCount;
    }
    void Reset() { currentIndex = -1; }

private:
    Transform* Outer()
    {
        if (!outer)
            vexrt::Raise<vexrt::NullReferenceException>(nullptr);
        return outer;
    }
};

inline vexrt::Object* Transform::GetEnumerator()
{
    TransformEnumerator* enumerator = vexrt::New<TransformEnumerator>();
    enumerator->Ctor(this);
    return enumerator;
}

} // namespace VexalEngine
