#include <gtest/gtest.h>
#include "Managed/Engine/AttributeHelperEngine.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace componenttests
{
#define VX_MEMBERS_RequiresComponentAndBehaviour(F, S, M, X) \
    M(".ctor", &RequiresComponentAndBehaviour::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class RequiresComponentAndBehaviour : public RequiresComponentsAttribute
{
    VX_CLASS(RequiresComponentAndBehaviour, RequiresComponentsAttribute, "Tests", "RequiresComponentAndBehaviour", "ManagedEngineTests.dll", TypeAttr::Public)
    void Ctor()
    {
        type0 = vexrt::TypeObjectOf(vexrt::ClassOf<Component>());
        type2 = vexrt::TypeObjectOf(vexrt::ClassOf<Behaviour>());
    }
};

#define VX_MEMBERS_RequiresObject(F, S, M, X) M(".ctor", &RequiresObject::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class RequiresObject : public RequiresComponentsAttribute
{
    VX_CLASS(RequiresObject, RequiresComponentsAttribute, "Tests", "RequiresObject", "ManagedEngineTests.dll", TypeAttr::Public)
    void Ctor() { type1 = vexrt::TypeObjectOf(vexrt::ClassOf<VexalEngine::Object>()); }
};

#define VX_MEMBERS_Direct(F, S, M, X) X(vexrt::WithAttribute<RequiresComponentAndBehaviour>)
class Direct : public MonoBehaviour
{
    VX_CLASS(Direct, MonoBehaviour, "Tests", "Direct", "ManagedEngineTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Derived(F, S, M, X) X(vexrt::WithAttribute<RequiresObject>) X(vexrt::WithAttribute<DisallowMultipleInclusionAttribute>)
class Derived : public Direct
{
    VX_CLASS(Derived, Direct, "Tests", "Derived", "ManagedEngineTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Plain(F, S, M, X)
class Plain : public MonoBehaviour
{
    VX_CLASS(Plain, MonoBehaviour, "Tests", "Plain", "ManagedEngineTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_SingleBase(F, S, M, X) X(vexrt::WithAttribute<DisallowMultipleInclusionAttribute>)
class SingleBase : public MonoBehaviour
{
    VX_CLASS(SingleBase, MonoBehaviour, "Tests", "SingleBase", "ManagedEngineTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_SingleChild(F, S, M, X) X(vexrt::WithAttribute<DisallowMultipleInclusionAttribute>)
class SingleChild : public SingleBase
{
    VX_CLASS(SingleChild, SingleBase, "Tests", "SingleChild", "ManagedEngineTests.dll", TypeAttr::Public)
};
} // namespace componenttests

namespace
{
using namespace componenttests;

template <class T>
vexrt::Object* TypeOf() { return vexrt::TypeObjectOf(vexrt::ClassOf<T>()); }

std::vector<vexrt::Class*> Classes(TypeArray* types)
{
    std::vector<vexrt::Class*> classes;
    if (types)
        for (vexrt::Object* t : *types)
            classes.push_back(vexrt::ClassFromTypeObject(t));
    return classes;
}

TEST(AttributeHelperEngineTest, OneRequirementRightUnderTheScriptBaseKeepsItsNulls)
{
    EXPECT_EQ(Classes(AttributeHelperEngine::GetRequiredComponents(TypeOf<Direct>())),
              (std::vector<vexrt::Class*>{vexrt::ClassOf<Component>(), nullptr, vexrt::ClassOf<Behaviour>()}));
}

TEST(AttributeHelperEngineTest, RequirementsAlongTheChainAreJoinedOwnFirstWithoutNulls)
{
    EXPECT_EQ(Classes(AttributeHelperEngine::GetRequiredComponents(TypeOf<Derived>())),
              (std::vector<vexrt::Class*>{vexrt::ClassOf<VexalEngine::Object>(), vexrt::ClassOf<Component>(), vexrt::ClassOf<Behaviour>()}));
    EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(TypeOf<Plain>()), nullptr);
}

TEST(AttributeHelperEngineTest, TheSingleInstanceMarkNearestTheScriptBaseWins)
{
    EXPECT_EQ(vexrt::ClassFromTypeObject(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<SingleChild>())),
              vexrt::ClassOf<SingleBase>());
    EXPECT_EQ(vexrt::ClassFromTypeObject(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<Derived>())), vexrt::ClassOf<Derived>());
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<Plain>()), nullptr);
}

TEST(AttributeHelperEngineTest, TheComponentRulesReachTheHelperThroughTheirSlot)
{
    IScriptComponentAttributes& rules = GetManagedScriptComponentAttributes();
    auto H = [](vexrt::Class* k) { return reinterpret_cast<ScriptingClassPtr>(k); };
    EXPECT_EQ(rules.GetParentTypeDisallowingMultipleInclusion(H(vexrt::ClassOf<SingleChild>())), H(vexrt::ClassOf<SingleBase>()));
    EXPECT_EQ(rules.GetParentTypeDisallowingMultipleInclusion(H(vexrt::ClassOf<Plain>())), nullptr);
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    rules.GetRequiredComponents(H(vexrt::ClassOf<Direct>()), required);
    ASSERT_EQ(required.size(), 2u); // the engine gets no null entries
    EXPECT_EQ(required[0], H(vexrt::ClassOf<Component>()));
    EXPECT_EQ(required[1], H(vexrt::ClassOf<Behaviour>()));
    rules.GetRequiredComponents(H(vexrt::ClassOf<Plain>()), required);
    EXPECT_EQ(required.size(), 0u);
}

class ComponentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallFakeNatives(); }
    void SetUp() override
    {
        Journal().clear();
        Answers().gameObjectMissing = false;
    }
    void TearDown() override { Answers().gameObjectMissing = false; }
};

TEST_F(ComponentTest, QueriesGoToTheGameObject)
{
    auto* c = vexrt::New<Behaviour>();
    vexrt::Object* type = TypeOf<Component>();
    EXPECT_EQ(c->GetComponent(type), type);
    c->GetComponentInChildren(type, true);
    c->GetComponentInParent(type);
    EXPECT_EQ(Utf8(c->get_tag()), "Player");
    EXPECT_TRUE(c->CompareTag(vexrt::NewStringUTF8("Enemy")));
    c->GetComponents(type, nullptr);
    EXPECT_EQ(TakeJournal(), "get_gameObject(obj); GetComponent(obj,obj); get_gameObject(obj); GetComponentInChildren(obj,obj,1); get_gameObject(obj); "
                             "GetComponentInParent(obj,obj); get_gameObject(obj); get_tag(obj); get_gameObject(obj); CompareTag(obj,Enemy); "
                             "GetComponentsForListInternal(obj,obj,null)");
    c->set_enabled(true);
    c->get_enabled();
    EXPECT_EQ(TakeJournal(), "set_enabled(obj,1); get_enabled(obj)");
}

TEST_F(ComponentTest, WithoutAGameObjectEveryForwardRaisesNullReference)
{
    Answers().gameObjectMissing = true;
    auto* c = vexrt::New<Component>();
    vexrt::Object* type = TypeOf<Component>();
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { c->GetComponent(type); })), "System.NullReferenceException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { c->GetComponentInChildren(type, false); })), "System.NullReferenceException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { c->GetComponentInParent(type); })), "System.NullReferenceException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { c->get_tag(); })), "System.NullReferenceException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { c->CompareTag(nullptr); })), "System.NullReferenceException");
    EXPECT_EQ(TakeJournal().find("GetComponent("), std::string::npos);
}
} // namespace
