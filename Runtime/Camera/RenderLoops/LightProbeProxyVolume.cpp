#include "Runtime/Camera/RenderLoops/LightProbeProxyVolume.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Transform/Transform.h"

// Declared, never registered: the record keeps its "[UNREGISTERED]" name and no factory.
namespace
{
RuntimeTypeInfo s_LightProbeProxyVolumeType;
}
const RuntimeTypeInfo* LightProbeProxyVolume::GetTypeStatic() { return &s_LightProbeProxyVolumeType; }

void LightProbeProxyVolume::AddToManager()
{
    dynamic_array<LightProbeProxyVolume*>& volumes = GetLightProbeProxyVolumeManager().volumes;
    if (std::find(volumes.begin(), volumes.end(), this) == volumes.end())
        volumes.push_back(this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    dynamic_array<LightProbeProxyVolume*>& volumes = GetLightProbeProxyVolumeManager().volumes;
    auto it = std::find(volumes.begin(), volumes.end(), this);
    if (it != volumes.end())
        volumes.erase(it);
}

void LightProbeProxyVolume::CleanupBeforeDestroy()
{
    RemoveFromManager();
    DestroySHTexturePair(kProxyVolumeCombinedSlot);
    DestroySHTexturePair(kProxyVolumeRealtimeSlot);
    Behaviour::CleanupBeforeDestroy();
}

Texture3D* LightProbeProxyVolume::ResolveSHTexture(int32_t slot) const
{
    Object* object = shTextures[slot] != 0 ? Object::IDToPointer(shTextures[slot]) : nullptr;
    return object != nullptr && object->Is<Texture3D>() ? static_cast<Texture3D*>(object) : nullptr;
}

void LightProbeProxyVolume::DestroySHTexturePair(int32_t firstSlot)
{
    for (int32_t slot = firstSlot; slot < firstSlot + 2; ++slot)
    {
        if (Texture3D* texture = ResolveSHTexture(slot))
            DeleteObjectInternal(texture);
        shTextures[slot] = 0;
    }
}

namespace
{
Transform& TransformOf(const LightProbeProxyVolume& volume) { return *volume.GetGameObject().QueryComponent<Transform>(); }

Matrix4x4f Translation(const Vector3f& v)
{
    Matrix4x4f m;
    m.MakeTranslation(v);
    return m;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyAffine3x4(a, b, out);
    return out;
}

// Every renderer in proxy-volume mode, active in the hierarchy, on the volume's game object
// and its descendants, parents before children, until `visit` answers false (then false).
template <class Visit>
bool ForEachProxyVolumeRenderer(Transform& transform, Visit& visit)
{
    GameObject& gameObject = transform.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Vexal::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->Is<Renderer>())
            continue;
        Renderer& renderer = static_cast<Renderer&>(*component);
        if (gameObject.IsActiveInHierarchy() && renderer.GetLightProbeUsage() == kLightProbeUsageProxyVolume && !visit(renderer))
            return false;
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(int(i)); child != nullptr && !ForEachProxyVolumeRenderer(*child, visit))
            return false;
    return true;
}
} // namespace

Matrix4x4f LightProbeProxyVolume::GetVolumeToWorldMatrix() const
{
    if (!IsLocalSpace())
        return Matrix4x4f::identity;
    const Matrix4x4f localToWorld = TransformOf(*this).GetLocalToWorldMatrix();
    return boundingBoxMode == kProxyVolumeBoundsCustom ? Product(localToWorld, Translation(customOrigin)) : localToWorld;
}

Matrix4x4f LightProbeProxyVolume::GetWorldToVolumeMatrix() const
{
    const Matrix4x4f worldToLocal = TransformOf(*this).GetWorldToLocalMatrix();
    return boundingBoxMode == kProxyVolumeBoundsCustom ? Product(Translation(-customOrigin), worldToLocal) : worldToLocal;
}

Vector3f LightProbeProxyVolume::GetSampledExtents() const
{
    Vector3f extents = bounds.extent;
    if (cellCentred)
        return extents;
    for (int axis = 0; axis < 3; ++axis)
        if (resolution[axis] > 1)
            extents[axis] *= float(resolution[axis]) / float(resolution[axis] - 1);
    return extents;
}

MinMaxAABB ComputeProxyVolumeRendererBounds(const LightProbeProxyVolume& volume, bool localSpace)
{
    Transform& transform = TransformOf(volume);
    const Matrix4x4f worldToLocal = transform.GetWorldToLocalMatrix();
    MinMaxAABB box = EmptyMinMaxAABB();
    bool any = false;
    auto grow = [&](Renderer& renderer) {
        const AABB world = renderer.GetWorldAABB();
        if (!(SqrMagnitude(world.extent) > 1.1920929e-7f))
            return true;
        any = true;
        if (!localSpace)
        {
            EncapsulatePoint(box, world.GetMin());
            EncapsulatePoint(box, world.GetMax());
            return true;
        }
        const Matrix4x4f toVolume = Product(worldToLocal, renderer.GetWorldMatrix());
        Vector3f corners[8];
        GetAABBCorners(renderer.GetLocalAABB(), corners);
        for (const Vector3f& corner : corners)
            EncapsulatePoint(box, toVolume.MultiplyPoint3(corner));
        return true;
    };
    ForEachProxyVolumeRenderer(transform, grow);
    if (any)
        return box;
    const Vector3f centre = localSpace ? Vector3f::zero : transform.GetPosition();
    const Vector3f half(0.5f, 0.5f, 0.5f);
    return MinMaxAABB(centre - half, centre + half);
}

int32_t FindProxyVolumeTetrahedronHint(const LightProbeProxyVolume& volume)
{
    int32_t hint = -1;
    auto first = [&](Renderer& renderer) {
        hint = renderer.GetLightProbeTetrahedronHint();
        return false;
    };
    ForEachProxyVolumeRenderer(TransformOf(volume), first);
    return hint;
}
