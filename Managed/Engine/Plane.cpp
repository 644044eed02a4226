#include "Managed/Engine/Plane.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Managed/Engine/Mathf.h"

namespace VexalEngine
{
VX_REGISTER_AT_START(PlaneBoxing)
{
    RegisterBoxedTextOnly<Plane>();
}

bool Plane::Raycast(Ray ray, float& enter) const
{
    float vdot = Vector3::Dot(ray.get_direction(), normal);
    float ndot = Vector3::Dot(ray.get_origin(), normal);
    if (Mathf::Approximately(vdot, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = (-ndot - distance) / vdot;
    return enter > 0.0f;
}

vexrt::String* Plane::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})"), normal.x, normal.y, normal.z,
                                 distance);
}
} // namespace VexalEngine
