#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

VX_IMPLEMENT_OBJECT(PhysicsMaterial2D, PhysicsMaterial2D, kTypeFlagsNone);

void PhysicsMaterial2D::ResetToDefaults()
{
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    SetFriction(m_Friction);
    SetBounciness(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float friction) { m_Friction = ClampFinite(friction, 0.4f, 0.0f, kPhysics2DValueLimit); }
void PhysicsMaterial2D::SetBounciness(float bounciness) { m_Bounciness = ClampFinite(bounciness, 0.0f, 0.0f, kPhysics2DValueLimit); }

template <class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}
IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)
