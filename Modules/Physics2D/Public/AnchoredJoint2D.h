#pragma once
// A joint with an anchor on each body; the connected anchor can follow the own anchor's
// world position at every creation.
#include "Modules/Physics2D/Public/Joint2D.h"
#include "Runtime/Math/Vector2.h"

class AnchoredJoint2D : public Joint2D
{
    VX_DECLARE_OBJECT(AnchoredJoint2D, Joint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnchoredJoint2D(MemLabelId label, CreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;

    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value) { m_AutoConfigureConnectedAnchor = value; }

protected:
    // Both local anchors of the solver joint; with auto-configuration also the connected anchor.
    void ComputeAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB);

    bool m_AutoConfigureConnectedAnchor;
    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};
