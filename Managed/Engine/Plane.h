// An infinite plane (unit normal and signed distance term) and where a ray meets it.
#pragma once
#include "Managed/Engine/Ray.h"
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine
{
#define VX_MEMBERS_Plane(F, S, M, X) \
    F(Vector3, normal, FieldAttr::Private) \
    F(float, distance, FieldAttr::Private) \
    M(".ctor", &Plane::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_normal", &Plane::get_normal, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Raycast", &Plane::Raycast, MethodAttr::Public) \
    M("ToString", &Plane::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Plane
{
    VX_STRUCT(Plane, "VexalEngine", "Plane", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // Points p on the plane satisfy Dot(normal, p) + distance = 0.
    void Ctor(Vector3 inNormal, Vector3 inPoint)
    {
        normal = Vector3::Normalize(inNormal);
        distance = -Vector3::Dot(normal, inPoint);
    }
    static Plane Make(Vector3 inNormal, Vector3 inPoint)
    {
        Plane p{};
        p.Ctor(inNormal, inPoint);
        return p;
    }
    Vector3 get_normal() const { return normal; }
    float get_distance() const { return distance; }
    // enter is written on every path; a hit behind the origin answers false with a negative enter.
    bool Raycast(Ray ray, float& enter) const;
    vexrt::String* ToString() const;
};
static_assert(sizeof(Plane) == 16, "normal then distance");

} // namespace VexalEngine
