// A half-line in 3D: an origin and a unit direction, with the point at a distance along it.
#pragma once
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine
{
#define VX_MEMBERS_Ray(F, S, M, X) \
    F(Vector3, origin, FieldAttr::Private) \
    F(Vector3, direction, FieldAttr::Private) \
    M(".ctor", &Ray::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_origin", &Ray::get_origin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_origin", &Ray::set_origin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_direction", &Ray::get_direction, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetPoint", &Ray::GetPoint, MethodAttr::Public) \
    M("ToString", &Ray::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Ray
{
    VX_STRUCT(Ray, "VexalEngine", "Ray", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(Vector3 inOrigin, Vector3 inDirection)
    {
        origin = inOrigin;
        direction = inDirection.get_normalized(); // zero when shorter than 1e-5
    }
    static Ray Make(Vector3 inOrigin, Vector3 inDirection)
    {
        Ray r{};
        r.Ctor(inOrigin, inDirection);
        return r;
    }
    Vector3 get_origin() const { return origin; }
    void set_origin(Vector3 value) { origin = value; }
    Vector3 get_direction() const { return direction; }
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    vexrt::String* ToString() const;
};
static_assert(sizeof(Ray) == 24, "two packed vectors");

} // namespace VexalEngine
