// The 2D physics components as scripts see them: the rigidbody, the colliders and their paths,
// the joints, and the collision record the collision messages carry.
#pragma once
#include <cstdint>
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Physics2D/Physics2D.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Math/Vector2.h"

namespace VexalEngine::icalls
{
using Self2D = ScriptingObjectPtr;
VX_MANAGED_ICALL(Rigidbody2D_get_position_Injected, "VexalEngine.Rigidbody2D::get_position_Injected(VexalEngine.Vector2&)", void (*)(Self2D, Vector2f*));
VX_MANAGED_ICALL(Rigidbody2D_set_position_Injected, "VexalEngine.Rigidbody2D::set_position_Injected(VexalEngine.Vector2&)", void (*)(Self2D, const Vector2f*));
VX_MANAGED_ICALL(Rigidbody2D_get_rotation, "VexalEngine.Rigidbody2D::get_rotation()", float (*)(Self2D));
VX_MANAGED_ICALL(Rigidbody2D_MovePosition_Injected, "VexalEngine.Rigidbody2D::MovePosition_Injected(VexalEngine.Vector2&)", void (*)(Self2D, const Vector2f*));
VX_MANAGED_ICALL(Rigidbody2D_MoveRotation, "VexalEngine.Rigidbody2D::MoveRotation(System.Single)", void (*)(Self2D, float));
VX_MANAGED_ICALL(Rigidbody2D_get_velocity_Injected, "VexalEngine.Rigidbody2D::get_velocity_Injected(VexalEngine.Vector2&)", void (*)(Self2D, Vector2f*));
VX_MANAGED_ICALL(Rigidbody2D_set_velocity_Injected, "VexalEngine.Rigidbody2D::set_velocity_Injected(VexalEngine.Vector2&)", void (*)(Self2D, const Vector2f*));
VX_MANAGED_ICALL(Rigidbody2D_get_drag, "VexalEngine.Rigidbody2D::get_drag()", float (*)(Self2D));
VX_MANAGED_ICALL(Rigidbody2D_set_drag, "VexalEngine.Rigidbody2D::set_drag(System.Single)", void (*)(Self2D, float));
VX_MANAGED_ICALL(Rigidbody2D_get_gravityScale, "VexalEngine.Rigidbody2D::get_gravityScale()", float (*)(Self2D));
VX_MANAGED_ICALL(Rigidbody2D_set_gravityScale, "VexalEngine.Rigidbody2D::set_gravityScale(System.Single)", void (*)(Self2D, float));
VX_MANAGED_ICALL(Rigidbody2D_get_bodyType, "VexalEngine.Rigidbody2D::get_bodyType()", int32_t (*)(Self2D));
VX_MANAGED_ICALL(Rigidbody2D_set_bodyType, "VexalEngine.Rigidbody2D::set_bodyType(VexalEngine.RigidbodyType2D)", void (*)(Self2D, int32_t));
VX_MANAGED_ICALL(Rigidbody2D_set_freezeRotation, "VexalEngine.Rigidbody2D::set_freezeRotation(System.Boolean)", void (*)(Self2D, ScriptingBool));
VX_MANAGED_ICALL(Rigidbody2D_IsSleeping, "VexalEngine.Rigidbody2D::IsSleeping()", ScriptingBool (*)(Self2D));
VX_MANAGED_ICALL(Rigidbody2D_AddForce_Injected, "VexalEngine.Rigidbody2D::AddForce_Injected(VexalEngine.Vector2&,VexalEngine.ForceMode2D)",
                 void (*)(Self2D, const Vector2f*, int32_t));
VX_MANAGED_ICALL(CompositeCollider2D_get_pathCount, "VexalEngine.CompositeCollider2D::get_pathCount()", int32_t (*)(Self2D));
VX_MANAGED_ICALL(CompositeCollider2D_get_pointCount, "VexalEngine.CompositeCollider2D::get_pointCount()", int32_t (*)(Self2D));
VX_MANAGED_ICALL(CompositeCollider2D_GetPath_Internal, "VexalEngine.CompositeCollider2D::GetPath_Internal(System.Int32,VexalEngine.Vector2[])",
                 int32_t (*)(Self2D, int32_t, ScriptingArrayPtr));
VX_MANAGED_ICALL(PolygonCollider2D_get_pathCount, "VexalEngine.PolygonCollider2D::get_pathCount()", int32_t (*)(Self2D));
VX_MANAGED_ICALL(PolygonCollider2D_GetPath_Internal, "VexalEngine.PolygonCollider2D::GetPath_Internal(System.Int32)", ScriptingArrayPtr (*)(Self2D, int32_t));
VX_MANAGED_ICALL(EdgeCollider2D_set_points, "VexalEngine.EdgeCollider2D::set_points(VexalEngine.Vector2[])", void (*)(Self2D, ScriptingArrayPtr));
VX_MANAGED_ICALL(Joint2D_set_connectedBody, "VexalEngine.Joint2D::set_connectedBody(VexalEngine.Rigidbody2D)", void (*)(Self2D, ScriptingObjectPtr));
VX_MANAGED_ICALL(AnchoredJoint2D_set_connectedAnchor_Injected, "VexalEngine.AnchoredJoint2D::set_connectedAnchor_Injected(VexalEngine.Vector2&)",
                 void (*)(Self2D, const Vector2f*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using Vector2Array = vexrt::ArrayOf<Vector2>;

#define VX_MEMBERS_Rigidbody2D(F, S, M, X) \
    M("get_position", &Rigidbody2D::get_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_position", &Rigidbody2D::set_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rotation", &Rigidbody2D::get_rotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("MovePosition", &Rigidbody2D::MovePosition, MethodAttr::Public) \
    M("MoveRotation", &Rigidbody2D::MoveRotation, MethodAttr::Public) \
    M("get_velocity", &Rigidbody2D::get_velocity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_velocity", &Rigidbody2D::set_velocity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_drag", &Rigidbody2D::get_drag, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_drag", &Rigidbody2D::set_drag, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_gravityScale", &Rigidbody2D::get_gravityScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_gravityScale", &Rigidbody2D::set_gravityScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_bodyType", &Rigidbody2D::get_bodyType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_bodyType", &Rigidbody2D::set_bodyType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isKinematic", &Rigidbody2D::get_isKinematic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_isKinematic", &Rigidbody2D::set_isKinematic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_freezeRotation", &Rigidbody2D::set_freezeRotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("AddForce", static_cast<void (Rigidbody2D::*)(Vector2)>(&Rigidbody2D::AddForce), MethodAttr::Public) \
    M("AddForce", static_cast<void (Rigidbody2D::*)(Vector2, ForceMode2D)>(&Rigidbody2D::AddForce), MethodAttr::Public) \
    M("IsSleeping", &Rigidbody2D::IsSleeping, MethodAttr::Public)
class Rigidbody2D : public Component
{
    VX_CLASS(Rigidbody2D, Component, "VexalEngine", "Rigidbody2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    Vector2 get_position() { return Get(icalls::Rigidbody2D_get_position_Injected); }
    void set_position(Vector2 value) { Set(icalls::Rigidbody2D_set_position_Injected, value); }
    float get_rotation() { return icalls::Rigidbody2D_get_rotation(this); }
    void MovePosition(Vector2 position) { Set(icalls::Rigidbody2D_MovePosition_Injected, position); }
    void MoveRotation(float angle) { icalls::Rigidbody2D_MoveRotation(this, angle); }
    Vector2 get_velocity() { return Get(icalls::Rigidbody2D_get_velocity_Injected); }
    void set_velocity(Vector2 value) { Set(icalls::Rigidbody2D_set_velocity_Injected, value); }
    float get_drag() { return icalls::Rigidbody2D_get_drag(this); }
    void set_drag(float value) { icalls::Rigidbody2D_set_drag(this, value); }
    float get_gravityScale() { return icalls::Rigidbody2D_get_gravityScale(this); }
    void set_gravityScale(float value) { icalls::Rigidbody2D_set_gravityScale(this, value); }
    RigidbodyType2D get_bodyType() { return RigidbodyType2D(icalls::Rigidbody2D_get_bodyType(this)); }
    void set_bodyType(RigidbodyType2D value) { icalls::Rigidbody2D_set_bodyType(this, int32_t(value)); }
    // Kinematic or dynamic through the body type: false turns a static body dynamic.
    bool get_isKinematic();
    void set_isKinematic(bool value);
    void set_freezeRotation(bool value) { icalls::Rigidbody2D_set_freezeRotation(this, value ? 1 : 0); }
    void AddForce(Vector2 force) { AddForce(force, ForceMode2D::Force); }
    void AddForce(Vector2 force, ForceMode2D mode) { icalls::Rigidbody2D_AddForce_Injected(this, reinterpret_cast<const Vector2f*>(&force), int32_t(mode)); }
    bool IsSleeping() { return icalls::Rigidbody2D_IsSleeping(this) != 0; }

private:
    Vector2 Get(vexrt::InternalCall<void (*)(ScriptingObjectPtr, Vector2f*)>& call)
    {
        Vector2 result{};
        call(this, reinterpret_cast<Vector2f*>(&result));
        return result;
    }
    void Set(vexrt::InternalCall<void (*)(ScriptingObjectPtr, const Vector2f*)>& call, Vector2 value)
    {
        call(this, reinterpret_cast<const Vector2f*>(&value));
    }
};

#define VX_MEMBERS_CompositeCollider2D(F, S, M, X) \
    M("get_pathCount", &CompositeCollider2D::get_pathCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pointCount", &CompositeCollider2D::get_pointCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetPath", &CompositeCollider2D::GetPath, MethodAttr::Public) \
    M("GetPath_Internal", &CompositeCollider2D::GetPath_Internal, MethodAttr::Private)
class CompositeCollider2D : public Collider2D
{
    VX_CLASS(CompositeCollider2D, Collider2D, "VexalEngine", "CompositeCollider2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    int32_t get_pathCount() { return icalls::CompositeCollider2D_get_pathCount(this); }
    int32_t get_pointCount() { return icalls::CompositeCollider2D_get_pointCount(this); }
    // The points written; the array is sized from the point count of every path.
    int32_t GetPath(int32_t index, Vector2Array* points);
    int32_t GetPath_Internal(int32_t index, Vector2Array* points)
    {
        return icalls::CompositeCollider2D_GetPath_Internal(this, index, reinterpret_cast<ScriptingArrayPtr>(points));
    }
};

#define VX_MEMBERS_PolygonCollider2D(F, S, M, X) \
    M("get_pathCount", &PolygonCollider2D::get_pathCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetPath", &PolygonCollider2D::GetPath, MethodAttr::Public) \
    M("GetPath_Internal", &PolygonCollider2D::GetPath_Internal, MethodAttr::Private)
class PolygonCollider2D : public Collider2D
{
    VX_CLASS(PolygonCollider2D, Collider2D, "VexalEngine", "PolygonCollider2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    int32_t get_pathCount() { return icalls::PolygonCollider2D_get_pathCount(this); }
    Vector2Array* GetPath(int32_t index);
    Vector2Array* GetPath_Internal(int32_t index) { return reinterpret_cast<Vector2Array*>(icalls::PolygonCollider2D_GetPath_Internal(this, index)); }
};

#define VX_MEMBERS_EdgeCollider2D(F, S, M, X) M("set_points", &EdgeCollider2D::set_points, MethodAttr::Public | MethodAttr::SpecialName)
class EdgeCollider2D : public Collider2D
{
    VX_CLASS(EdgeCollider2D, Collider2D, "VexalEngine", "EdgeCollider2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void set_points(Vector2Array* points) { icalls::EdgeCollider2D_set_points(this, reinterpret_cast<ScriptingArrayPtr>(points)); }
};

#define VX_MEMBERS_Joint2D(F, S, M, X) M("set_connectedBody", &Joint2D::set_connectedBody, MethodAttr::Public | MethodAttr::SpecialName)
class Joint2D : public Behaviour
{
    VX_CLASS(Joint2D, Behaviour, "VexalEngine", "Joint2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
    void set_connectedBody(Rigidbody2D* body) { icalls::Joint2D_set_connectedBody(this, body); }
};

#define VX_MEMBERS_AnchoredJoint2D(F, S, M, X) \
    M("set_connectedAnchor", &AnchoredJoint2D::set_connectedAnchor, MethodAttr::Public | MethodAttr::SpecialName)
class AnchoredJoint2D : public Joint2D
{
    VX_CLASS(AnchoredJoint2D, Joint2D, "VexalEngine", "AnchoredJoint2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
    void set_connectedAnchor(Vector2 value)
    {
        icalls::AnchoredJoint2D_set_connectedAnchor_Injected(this, reinterpret_cast<const Vector2f*>(&value));
    }
};

// Filled by the native collision dispatch, which lays its fields out as they stand here.
#define VX_MEMBERS_Collision2D(F, S, M, X) \
    F(int32_t, m_Collider, FieldAttr::Assembly) \
    F(int32_t, m_OtherCollider, FieldAttr::Assembly) \
    F(int32_t, m_Rigidbody, FieldAttr::Assembly) \
    F(int32_t, m_OtherRigidbody, FieldAttr::Assembly) \
    F(Vector2, m_RelativeVelocity, FieldAttr::Assembly) \
    F(int32_t, m_Enabled, FieldAttr::Assembly) \
    F(int32_t, m_ContactCount, FieldAttr::Assembly) \
    F(vexrt::ArrayOf<ContactPoint2D>*, m_ReusedContacts, FieldAttr::Assembly) \
    F(vexrt::ArrayOf<ContactPoint2D>*, m_LegacyContacts, FieldAttr::Assembly) \
    M("get_collider", &Collision2D::get_collider, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rigidbody", &Collision2D::get_rigidbody, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_gameObject", &Collision2D::get_gameObject, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_transform", &Collision2D::get_transform, MethodAttr::Public | MethodAttr::SpecialName)
class Collision2D : public vexrt::Object
{
    VX_CLASS(Collision2D, vexrt::Object, "VexalEngine", "Collision2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
    Collider2D* get_collider();
    Rigidbody2D* get_rigidbody();
    // The body's object when the collider has a body, so a child collider reports its body.
    vexrt::Object* get_gameObject();
    vexrt::Object* get_transform();
};

} // namespace VexalEngine
