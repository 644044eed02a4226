#pragma once
// One 2D physics scene: a solver world with the static ground body that colliders without a
// rigidbody attach to, its contact bookkeeping, the ignored collider pairs, and the
// depth-ordered rigidbody lists the pose write-back and interpolation walk.
#include <cstdint>
#include <unordered_set>
#include "Modules/Physics2D/Public/Joint2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Utilities/DynamicArray.h"

class b2World;
class b2Body;
class Collider2D;
class PhysicsContacts2D;
class WorldContactFilter2D;
class WorldContactListener2D;

inline constexpr int kRigidbodyDepthBuckets = 64;

struct PhysicsScene2D
{
    int32_t handle = -1;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    WorldContactFilter2D* contactFilter = nullptr;
    WorldContactListener2D* contactListener = nullptr;
    PhysicsContacts2D* contacts = nullptr;
    // Ordered collider pairs (lower instance ID in the high half) that never touch.
    std::unordered_set<uint64_t> ignoredPairs;
    // In hierarchy order; a removed rigidbody leaves a null entry until the next rebuild.
    dynamic_array<RigidbodyMoveAndPose*> interpolation{kMemPhysics2D};
    Rigidbody2DListNode depthBuckets[kRigidbodyDepthBuckets];
    // The buckets' rigidbodies in order, rebuilt with the interpolation list; the first
    // writeBackRootCount are the roots' bucket.
    dynamic_array<Rigidbody2D*> writeBackOrder{kMemPhysics2D};
    size_t writeBackRootCount = 0;
    // A MovePosition or MoveRotation asked since the last write-back, which finishes it.
    bool moveAsked = false;
    // Rigidbodies the last write-back visited.
    size_t writeBackVisits = 0;
    // Joints with a finite break force or torque, checked after each step.
    Joint2DListNode breakableJoints;
    double lastSimulationTime = 0;
    float lastStep = 0;
    bool simulating = false;
    bool orderDirty = true;
};

// True when the scene holds nothing to simulate: no world, or only a bare ground body.
bool IsEmpty(const PhysicsScene2D& scene);
// A collider with itself or with none is never ignored.
bool IsCollisionIgnored(const PhysicsScene2D& scene, const Collider2D* a, const Collider2D* b);
void IgnoreCollision(PhysicsScene2D& scene, const Collider2D& a, const Collider2D& b);
void RemoveIgnoredPairs(PhysicsScene2D& scene, const Collider2D& collider);
