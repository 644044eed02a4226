#include "Runtime/Animation/Constraints/TransformHierarchyWrites.h"

bool SetLocalTRSWithChangeFlags(TransformHierarchy& h, int32_t node, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, uint64_t extraBits)
{
    TransformTRS& trs = h.localTransforms[node];
    const Quaternionf q = NormalizeRotationForStorage(rotation);
    const bool positionChanged = trs.GetPosition() != position;
    const bool rotationChanged = trs.GetRotation() != q;
    const bool scaleChanged = trs.GetScale() != scale;
    trs.SetPosition(position);
    trs.SetRotation(q);
    trs.SetScale(scale);
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return false;
    if (scaleChanged)
        h.transformType[node] = CalculateLocalTransformType(scale);
    const uint64_t bits = extraBits | (positionChanged ? h.positionSystems : 0) | (rotationChanged ? h.rotationSystems : 0) | (scaleChanged ? h.scaleSystems : 0);
    // Below the node a turn or a scale moves the children, and a scale turns them.
    const uint64_t below = bits | (rotationChanged || scaleChanged ? h.positionSystems : 0) | (scaleChanged ? h.rotationSystems : 0);
    MarkTransformChanged(h, node, h.localChangeSystems | bits, below);
    return true;
}
