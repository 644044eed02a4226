#include "Runtime/Dynamics/PhysicMaterial.h"
#include <algorithm>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Dynamics/PhysicsGlue.h"

namespace px = host::physics;

// The class table has no entry for it: its stored form is this module's own, under a free ID.
inline constexpr int32_t kPhysicMaterialClassID = 134;
VX_IMPLEMENT_OBJECT_OWN_RECORD(PhysicMaterial, "PhysicMaterial", kPhysicMaterialClassID, kTypeFlagsNone);

namespace
{
// The float just below the largest: the kit refuses the largest itself.
constexpr float kMaxFriction = 3.4028233e38f;

float ClampFriction(float value) { return value < 0.0f ? 0.0f : std::min(value, kMaxFriction); }
float ClampRestitution(float value) { return value < 0.0f ? 0.0f : std::min(value, 1.0f); }
} // namespace

PhysicMaterial::~PhysicMaterial() { ReleaseKitMaterial(); }

void PhysicMaterial::ResetToDefaults()
{
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

void PhysicMaterial::InitAfterLoad(int32_t)
{
    px::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    if (m_KitMaterial == nullptr)
        m_KitMaterial = physics->createMaterial(0.6f, 0.6f, 0.0f);
    ApplyToKitMaterial(nullptr);
}

void PhysicMaterial::ApplyToKitMaterial(px::PxMaterial* target) const
{
    px::PxMaterial* material = target != nullptr ? target : m_KitMaterial;
    if (material == nullptr)
        return;
    material->setDynamicFriction(ClampFriction(m_DynamicFriction));
    material->setStaticFriction(ClampFriction(m_StaticFriction));
    material->setRestitution(ClampRestitution(m_Bounciness));
    material->setFrictionCombineMode(px::CombineMode(m_FrictionCombine));
    material->setRestitutionCombineMode(px::CombineMode(m_BounceCombine));
}

void PhysicMaterial::CopyToDefaultMaterial() const
{
    px::PxPhysics* physics = GetPhysicsSDK();
    px::PxMaterial* first = nullptr;
    if (physics != nullptr && physics->getMaterials(&first, 1) == 1)
        ApplyToKitMaterial(first);
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial != nullptr)
        m_KitMaterial->release();
    m_KitMaterial = nullptr;
}

template <class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}
IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)
