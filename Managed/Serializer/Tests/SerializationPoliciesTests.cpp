#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"

using namespace sertest;
using namespace Parvex::Serialization;
using VexalEngine::SerializeField;

namespace sertest
{
// One member of each kind the policies tell apart.
#define VX_MEMBERS_PolicySubject(F, S, M, X) \
    F(int32_t, open, FieldAttr::Public) \
    F(int32_t, hidden, FieldAttr::Private) \
    F(int32_t, engineMarked, FieldAttr::Private, SerializeField) \
    F(int32_t, included, FieldAttr::Private, IncludeMarker) \
    F(int32_t, openExcluded, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(int32_t, bothMarks, FieldAttr::Public | FieldAttr::NotSerialized, IncludeMarker) \
    F(int32_t, _Auto_BackingField, FieldAttr::Private) \
    F(int32_t, _MarkedAuto_BackingField, FieldAttr::Private) \
    F(int32_t, _Virtual_BackingField, FieldAttr::Private) \
    F(int32_t, _ReadOnly_BackingField, FieldAttr::Private) \
    M("get_Auto", &PolicySubject::get_Auto, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_Auto", &PolicySubject::set_Auto, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_MarkedAuto", &PolicySubject::get_MarkedAuto, MethodAttr::Public | MethodAttr::SpecialName) \
    X(vexrt::MethodAttribute<IncludeMarker>) \
    M("set_MarkedAuto", &PolicySubject::set_MarkedAuto, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Virtual", &PolicySubject::get_Virtual, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::Virtual) \
    M("set_Virtual", &PolicySubject::set_Virtual, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::Virtual) \
    M("get_ReadOnly", &PolicySubject::get_ReadOnly, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Written", &PolicySubject::get_Written, MethodAttr::Public | MethodAttr::SpecialName) \
    X(vexrt::MethodAttribute<IncludeMarker>) \
    M("set_Written", &PolicySubject::set_Written, MethodAttr::Public | MethodAttr::SpecialName)
class PolicySubject : public vexrt::Object
{
    VX_CLASS(PolicySubject, vexrt::Object, "Tests.Policies", "PolicySubject", "Tests.dll", TypeAttr::Public)
    int32_t get_Auto() { return _Auto_BackingField; }
    void set_Auto(int32_t v) { _Auto_BackingField = v; }
    int32_t get_MarkedAuto() { return _MarkedAuto_BackingField; }
    void set_MarkedAuto(int32_t v) { _MarkedAuto_BackingField = v; }
    int32_t get_Virtual() { return _Virtual_BackingField; }
    void set_Virtual(int32_t v) { _Virtual_BackingField = v; }
    int32_t get_ReadOnly() { return _ReadOnly_BackingField; }
    // Hand-written: no backing field of its own.
    int32_t get_Written() { return open * 2; }
    void set_Written(int32_t v) { open = v / 2; }
};

#define VX_MEMBERS_GeneratedState(F, S, M, X) \
    F(int32_t, step, FieldAttr::Private) \
    X(vexrt::NestedIn<PolicySubject>) \
    X(vexrt::WithAttribute<GeneratedTypeMarker>)
class GeneratedState : public vexrt::Object
{
    VX_CLASS(GeneratedState, vexrt::Object, "", "GeneratedState", "Tests.dll", TypeAttr::NestedPrivate)
};
// The same shape without the marker.
#define VX_MEMBERS_PlainNested(F, S, M, X) \
    F(int32_t, step, FieldAttr::Private) \
    X(vexrt::NestedIn<PolicySubject>)
class PlainNested : public vexrt::Object
{
    VX_CLASS(PlainNested, vexrt::Object, "", "PlainNested", "Tests.dll", TypeAttr::NestedPrivate)
};
} // namespace sertest

namespace
{
vexrt::MemberInfo* FieldOf(Class* type, const char* name)
{
    return Type::GetField(type, S(name), BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic);
}
RuntimePropertyInfo* PropertyOf(const char* name)
{
    return Type::GetProperty(ClassOf<PolicySubject>(), S(name), BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic);
}
bool Serializes(CustomSerializationPolicy* policy, vexrt::MemberInfo* member) { return policy->ShouldSerializeMember(member); }
} // namespace

TEST(SerializationPolicies, EachPolicyPicksItsMembers)
{
    Initialize();
    struct Case
    {
        const char* member;
        bool property;
        bool allFields, engineRules, markedOnly;
    };
    const Case cases[] = {
        {"open", false, true, true, false},
        {"hidden", false, true, false, false},
        {"engineMarked", false, true, true, true},
        {"included", false, true, true, true},
        {"openExcluded", false, false, false, false},
        {"bothMarks", false, true, true, false},
        {"Auto", true, false, false, false},
        {"MarkedAuto", true, false, true, true},
        {"Virtual", true, false, false, false},
        {"ReadOnly", true, false, false, false},
        {"Written", true, false, false, false},
    };
    for (const Case& c : cases)
    {
        vexrt::MemberInfo* member = c.property ? static_cast<vexrt::MemberInfo*>(PropertyOf(c.member)) : FieldOf(ClassOf<PolicySubject>(), c.member);
        ASSERT_NE(member, nullptr) << c.member;
        EXPECT_EQ(Serializes(SerializationPolicies::AllFields(), member), c.allFields) << c.member;
        EXPECT_EQ(Serializes(SerializationPolicies::EngineRules(), member), c.engineRules) << c.member;
        EXPECT_EQ(Serializes(SerializationPolicies::MarkedOnly(), member), c.markedOnly) << c.member;
    }
    // Every field of a generated nested type is state, private ones included.
    for (auto* policy : {SerializationPolicies::EngineRules(), SerializationPolicies::MarkedOnly()})
    {
        EXPECT_TRUE(Serializes(policy, FieldOf(ClassOf<GeneratedState>(), "step")));
        EXPECT_FALSE(Serializes(policy, FieldOf(ClassOf<PlainNested>(), "step")));
    }
    // The engine's rules take every field a delegate declares, private ones included; marked-only does not.
    vexrt::MemberInfo* target = FieldOf(ClassOf<vexrt::Delegate>(), "m_Target");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(Serializes(SerializationPolicies::EngineRules(), target));
    EXPECT_FALSE(Serializes(SerializationPolicies::MarkedOnly(), target));
}

TEST(SerializationPolicies, AutoPropertiesAndIdentity)
{
    Initialize();
    EXPECT_TRUE(SerializationPolicies::IsAutoProperty(PropertyOf("Auto"), false));
    EXPECT_FALSE(SerializationPolicies::IsAutoProperty(PropertyOf("ReadOnly"), false));
    EXPECT_FALSE(SerializationPolicies::IsAutoProperty(PropertyOf("Virtual"), false));
    EXPECT_TRUE(SerializationPolicies::IsAutoProperty(PropertyOf("Virtual"), true));
    EXPECT_FALSE(SerializationPolicies::IsAutoProperty(PropertyOf("Written"), true));

    // Made once each, three distinct ids, all admitting types without the serializable marker.
    EXPECT_EQ(SerializationPolicies::EngineRules(), SerializationPolicies::EngineRules());
    std::set<std::string> ids;
    for (auto* policy : {SerializationPolicies::AllFields(), SerializationPolicies::EngineRules(), SerializationPolicies::MarkedOnly()})
    {
        ids.insert(U(policy->get_Id()));
        EXPECT_TRUE(policy->get_AllowNonSerializableTypes());
        EXPECT_EQ(ISerializationPolicy::get_Id(policy), policy->get_Id());
    }
    EXPECT_EQ(ids.size(), 3u);
    // A configuration starts with the engine's rules.
    EXPECT_EQ(SerializationConfig::Create()->get_SerializationPolicy(), SerializationPolicies::EngineRules());

    auto* test = MemberTest::Create(nullptr, [](vexrt::Object*, vexrt::MemberInfo*) { return true; });
    // The id is named first, also when the test is missing too.
    auto paramNameOf = [](auto fn) -> std::string {
        try
        {
            fn();
        }
        catch (const ManagedException& e)
        {
            return U(static_cast<ArgumentException*>(e.Get())->get_ParamName());
        }
        return "";
    };
    EXPECT_EQ(paramNameOf([] { CustomSerializationPolicy::Create(nullptr, false, nullptr); }), "id");
    EXPECT_EQ(paramNameOf([] { CustomSerializationPolicy::Create(S("p"), false, nullptr); }), "memberTest");
    CustomSerializationPolicy* custom = CustomSerializationPolicy::Create(S("p"), false, test);
    EXPECT_FALSE(custom->get_AllowNonSerializableTypes());
    EXPECT_TRUE(custom->ShouldSerializeMember(PropertyOf("Written")));
}
