#include "Managed/Engine/Plane.h"
#include <cmath>
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace VexalEngine
{
namespace
{
// The scripting API's tolerant float comparison: relative 1e-6, floored at 8 smallest normals.
bool Approximately(float a, float b)
{
    float larger = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    float relative = 1e-6f * larger;
    float floor = 1.17549435e-38f * 8.0f;
    return std::fabs(b - a) < (relative > floor ? relative : floor);
}
} // namespace

bool Plane::Raycast(Ray ray, float& enter) const
{
    float vdot = DotInOrder(ray.get_direction(), m_Normal);
    float ndot = DotInOrder(ray.get_origin(), m_Normal);
    if (Approximately(vdot, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = (-ndot - m_Distance) / vdot;
    return enter > 0.0f;
}

vexrt::String* Plane::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})"), m_Normal.x, m_Normal.y, m_Normal.z,
                                 m_Distance);
}
} // namespace VexalEngine
