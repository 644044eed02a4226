#pragma once
// The script argument of the 2D collision messages: a managed Collision2D and its array of
// ContactPoint2D built from a contact record, as the receiving collider sees the pair.
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/TestHook.h"

struct ContactRecord2D;

// The managed layouts: a ContactPoint2D element, and the fields of a Collision2D after its
// object header.
struct ScriptingContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation;
    float normalImpulse;
    float tangentImpulse;
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    int32_t enabled;
};
static_assert(sizeof(ScriptingContactPoint2D) == 56, "the managed ContactPoint2D");

struct ScriptingCollision2DFields
{
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    Vector2f relativeVelocity;
    int32_t enabled;
    int32_t contactCount;
    ScriptingArrayPtr reusedContacts; // set only while collision objects are reused
    ScriptingArrayPtr freshContacts;  // set only while they are not
};

struct Collision2DScriptingClasses
{
    ScriptingClassPtr collision2D = nullptr;
    ScriptingClassPtr contactPoint2D = nullptr;
};
// The managed classes, from the 2D module's class table (its bindings). When a class is missing
// scripts receive no argument.
Collision2DScriptingClasses GetCollision2DScriptingClasses();
// Tests' stand-in for them; none, scripts receive no argument.
extern TestHook<Collision2DScriptingClasses()> gCollision2DScriptingClassesHook;

// Builds the arguments, keeping one object and one array alive between messages while they
// are reused.
class ScriptingCollisionCache2D
{
public:
    // The first kept array holds at least `initialCapacity` points.
    explicit ScriptingCollisionCache2D(uint32_t initialCapacity = 128) : m_InitialCapacity(initialCapacity) {}
    ScriptingObjectPtr GetScriptingCollision(const ContactRecord2D& record, bool reuse);
    // Forgets the kept object and array and lets the collector have them.
    void Release();

private:
    uint32_t m_InitialCapacity;
    ScriptingGCHandle m_Collision;
    ScriptingGCHandle m_Contacts;
};
