#include "Runtime/Dynamics/BoxCollider.h"
#include <cmath>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Transform/Transform.h"

namespace px = host::physics;

namespace
{
constexpr float kMinimumHalfExtent = 1.1920929e-7f;
const char* const kNegativeSizeText = "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give unexpected "
                                      "collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
const char* const kStaticCombineText = "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot be expected to "
                                       "have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting the GameObject to Static.";


void QueueWarning(PhysicsDeferredMessage& message, const char* text, const Object& object)
{
    message.text = text;
    message.object = &object;
    message.warning = true;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->QueueDeferredMessage(message);
}
} // namespace

VX_IMPLEMENT_OBJECT(BoxCollider, BoxCollider, kTypeFlagsNone);

BoxCollider::BoxCollider(MemLabelId label, CreationMode mode) : Super(label, mode) {}

BoxCollider::~BoxCollider() { UnlinkMessages(); }

void BoxCollider::UnlinkMessages()
{
    m_NegativeSizeMessage.link.Unlink();
    m_StaticCombineMessage.link.Unlink();
}

void BoxCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void BoxCollider::ResetOnAdd()
{
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererLocalBounds(GetGameObject(), bounds))
    {
        SetSize(bounds.extent * 2.0f);
        SetCenter(bounds.center);
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    m_StaticCombineMessage.link.Unlink();
    Renderer* renderer = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Renderer>() : nullptr;
    if (renderer != nullptr && renderer->IsStaticBatched() && GetShape() != nullptr)
        QueueWarning(m_StaticCombineMessage, kStaticCombineText, *this);
}

void BoxCollider::CleanupBeforeDestroy()
{
    UnlinkMessages();
    Super::CleanupBeforeDestroy();
}

void BoxCollider::InitAfterLoad(int32_t mode)
{
    if (GetShape() != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::InitAfterLoad(mode);
}

Vector3f BoxCollider::ComputeHalfExtents(const Vector3f& extraScale)
{
    const Vector3f scale = Scale(GetTransformRef().GetWorldScaleLossy(), extraScale);
    Vector3f e = Scale(m_Size, scale) * 0.5f;
    bool changed = false;
    for (int i = 0; i < 3; ++i)
    {
        if (std::isnan(e[i]) || e[i] < 0.0f)
            changed = true;
        e[i] = std::fabs(e[i]);
    }
    m_NegativeSizeMessage.link.Unlink();
    if (GetShape() != nullptr && changed)
        QueueWarning(m_NegativeSizeMessage, kNegativeSizeText, *this);
    for (int i = 0; i < 3; ++i)
        if (!(e[i] >= kMinimumHalfExtent))
            e[i] = kMinimumHalfExtent;
    return e;
}

void BoxCollider::Create(void* ignoredBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    FinalizeCreate(px::PxBoxGeometry(ToKit(ComputeHalfExtents(Vector3f(1.0f, 1.0f, 1.0f)))), ignoredBody);
}

void BoxCollider::Cleanup()
{
    UnlinkMessages();
    Super::Cleanup();
}

void BoxCollider::UpdateShapeGeometry()
{
    px::PxShape* shape = GetShape();
    px::PxBoxGeometry box;
    if (shape == nullptr || !shape->getBoxGeometry(box))
        return;
    box.halfExtents = ToKit(ComputeHalfExtents(Vector3f(1.0f, 1.0f, 1.0f)));
    shape->setGeometry(box);
    UpdateAttachedRigidbodyMass();
}

void BoxCollider::UpdateShapePose(bool forceMassUpdate) { PlaceShape(forceMassUpdate); }

void BoxCollider::GetShapeWorldMatrix(Transform& transform, Matrix4x4f& out) { MakeShapeWorldMatrix(transform, m_Center, out); }

void BoxCollider::UpdateStaticActorPose() { SetStaticActorPose(m_Center); }

AABB BoxCollider::ComputeBoundsAt(Transform& transform)
{
    AABB bounds = Super::ComputeBoundsAt(transform);
    if (GetShape() != nullptr)
        bounds.center = transform.GetLocalToWorldMatrix().MultiplyPoint3(m_Center);
    return bounds;
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size != m_Size)
        m_Size = size;
    px::PxShape* shape = GetShape();
    px::PxBoxGeometry box;
    if (shape == nullptr || !shape->getBoxGeometry(box))
        return;
    box.halfExtents = ToKit(ComputeHalfExtents(Vector3f(1.0f, 1.0f, 1.0f)));
    shape->setGeometry(box);
    UpdateAttachedRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (GetShape() != nullptr)
        UpdateShapePose(true);
}

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(m_Size, "m_Extents");
            m_Size = m_Size * 2.0f;
        }
        else
            TRANSFER(m_Size);
    }
    else
        TRANSFER(m_Size);
    TRANSFER(m_Center);
}
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
