#pragma once
// The surface asset of 2D colliders: friction and bounciness of their fixtures.
#include "Runtime/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    VX_DECLARE_OBJECT(PhysicsMaterial2D, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsMaterial2D(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

    void CheckConsistency() override;
    void ResetToDefaults() override;

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetFriction(float friction);
    void SetBounciness(float bounciness);

private:
    float m_Friction = 0.4f;   // "friction"
    float m_Bounciness = 0.0f; // "bounciness"
};
