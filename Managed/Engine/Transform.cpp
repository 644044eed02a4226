#include "Managed/Engine/Transform.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/RectTransform.h"

namespace VexalEngine
{
namespace
{
// The single nearest to pi / 180.
constexpr float kDegreesToRadians = 0.0174532924f;
} // namespace

void Transform::Rotate(Vector3 axis, float angle, int32_t relativeTo)
{
    Vector3 worldAxis = axis;
    if (relativeTo == 1)
    {
        auto* self = static_cast<Transform*>(get_transform());
        if (!self)
            vexrt::Raise<vexrt::NullReferenceException>(nullptr);
        worldAxis = self->TransformDirection(axis);
    }
    RotateAroundInternal(worldAxis, angle * kDegreesToRadians);
}

void Transform::set_parent(Transform* value)
{
    if (GetClass() == vexrt::ClassOf<RectTransform>())
        Debug::LogWarning(vexrt::NewStringUTF8("The parent of a rect transform was set through the parent property, which keeps its world placement. "
                                               "Call SetParent with worldPositionStays false to keep its local position, rotation and scale instead."),
                          this);
    SetParent(value, true);
}
} // namespace VexalEngine
