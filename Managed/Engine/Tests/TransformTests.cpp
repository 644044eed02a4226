#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/Tests/TransformTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace ve = VexalEngine;
using managedtests::ClassNameOf;
using managedtests::MessageOf;
using managedtests::RaisedBy;

namespace
{
#define EXPECT_VECTOR_NEAR(v, ex, ey, ez) \
    do \
    { \
        ve::Vector3 actual_ = (v); \
        EXPECT_NEAR(actual_.x, ex, 1e-4f); \
        EXPECT_NEAR(actual_.y, ey, 1e-4f); \
        EXPECT_NEAR(actual_.z, ez, 1e-4f); \
    } while (0)

// The same rotation, whatever the sign of the quaternion.
bool SameRotation(ve::Quaternion a, ve::Quaternion b) { return std::fabs(ve::Quaternion::Dot(a, b)) > 0.99999f; }

// Native game objects with their transforms, each bound to a managed wrapper made here.
class ManagedTransformTest : public managedtests::TransformSceneTest
{
protected:
    template <class Managed = ve::Transform, class Native = ::Transform>
    Managed* Make(const char* name)
    {
        return MakeBound<Managed, Native>(name);
    }
};

TEST_F(ManagedTransformTest, AChildsWorldPlacementFollowsItsParent)
{
    ve::Transform* parent = Make("Parent");
    ve::Transform* child = Make("Child");
    parent->set_position({10, 0, 0});
    child->set_position({1, 2, 3});

    child->SetParent(parent); // the world position stays
    EXPECT_EQ(child->get_parent(), parent);
    EXPECT_EQ(parent->get_parent(), nullptr);
    EXPECT_VECTOR_NEAR(child->get_localPosition(), -9, 2, 3);
    EXPECT_VECTOR_NEAR(child->get_position(), 1, 2, 3);

    parent->set_localScale({2, 2, 2});
    EXPECT_VECTOR_NEAR(child->get_position(), -8, 4, 6);
    EXPECT_VECTOR_NEAR(child->get_lossyScale(), 2, 2, 2);
    EXPECT_VECTOR_NEAR(child->get_localScale(), 1, 1, 1);
    EXPECT_VECTOR_NEAR(parent->TransformPoint({1, 0, 0}), 12, 0, 0);
    EXPECT_VECTOR_NEAR(parent->InverseTransformPoint({12, 0, 0}), 1, 0, 0);
    EXPECT_VECTOR_NEAR(parent->TransformDirection({1, 0, 0}), 1, 0, 0); // directions ignore scale
    EXPECT_VECTOR_NEAR(parent->get_localToWorldMatrix().MultiplyPoint({1, 0, 0}), 12, 0, 0);
    EXPECT_VECTOR_NEAR(parent->get_worldToLocalMatrix().MultiplyPoint({12, 0, 0}), 1, 0, 0);

    // Local values kept: the child lands where its local position says, now without a parent.
    child->SetParent(nullptr, false);
    EXPECT_EQ(child->get_parent(), nullptr);
    EXPECT_EQ(parent->get_childCount(), 0);
    EXPECT_VECTOR_NEAR(child->get_position(), -9, 2, 3);
}

TEST_F(ManagedTransformTest, DirectionsAndEulerAnglesComeFromTheRotation)
{
    ve::Transform* t = Make("Turned");
    // Identity: exact axes and angles.
    ve::Vector3 right = t->get_right(), up = t->get_up(), forward = t->get_forward(), euler = t->get_eulerAngles();
    EXPECT_TRUE(right.Equals({1, 0, 0}) && up.Equals({0, 1, 0}) && forward.Equals({0, 0, 1}));
    EXPECT_TRUE(euler.Equals({0, 0, 0}));

    t->set_eulerAngles({0, 90, 0});
    EXPECT_VECTOR_NEAR(t->get_forward(), 1, 0, 0);
    EXPECT_VECTOR_NEAR(t->get_right(), 0, 0, -1);
    EXPECT_VECTOR_NEAR(t->get_up(), 0, 1, 0);
    EXPECT_VECTOR_NEAR(t->get_eulerAngles(), 0, 90, 0);

    // A child without rotation of its own: world angles from the parent, local ones zero.
    ve::Transform* child = Make("Child");
    child->SetParent(t, false);
    EXPECT_VECTOR_NEAR(child->get_eulerAngles(), 0, 90, 0);
    EXPECT_VECTOR_NEAR(child->get_localEulerAngles(), 0, 0, 0);
    EXPECT_TRUE(SameRotation(child->get_localRotation(), ve::Quaternion::get_identity()));

    t->set_up({1, 0, 0});
    EXPECT_VECTOR_NEAR(t->get_up(), 1, 0, 0);
    EXPECT_VECTOR_NEAR(child->get_up(), 1, 0, 0);
}

TEST_F(ManagedTransformTest, RotateTakesTheAxisInWorldOrOwnSpace)
{
    // Without a rotation the two spaces agree.
    ve::Transform* world = Make("World");
    ve::Transform* self = Make("Self");
    world->Rotate({0, 1, 0}, 90, 0);
    self->Rotate({0, 1, 0}, 90, 1);
    EXPECT_TRUE(SameRotation(world->get_rotation(), self->get_rotation()));
    EXPECT_VECTOR_NEAR(world->get_forward(), 1, 0, 0);

    // Turned a quarter about y, the own x axis is the world's -z.
    ve::Quaternion start = world->get_rotation();
    ve::Quaternion aboutX = ve::Quaternion::AngleAxis(90, {1, 0, 0});
    world->Rotate({1, 0, 0}, 90, 0);
    self->Rotate({1, 0, 0}, 90, 1);
    EXPECT_TRUE(SameRotation(world->get_rotation(), ve::Quaternion::op_Multiply(aboutX, start)));
    EXPECT_TRUE(SameRotation(self->get_rotation(), ve::Quaternion::op_Multiply(start, aboutX)));
    EXPECT_FALSE(SameRotation(world->get_rotation(), self->get_rotation()));
}

TEST_F(ManagedTransformTest, ChildrenAreWalkedByIndexAsTheyAreNow)
{
    ve::Transform* parent = Make("Parent");
    vexrt::Object* walk = parent->GetEnumerator();
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(walk)); // no children

    ve::Transform* a = Make("A");
    ve::Transform* b = Make("B");
    a->SetParent(parent);
    b->SetParent(parent);
    walk = vexrt::IEnumerable::GetEnumerator(parent);
    vexrt::Exception* early = RaisedBy([&] { vexrt::IEnumerator::get_Current(walk); });
    EXPECT_EQ(ClassNameOf(early), "VexalEngine.VexalException");
    EXPECT_EQ(MessageOf(early), "Transform child out of bounds");

    std::vector<vexrt::Object*> seen;
    while (vexrt::IEnumerator::MoveNext(walk))
    {
        seen.push_back(vexrt::IEnumerator::get_Current(walk));
        if (seen.size() == 1)
            Make("C")->SetParent(parent); // the count is read at every step
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], a);
    EXPECT_EQ(seen[1], b);
    vexrt::IEnumerator::Reset(walk);
    ASSERT_TRUE(vexrt::IEnumerator::MoveNext(walk));
    EXPECT_EQ(vexrt::IEnumerator::get_Current(walk), a);

    vexrt::Exception* past = RaisedBy([&] { parent->GetChild(parent->get_childCount()); });
    EXPECT_EQ(ClassNameOf(past), "VexalEngine.VexalException");
    EXPECT_EQ(MessageOf(past), "Transform child out of bounds");

    b->SetAsFirstSibling();
    EXPECT_EQ(parent->GetChild(0), b);
    EXPECT_EQ(b->GetSiblingIndex(), 0);
    EXPECT_EQ(a->GetSiblingIndex(), 1);
    EXPECT_TRUE(a->IsChildOf(a));
    EXPECT_TRUE(a->IsChildOf(parent));
    EXPECT_FALSE(parent->IsChildOf(a));
}

TEST_F(ManagedTransformTest, MissingTransformsAndArgumentsRaise)
{
    ve::Transform* t = Make("T");
    auto* parentless = vexrt::New<ve::Transform>(); // bound to no native transform
    auto* orphanWalk = vexrt::New<ve::TransformEnumerator>();
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* exception;
    };
    const Case cases[] = {
        {"IsChildOf(null)", [&] { t->IsChildOf(nullptr); }, "System.ArgumentNullException"},
        {"IsChildOf(dead)", [&] { t->IsChildOf(parentless); }, "System.ArgumentNullException"},
        {"position of dead", [&] { parentless->get_position(); }, "System.NullReferenceException"},
        {"childCount of dead", [&] { parentless->get_childCount(); }, "System.NullReferenceException"},
        {"SetParent of dead", [&] { parentless->SetParent(t); }, "System.NullReferenceException"},
        {"walk without transform", [&] { vexrt::IEnumerator::MoveNext(orphanWalk); }, "System.NullReferenceException"},
    };
    for (const Case& c : cases)
    {
        vexrt::Exception* e = RaisedBy(c.call);
        EXPECT_EQ(ClassNameOf(e), c.exception) << c.what;
        if (e && ClassNameOf(e) == "System.ArgumentNullException")
        {
            EXPECT_EQ(managedtests::Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()), "parent") << c.what;
        }
    }
}

} // namespace
