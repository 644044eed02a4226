#pragma once
// The surface asset of 3D colliders: friction and bounciness with their combine modes, and the
// kit material that carries them (clamped to what the kit takes).
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"

namespace host::physics
{
class PxMaterial;
}

class PhysicMaterial : public NamedObject
{
    VX_DECLARE_OBJECT(PhysicMaterial, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicMaterial(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
    ~PhysicMaterial() override;

    void ResetToDefaults() override;
    // Makes (or refreshes) the material's own kit material while the kit runs.
    void InitAfterLoad(int32_t mode) override;

    // Into `target`, or into the material's own kit material when the target is null.
    void ApplyToKitMaterial(host::physics::PxMaterial* target) const;
    // Into the kit's default material, the one shapes made without a material use.
    void CopyToDefaultMaterial() const;
    void ReleaseKitMaterial();
    host::physics::PxMaterial* GetKitMaterial() const { return m_KitMaterial; }

    // Combine modes are the kit's values: 0 average, 1 multiply, 2 minimum, 3 maximum.
    int32_t m_FrictionCombine = 0;
    int32_t m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;

private:
    host::physics::PxMaterial* m_KitMaterial = nullptr;
};
