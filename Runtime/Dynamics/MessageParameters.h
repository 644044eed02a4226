#pragma once
// What a step's reports leave for the messages sent after it: one record per touching shape
// pair with its points (seen from side A), and the trigger events of the step.
#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector3.h"

class Collider;
class Rigidbody;

struct ContactPoint
{
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    float separation = 0.0f;
};

// The parameter of "OnCollisionEnter", "OnCollisionStay" and "OnCollisionExit".
struct Collision
{
    uint32_t events = 0; // 4 touch found, 8 touch persists, 16 touch lost
    uint8_t flipped = 0; // the side being told: 0 A, 1 B
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse{0.0f, 0.0f, 0.0f};
    Vector3f reserved{0.0f, 0.0f, 0.0f};
    Vector3f relativeVelocity{0.0f, 0.0f, 0.0f};
    std::vector<ContactPoint> contacts;
};

struct TriggerEvent
{
    uint32_t status = 0; // 4 touch found, 16 touch lost
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};
