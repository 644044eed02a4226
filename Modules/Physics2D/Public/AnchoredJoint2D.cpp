#include "Modules/Physics2D/Public/AnchoredJoint2D.h"
#include <cmath>
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint32_t kConnectedAnchorNodeFlags = 0x800000;

Vector2f FiniteOrZero(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y) ? v : Vector2f(0.0f, 0.0f); }

Vector2f LossyScale2D(const Vexal::Component& component)
{
    const Vector3f s = static_cast<Transform*>(component.GetGameObject().QueryTransform())->GetWorldScaleLossy();
    return Vector2f(s.x, s.y);
}

// The body's pose, or the identity while it has none.
b2Transform BodyTransform(Rigidbody2D* rigidbody)
{
    if (rigidbody != nullptr)
    {
        rigidbody->CreateBody();
        if (rigidbody->GetBody() != nullptr)
            return rigidbody->GetBody()->GetTransform();
    }
    b2Transform identity;
    identity.SetIdentity();
    return identity;
}
} // namespace

VX_IMPLEMENT_OBJECT(AnchoredJoint2D, AnchoredJoint2D, kTypeAbstract);

AnchoredJoint2D::AnchoredJoint2D(MemLabelId label, CreationMode mode) : Joint2D(label, mode) { AnchoredJoint2D::ResetToDefaults(); }

void AnchoredJoint2D::ResetToDefaults()
{
    Joint2D::ResetToDefaults();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    m_Anchor = FiniteOrZero(m_Anchor);
    m_ConnectedAnchor = FiniteOrZero(m_ConnectedAnchor);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::ComputeAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB)
{
    const Vector2f ownScale = LossyScale2D(*this);
    localAnchorA = b2Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    Rigidbody2D* connected = ResolveConnectedRigidbody();
    const Vector2f connectedScale = connected != nullptr ? LossyScale2D(*connected) : Vector2f(1.0f, 1.0f);
    if (!m_AutoConfigureConnectedAnchor)
    {
        localAnchorB = b2Vec2(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
        return;
    }
    const b2Vec2 worldAnchor = b2Mul(BodyTransform(GetGameObject().QueryComponent<Rigidbody2D>()), localAnchorA);
    if (connected != nullptr)
    {
        localAnchorB = b2MulT(BodyTransform(connected), worldAnchor);
        m_ConnectedAnchor = Vector2f(localAnchorB.x / connectedScale.x, localAnchorB.y / connectedScale.y);
    }
    else
    {
        localAnchorB = worldAnchor;
        m_ConnectedAnchor = Vector2f(worldAnchor.x, worldAnchor.y);
    }
}

template <class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AutoConfigureConnectedAnchor);
    transfer.Align();
    TRANSFER(m_Anchor);
    TRANSFER_WITH_FLAGS(m_ConnectedAnchor, kConnectedAnchorNodeFlags);
}
IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)
