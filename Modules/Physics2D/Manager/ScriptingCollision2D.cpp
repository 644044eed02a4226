#include "Modules/Physics2D/Manager/ScriptingCollision2D.h"
#include <algorithm>
#include "Modules/Physics2D/Manager/PhysicsContacts2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Scripting/ScriptingApi.h"

TestHook<Collision2DScriptingClasses()> gCollision2DScriptingClassesHook;

namespace
{
int32_t InstanceIDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }
Vector2f ToVector(const b2Vec2& v, float sign) { return Vector2f(v.x * sign, v.y * sign); }

// The pair as the receiving collider sees it: the other collider in front, and, for the
// record's second collider, normals and velocities turned round.
struct PointOfView
{
    explicit PointOfView(const ContactRecord2D& record)
    {
        const int receiving = record.receiving == record.colliders[1] ? 1 : 0;
        collider = InstanceIDOf(record.colliders[1 - receiving]);
        otherCollider = InstanceIDOf(record.colliders[receiving]);
        rigidbody = InstanceIDOf(record.rigidbodies[1 - receiving]);
        otherRigidbody = InstanceIDOf(record.rigidbodies[receiving]);
        sign = receiving == 1 ? -1.0f : 1.0f;
    }
    int32_t collider, otherCollider, rigidbody, otherRigidbody;
    float sign;
};

uint32_t PointCount(const ContactRecord2D& record)
{
    uint32_t count = 0;
    for (int32_t i = 0; i < record.slotCount; ++i)
        count += uint32_t(record.slots[i].pointCount);
    return count;
}

void FillContacts(const ContactRecord2D& record, const PointOfView& view, ScriptingArrayPtr array)
{
    ScriptingContactPoint2D* out = static_cast<ScriptingContactPoint2D*>(ScriptingArrayElementPtr(array, 0, sizeof(ScriptingContactPoint2D)));
    for (int32_t s = 0; s < record.slotCount; ++s)
    {
        const ContactSlot2D& slot = record.slots[s];
        for (int32_t p = 0; p < slot.pointCount; ++p)
        {
            ScriptingContactPoint2D& c = *out++;
            c.point = ToVector(slot.points[p], 1.0f);
            c.normal = ToVector(slot.normal, view.sign);
            c.relativeVelocity = ToVector(slot.relativeVelocities[p], view.sign);
            c.separation = slot.separations[p];
            c.normalImpulse = slot.normalImpulses[p];
            c.tangentImpulse = slot.tangentImpulses[p];
            c.collider = view.collider;
            c.otherCollider = view.otherCollider;
            c.rigidbody = view.rigidbody;
            c.otherRigidbody = view.otherRigidbody;
            c.enabled = slot.enabled ? 1 : 0;
        }
    }
}

void FillCollision(const ContactRecord2D& record, const PointOfView& view, uint32_t count, ScriptingObjectPtr object, ScriptingArrayPtr reused,
                   ScriptingArrayPtr fresh)
{
    ScriptingCollision2DFields& f = *static_cast<ScriptingCollision2DFields*>(ScriptingObjectUnbox(object));
    f.collider = view.collider;
    f.otherCollider = view.otherCollider;
    f.rigidbody = view.rigidbody;
    f.otherRigidbody = view.otherRigidbody;
    f.relativeVelocity = record.slotCount > 0 && record.slots[0].pointCount > 0 ? ToVector(record.slots[0].relativeVelocities[0], view.sign)
                                                                                : Vector2f(0.0f, 0.0f);
    f.enabled = record.enabled ? 1 : 0;
    f.contactCount = int32_t(count);
    f.reusedContacts = reused;
    f.freshContacts = fresh;
}
} // namespace

ScriptingObjectPtr ScriptingCollisionCache2D::GetScriptingCollision(const ContactRecord2D& record, bool reuse)
{
    const auto classes = gCollision2DScriptingClassesHook.Resolve(&GetCollision2DScriptingClasses);
    const Collision2DScriptingClasses found = classes != nullptr ? classes() : Collision2DScriptingClasses();
    if (found.collision2D == nullptr || found.contactPoint2D == nullptr)
        return nullptr;
    const PointOfView view(record);
    const uint32_t count = PointCount(record);

    if (!reuse)
    {
        ScriptingArrayPtr contacts = ScriptingArrayNew(found.contactPoint2D, sizeof(ScriptingContactPoint2D), count);
        FillContacts(record, view, contacts);
        ScriptingObjectPtr collision = ScriptingObjectNew(found.collision2D);
        FillCollision(record, view, count, collision, nullptr, contacts);
        return collision;
    }

    ScriptingArrayPtr contacts = static_cast<ScriptingArrayPtr>(ScriptingGCHandleResolve(m_Contacts));
    if (contacts == nullptr || GetScriptingArrayLength(contacts) < count)
    {
        const uint32_t length = contacts == nullptr ? std::max(count, m_InitialCapacity) : count;
        ScriptingGCHandleReleaseAndClear(m_Contacts);
        contacts = ScriptingArrayNew(found.contactPoint2D, sizeof(ScriptingContactPoint2D), length);
        ScriptingGCHandleAcquireStrong(m_Contacts, contacts);
    }
    FillContacts(record, view, contacts);
    ScriptingObjectPtr collision = ScriptingGCHandleResolve(m_Collision);
    if (collision == nullptr)
    {
        collision = ScriptingObjectNew(found.collision2D);
        ScriptingGCHandleAcquireStrong(m_Collision, collision);
    }
    FillCollision(record, view, count, collision, contacts, nullptr);
    return collision;
}

void ScriptingCollisionCache2D::Release()
{
    ScriptingGCHandleReleaseAndClear(m_Collision);
    ScriptingGCHandleReleaseAndClear(m_Contacts);
}
