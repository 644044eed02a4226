#pragma once
// The engine's answers to the kit's character-controller callbacks: which controllers collide
// (the layer and ignore rules of every other pair) and the touches of a move, kept for
// "OnControllerColliderHit". No controller component exists, so nothing reads the touches yet.
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

struct ControllerColliderHit
{
    void* collider = nullptr; // the touched shape's collider, or the other controller's owner
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f moveDirection{0.0f, 0.0f, 0.0f};
    float moveLength = 0.0f;
};

class ControllerFilterCallback : public host::physics::PxControllerFilterCallback
{
public:
    bool filter(const host::physics::PxController& a, const host::physics::PxController& b) override;
};

class ControllerHitReport : public host::physics::PxUserControllerHitReport
{
public:
    void onShapeHit(const host::physics::PxControllerShapeHit& hit) override;
    void onControllerHit(const host::physics::PxControllersHit& hit) override;
    void onObstacleHit(const host::physics::PxControllerObstacleHit&) override {}
    const dynamic_array<ControllerColliderHit>& GetHits() const { return m_Hits; }

private:
    void Record(const host::physics::PxControllerHit& hit, void* collider);
    dynamic_array<ControllerColliderHit> m_Hits{kMemPhysics};
};

// The process's one instance of each.
ControllerFilterCallback& GetControllerFilterCallback();
ControllerHitReport& GetControllerHitReport();
