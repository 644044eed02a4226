#include <gtest/gtest.h>
#include <functional>
#include "Managed/Engine/Component.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/VexalException.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/Tests/ObjectTestSupport.h"

using namespace managedtests;
using namespace objecttests;
namespace
{
using VexalEngine::Object;

#define VX_MEMBERS_TestAsset(F, S, M, X)
class TestAsset : public VexalEngine::ScriptableObject
{
    VX_CLASS(TestAsset, VexalEngine::ScriptableObject, "Tests", "TestAsset", "ManagedEngineTests.dll", vexrt::TypeAttr::Public)
};

class ManagedObjectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallObjectFakes(); }
    void SetUp() override
    {
        // The engine answers the instance ID's offset once per run; tests start after that answer.
        Object* probe = NewBound<Object>(1, "probe");
        probe->GetInstanceID();
        Unbind(probe);
        Journal().clear();
        ObjectAnswers() = ObjectFakeAnswers{};
    }
    void TearDown() override
    {
        ObjectAnswers() = ObjectFakeAnswers{};
        UnbindAll();
    }

    Object* Dead()
    {
        Object* object = NewBound<Object>(91, "gone");
        Unbind(object);
        return object;
    }
    VexalEngine::Transform* DeadTransform()
    {
        auto* transform = NewBound<VexalEngine::Transform>(93, "gone");
        Unbind(transform);
        return transform;
    }
};

TEST_F(ManagedObjectTest, ADestroyedObjectEqualsNullButNoOtherReference)
{
    Object* alive = NewBound<Object>(2, "alive");
    Object* dead = Dead();
    Object* otherDead = Dead();
    struct Case
    {
        const char* label;
        Object* lhs;
        Object* rhs;
        bool equal;
    };
    const Case cases[] = {
        {"null and null", nullptr, nullptr, true},
        {"dead and null", dead, nullptr, true},
        {"null and dead", nullptr, dead, true},
        {"alive and null", alive, nullptr, false},
        {"null and alive", nullptr, alive, false},
        {"two dead objects", dead, otherDead, false},
        {"dead and itself", dead, dead, true},
        {"alive and dead", alive, dead, false},
        {"alive and itself", alive, alive, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Object::op_Equality(c.lhs, c.rhs), c.equal) << c.label;
        EXPECT_EQ(Object::op_Inequality(c.lhs, c.rhs), !c.equal) << c.label;
        if (c.lhs)
        {
            EXPECT_EQ(c.lhs->Equals(c.rhs), c.equal) << c.label;
        }
    }
    EXPECT_FALSE(Object::op_Implicit(dead));
    EXPECT_FALSE(Object::op_Implicit(nullptr));
    EXPECT_TRUE(Object::op_Implicit(alive));
    EXPECT_NE(dead, nullptr); // the reference itself stays
    // Only engine objects take part; anything else is never equal.
    EXPECT_FALSE(dead->Equals(vexrt::NewStringUTF8("gone")));
    EXPECT_FALSE(dead->Equals(vexrt::Box(int32_t(0))));
}

TEST_F(ManagedObjectTest, TheHashIsTheManagedIdentityNotTheNativeOne)
{
    Object* a = NewBound<Object>(4, "a");
    Object* b = vexrt::New<Object>();
    b->m_CachedPtr = a->m_CachedPtr; // two handles of one native object
    EXPECT_EQ(a->GetHashCode(), a->GetHashCode());
    EXPECT_NE(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(a->Equals(b));
}

TEST_F(ManagedObjectTest, TheInstanceIDIsReadFromNativeMemoryAfterOneOffsetQuery)
{
    Object::s_OffsetOfInstanceID = -1;
    Object* first = NewBound<Object>(-1234, "first");
    Object* second = NewBound<VexalEngine::Component>(5678, "second");
    EXPECT_EQ(Dead()->GetInstanceID(), 0);
    EXPECT_EQ(TakeJournal(), ""); // a dead object asks nothing
    EXPECT_EQ(first->GetInstanceID(), -1234);
    EXPECT_EQ(second->GetInstanceID(), 5678);
    EXPECT_EQ(first->GetInstanceID(), -1234);
    EXPECT_EQ(TakeJournal(), "GetOffsetOfInstanceID");
    EXPECT_EQ(Object::s_OffsetOfInstanceID, 8);
}

TEST_F(ManagedObjectTest, NamesHideFlagsAndTextComeFromTheNativeObject)
{
    Object* object = NewBound<VexalEngine::Component>(6, "Lamp");
    EXPECT_EQ(Utf8(object->get_name()), "Lamp");
    object->set_name(vexrt::NewStringUTF8("Torch"));
    EXPECT_EQ(Utf8(object->get_name()), "Torch");
    object->set_hideFlags(VexalEngine::HideFlags::HideAndDontSave);
    EXPECT_EQ(object->get_hideFlags(), VexalEngine::HideFlags::HideAndDontSave);
    EXPECT_EQ(Utf8(object->ToString()), "Torch (VexalEngine.Component)");
    EXPECT_EQ(Utf8(Dead()->ToString()), "null");
    EXPECT_EQ(TakeJournal(), "SetName(#6,Torch)");
    // The wrappers check nothing themselves: the engine refuses a destroyed receiver.
    Object* dead = Dead();
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { dead->get_name(); })), "System.NullReferenceException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { dead->set_hideFlags(VexalEngine::HideFlags::None); })), "System.NullReferenceException");
}

TEST_F(ManagedObjectTest, CloningWithoutPlacementRefusesOnlyANullSource)
{
    Object* source = NewBound<VexalEngine::Component>(10, "Crate");
    auto* parent = NewBound<VexalEngine::Transform>(12, "Shelf");
    Object* clone = Object::Instantiate(source);
    EXPECT_EQ(Utf8(clone->get_name()), "Crate(Clone)");
    EXPECT_EQ(clone->GetClass(), source->GetClass());
    Object::Instantiate(source, parent, true);
    Object::Instantiate(source, DeadTransform(), false); // a dead parent means no parent
    EXPECT_EQ(TakeJournal(), "Internal_CloneSingle(#10); Internal_CloneSingleWithParent(#10,#12,1); Internal_CloneSingle(#10)");

    for (auto* form : {+[](VexalEngine::Transform*) { Object::Instantiate(nullptr); }, +[](VexalEngine::Transform* p) { Object::Instantiate(nullptr, p, true); }})
    {
        vexrt::Exception* raised = RaisedBy([&] { form(parent); });
        EXPECT_EQ(ClassNameOf(raised), "System.ArgumentException");
        EXPECT_EQ(MessageOf(raised), "The object to clone is null.");
    }
    EXPECT_EQ(TakeJournal(), "");
    // A destroyed source passes the reference test and is refused by the engine.
    Object* dead = Dead();
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { Object::Instantiate(dead); })), "System.NullReferenceException");
    // Scriptable objects clone like anything else here.
    auto* asset = NewBound<TestAsset>(14, "Settings");
    EXPECT_EQ(Object::Instantiate(asset)->GetClass(), vexrt::ClassOf<TestAsset>());
    EXPECT_EQ(Object::Instantiate(asset, parent, false)->GetClass(), vexrt::ClassOf<TestAsset>());
}

TEST_F(ManagedObjectTest, PlacedClonesCarryCopiesOfPositionAndRotation)
{
    Object* source = NewBound<VexalEngine::Component>(24, "Crate");
    auto* parent = NewBound<VexalEngine::Transform>(26, "Shelf");
    const VexalEngine::Vector3 position{1.5f, -2.0f, 3.25f};
    const VexalEngine::Quaternion rotation{0.0f, 0.5f, 0.0f, 0.75f};
    EXPECT_EQ(Utf8(Object::Instantiate(source, position, rotation)->get_name()), "Crate(Clone)");
    Object::Instantiate(source, position, rotation, parent);
    Object::Instantiate(source, position, rotation, DeadTransform()); // a dead parent means no parent
    EXPECT_EQ(TakeJournal(), "Internal_InstantiateSingle(#24,1.5 -2 3.25,0 0.5 0 0.75); Internal_InstantiateSingleWithParent(#24,#26,1.5 -2 3.25,0 0.5 0 0.75); "
                             "Internal_InstantiateSingle(#24,1.5 -2 3.25,0 0.5 0 0.75)");

    // Only the form without a parent refuses scriptable objects; a dead parent leads to it.
    auto* asset = NewBound<TestAsset>(28, "Settings");
    for (VexalEngine::Transform* p : {static_cast<VexalEngine::Transform*>(nullptr), DeadTransform()})
    {
        vexrt::Exception* raised = RaisedBy([&] { Object::Instantiate(asset, position, rotation, p); });
        EXPECT_EQ(ClassNameOf(raised), "System.ArgumentException");
        EXPECT_EQ(MessageOf(raised), "A scriptable object has no position or rotation to place it with.");
    }
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { Object::Instantiate(asset, position, rotation); })), "System.ArgumentException");
    EXPECT_EQ(Object::Instantiate(asset, position, rotation, parent)->GetClass(), vexrt::ClassOf<TestAsset>());
    TakeJournal();
    for (VexalEngine::Transform* p : {static_cast<VexalEngine::Transform*>(nullptr), parent})
        EXPECT_EQ(MessageOf(RaisedBy([&] { Object::Instantiate(nullptr, position, rotation, p); })), "The object to clone is null.");
    EXPECT_EQ(TakeJournal(), "");

    ObjectAnswers().clone = ObjectFakeAnswers::Clone::None;
    EXPECT_EQ(MessageOf(RaisedBy([&] { Object::Instantiate(source, position, rotation); })), "Cloning the object failed: the engine returned no clone.");
    EXPECT_EQ(MessageOf(RaisedBy([&] { Object::Instantiate(source, position, rotation, parent); })),
              "Cloning the object failed: the engine returned no clone.");
}

TEST_F(ManagedObjectTest, EveryCloneFormIsInTheClassMetadata)
{
    std::vector<std::vector<vexrt::Class*>> forms;
    const vexrt::Class* klass = vexrt::ClassOf<Object>();
    for (uint32_t i = 0; i < klass->methodCount; ++i)
        if (std::string(klass->methods[i].name) == "Instantiate")
        {
            std::vector<vexrt::Class*> parameters;
            for (uint16_t p = 0; p < klass->methods[i].paramCount; ++p)
                parameters.push_back(klass->methods[i].params[p].klass);
            forms.push_back(parameters);
        }
    vexrt::Class* o = vexrt::ClassOf<Object>();
    vexrt::Class* v = vexrt::ClassOf<VexalEngine::Vector3>();
    vexrt::Class* q = vexrt::ClassOf<VexalEngine::Quaternion>();
    vexrt::Class* t = vexrt::ClassOf<VexalEngine::Transform>();
    EXPECT_EQ(forms, (std::vector<std::vector<vexrt::Class*>>{{o}, {o, v, q}, {o, v, q, t}, {o, t, vexrt::ClassOf<bool>()}}));
}

TEST_F(ManagedObjectTest, AMissingOrAlreadyDestroyedCloneIsAnEngineFailure)
{
    Object* source = NewBound<VexalEngine::Component>(16, "Crate");
    auto* parent = NewBound<VexalEngine::Transform>(18, "Shelf");
    for (auto answer : {ObjectFakeAnswers::Clone::None, ObjectFakeAnswers::Clone::Destroyed})
    {
        ObjectAnswers().clone = answer;
        for (const std::function<void()>& form : {std::function<void()>([&] { Object::Instantiate(source); }),
                                                  std::function<void()>([&] { Object::Instantiate(source, parent, true); })})
        {
            vexrt::Exception* raised = RaisedBy(form);
            ASSERT_NE(raised, nullptr);
            EXPECT_EQ(MessageOf(raised), "Cloning the object failed: the engine returned no clone.");
            EXPECT_EQ(raised->GetClass(), vexrt::ClassOf<VexalEngine::VexalException>());
        }
    }
}

TEST_F(ManagedObjectTest, DestructionHandsTheObjectToTheEngine)
{
    Object* object = NewBound<VexalEngine::Component>(20, "Crate");
    Object* other = NewBound<VexalEngine::Component>(22, "Barrel");
    EXPECT_EQ(RaisedBy([] { Object::Destroy(nullptr); }), nullptr);
    Object::Destroy(object);
    Object::DestroyImmediate(other);
    EXPECT_EQ(TakeJournal(), "Destroy(null,0); Destroy(#20,0); DestroyImmediate(#22,0)");
    EXPECT_TRUE(Object::op_Equality(object, nullptr));
    EXPECT_EQ(object->GetInstanceID(), 0);
}

TEST_F(ManagedObjectTest, LookupsAnswerTheEnginesLiveObjects)
{
    auto* asset = NewBound<TestAsset>(30, "Level data");
    Object* other = NewBound<VexalEngine::Component>(32, "Crate");
    Object::DontDestroyOnLoad(other);
    EXPECT_EQ(TakeJournal(), "DontDestroyOnLoad(#32)");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { Object::DontDestroyOnLoad(Dead()); })), "System.NullReferenceException");

    VexalEngine::ObjectArrayOf* found = Object::FindObjectsOfType(vexrt::TypeObjectOf(vexrt::ClassOf<TestAsset>()));
    ASSERT_NE(found, nullptr);
    ASSERT_GE(found->Length(), 1u);
    for (Object* o : *found)
        EXPECT_EQ(o->GetClass(), vexrt::ClassOf<TestAsset>());
    EXPECT_EQ(Object::FindObjectFromInstanceID(30), asset);
    EXPECT_EQ(Object::FindObjectFromInstanceID(12345), nullptr);
}

TEST_F(ManagedObjectTest, ScriptableObjectsAreCreatedByTypeOrBoundWhenConstructed)
{
    TestAsset* created = VexalEngine::ScriptableObject::CreateInstance<TestAsset>();
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created->GetInstanceID(), 0);
    EXPECT_EQ(TakeJournal(), ""); // bound by the engine first: the constructor has nothing to do

    auto* constructed = vexrt::New<TestAsset>();
    constructed->Ctor();
    EXPECT_TRUE(Object::op_Implicit(constructed));
    EXPECT_EQ(TakeJournal(), "warning: must be instantiated using CreateInstance");

    // What the engine hands back: nothing stays nothing, another class is a cast failure.
    ObjectAnswers().createNothing = true;
    EXPECT_EQ(VexalEngine::ScriptableObject::CreateInstance<TestAsset>(), nullptr);
    ObjectAnswers().createNothing = false;
    ObjectAnswers().createdClass = vexrt::ClassOf<VexalEngine::ScriptableObject>();
    EXPECT_EQ(ClassNameOf(RaisedBy([] { VexalEngine::ScriptableObject::CreateInstance<TestAsset>(); })), "System.InvalidCastException");
}
} // namespace
