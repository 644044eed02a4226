#include <optional>
#include <gtest/gtest.h>
#include "Modules/Physics2D/Manager/PhysicsContacts2D.h"
#include "Modules/Physics2D/Manager/ScriptingCollision2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
using bindingtests::Collision2D;
using bindingtests::ContactPoint2D;
using vexrt::ArrayOf;
ScriptingClassPtr ClassPtr(vexrt::Class* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }

// A pair record as the contact store hands it to a message: the box (with its rigidbody) is
// the first collider, the ground the second.
class ScriptingCollision2DTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        domainUnloadSlot.emplace(gBeforeDomainUnloadCallbacks, &domainUnload); // what the scripting manager raises
        Physics2DSceneTest::SetUp();
        GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 1.0f, 0.0f));
        GameObject& ground = Ground();
        first = &Get<BoxCollider2D>(box);
        second = &Get<BoxCollider2D>(ground);
        body = &Get<Rigidbody2D>(box);
        record.colliders[0] = first;
        record.colliders[1] = second;
        record.rigidbodies[0] = body;
        record.receiving = first;
    }
    // `points` points over as many full slots as they fill; point k of the record sits at
    // (k, 0.5), separation -0.01 k, impulses k and 2k, relative velocity (k, -1), and every slot
    // has the normal (0, 1).
    void Points(int32_t points)
    {
        record.slotCount = 0;
        for (int32_t k = 0; k < points; ++k)
        {
            ContactSlot2D& slot = record.slots[k / 2];
            record.slotCount = k / 2 + 1;
            const int32_t p = k % 2;
            slot.pointCount = p + 1;
            slot.enabled = k / 2 != 1; // the second slot is disabled
            slot.normal = b2Vec2(0.0f, 1.0f);
            slot.points[p] = b2Vec2(float(k), 0.5f);
            slot.relativeVelocities[p] = b2Vec2(float(k), -1.0f);
            slot.separations[p] = -0.01f * float(k);
            slot.normalImpulses[p] = float(k);
            slot.tangentImpulses[p] = 2.0f * float(k);
        }
    }
    void TearDown() override
    {
        Physics2DSceneTest::TearDown();
        EXPECT_EQ(domainUnload.GetNumRegistered(), 0u) << "the manager's clean-up leaves the list";
        domainUnloadSlot.reset();
    }
    Collision2D* Argument() { return static_cast<Collision2D*>(manager->CreateCollision2D(&record, nullptr)); }

    CallbackArray domainUnload;
    std::optional<ScopedSlotInstall<CallbackArray>> domainUnloadSlot;

    ContactRecord2D record;
    BoxCollider2D* first = nullptr;
    BoxCollider2D* second = nullptr;
    Rigidbody2D* body = nullptr;
};

TEST_F(ScriptingCollision2DTest, ReusedArgumentsKeepOneObjectAndOneArray)
{
    settings->m_ReuseCollisionCallbacks = true;
    Points(5);
    Collision2D* collision = Argument();
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(collision), ClassPtr(vexrt::ClassOf<Collision2D>()));
    ASSERT_NE(collision->m_ReusedContacts, nullptr);
    EXPECT_EQ(collision->m_LegacyContacts, nullptr);
    EXPECT_EQ(collision->m_ReusedContacts->Length(), 128) << "the first kept array has room for 128 points";
    EXPECT_EQ(collision->m_ContactCount, 5);
    ArrayOf<ContactPoint2D>* kept = collision->m_ReusedContacts;

    // The receiving box sees the ground in front of it; values as stored.
    EXPECT_EQ(collision->m_Collider, second->GetInstanceID());
    EXPECT_EQ(collision->m_OtherCollider, first->GetInstanceID());
    EXPECT_EQ(collision->m_Rigidbody, 0);
    EXPECT_EQ(collision->m_OtherRigidbody, body->GetInstanceID());
    EXPECT_EQ(collision->m_RelativeVelocity.x, 0.0f);
    EXPECT_EQ(collision->m_RelativeVelocity.y, -1.0f);
    EXPECT_EQ(collision->m_Enabled, 1);
    for (int32_t k = 0; k < 5; ++k)
    {
        const ContactPoint2D& c = (*kept)[k];
        EXPECT_EQ(c.m_Point.x, float(k));
        EXPECT_EQ(c.m_Point.y, 0.5f);
        EXPECT_EQ(c.m_Normal.y, 1.0f);
        EXPECT_EQ(c.m_RelativeVelocity.x, float(k));
        EXPECT_EQ(c.m_Separation, -0.01f * float(k));
        EXPECT_EQ(c.m_NormalImpulse, float(k));
        EXPECT_EQ(c.m_TangentImpulse, 2.0f * float(k));
        EXPECT_EQ(c.m_Collider, second->GetInstanceID());
        EXPECT_EQ(c.m_OtherRigidbody, body->GetInstanceID());
        EXPECT_EQ(c.m_Enabled, k / 2 == 1 ? 0 : 1) << k;
    }

    // The next message refills the same object and array.
    Points(2);
    record.receiving = second;
    Collision2D* again = Argument();
    EXPECT_EQ(again, collision);
    EXPECT_EQ(again->m_ReusedContacts, kept);
    EXPECT_EQ(again->m_ContactCount, 2);
    EXPECT_EQ(again->m_Collider, first->GetInstanceID());

    // Released before the scripting domain goes, the next message makes new ones.
    domainUnload.Invoke();
    Collision2D* fresh = Argument();
    EXPECT_NE(fresh, collision);
    EXPECT_EQ(fresh->m_ReusedContacts->Length(), 128);
}

TEST_F(ScriptingCollision2DTest, AKeptArrayTooShortIsReplacedByOneOfExactlyTheCount)
{
    // A record holds at most 64 points, so the manager's 128 never runs short; a smaller first
    // capacity shows the rule.
    settings->m_ReuseCollisionCallbacks = true;
    ScriptingCollisionCache2D cache(4);
    Points(3);
    Collision2D* collision = static_cast<Collision2D*>(cache.GetScriptingCollision(record, true));
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(collision->m_ReusedContacts->Length(), 4);
    Points(9);
    EXPECT_EQ(cache.GetScriptingCollision(record, true), collision);
    EXPECT_EQ(collision->m_ReusedContacts->Length(), 9);
    EXPECT_EQ((*collision->m_ReusedContacts)[8].m_Point.x, 8.0f);
    Points(5);
    cache.GetScriptingCollision(record, true);
    EXPECT_EQ(collision->m_ReusedContacts->Length(), 9) << "a longer array is kept";
    cache.Release();
}

TEST_F(ScriptingCollision2DTest, FreshArgumentsAreNewWithAnExactArrayAndTheSecondColliderSeesThemTurned)
{
    settings->m_ReuseCollisionCallbacks = false;
    Points(3);
    record.receiving = second;
    Collision2D* collision = Argument();
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(collision->m_ReusedContacts, nullptr);
    ASSERT_NE(collision->m_LegacyContacts, nullptr);
    EXPECT_EQ(collision->m_LegacyContacts->Length(), 3);
    EXPECT_EQ(collision->m_ContactCount, 3);
    // The ground receives: the box is in front, and normals and velocities point the other way.
    EXPECT_EQ(collision->m_Collider, first->GetInstanceID());
    EXPECT_EQ(collision->m_OtherCollider, second->GetInstanceID());
    EXPECT_EQ(collision->m_Rigidbody, body->GetInstanceID());
    EXPECT_EQ(collision->m_OtherRigidbody, 0);
    EXPECT_EQ(collision->m_RelativeVelocity.y, 1.0f);
    const ContactPoint2D& last = (*collision->m_LegacyContacts)[2];
    EXPECT_EQ(last.m_Point.x, 2.0f) << "points stay where they are";
    EXPECT_EQ(last.m_Normal.y, -1.0f);
    EXPECT_EQ(last.m_RelativeVelocity.x, -2.0f);
    EXPECT_EQ(last.m_RelativeVelocity.y, 1.0f);
    EXPECT_EQ(last.m_Separation, -0.02f);
    EXPECT_EQ(last.m_Rigidbody, body->GetInstanceID());

    Collision2D* next = Argument();
    EXPECT_NE(next, collision);
    EXPECT_NE(next->m_LegacyContacts, collision->m_LegacyContacts);

    // No points: an empty array and no relative velocity.
    record.slotCount = 0;
    Collision2D* none = Argument();
    EXPECT_EQ(none->m_LegacyContacts->Length(), 0);
    EXPECT_EQ(none->m_RelativeVelocity.y, 0.0f);
}

TEST_F(ScriptingCollision2DTest, WithoutTheManagedClassesScriptsGetNoArgument)
{
    Points(1);
    ScopedTestHook<Collision2DScriptingClasses()> none(gCollision2DScriptingClassesHook, nullptr);
    EXPECT_EQ(Argument(), nullptr);
}
} // namespace
