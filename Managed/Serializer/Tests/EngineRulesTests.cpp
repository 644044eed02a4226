#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Host/ManagedRuntime/CoreLib/Threading.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Serializer/Core/EngineSerializationUtility.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace rulestest
{
#define VX_VALUES_Wide(V) V(Far, 1)
VX_ENUM(Wide, int64_t, "Tests.Rules", "Wide", "Tests.dll")
#define VX_VALUES_Tiny(V) V(Second, 2) V(First, 1)
VX_ENUM(Tiny, int8_t, "Tests.Rules", "Tiny", "Tests.dll")
using IntMap = Dictionary<int32_t, int32_t>;
using Jagged = ArrayOf<ArrayOf<int32_t>*>;
using ListOfLists = List<List<int32_t>*>;
using Ints = List<int32_t>;

#define VX_MEMBERS_RulesSubject(F, S, M, X) \
    F(int32_t, count, FieldAttr::Public) \
    F(IntMap*, scores, FieldAttr::Public) \
    F(Wide, wide, FieldAttr::Public) \
    F(Tiny, tiny, FieldAttr::Public) \
    F(Crate<int32_t>*, crate, FieldAttr::Public) \
    F(RulesSubject*, self, FieldAttr::Public) \
    F(Jagged*, jagged, FieldAttr::Public) \
    F(ListOfLists*, lists, FieldAttr::Public) \
    F(Ints*, ints, FieldAttr::Public) \
    F(int32_t, hidden, FieldAttr::Private) \
    F(int32_t, marked, FieldAttr::Private, VexalEngine::SerializeField) \
    F(int32_t, excluded, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(int32_t, included, FieldAttr::Public, IncludeMarker) \
    F(String*, text, FieldAttr::Public) \
    S(int32_t, s_Total, FieldAttr::Public) \
    M("get_Count", &RulesSubject::get_Count, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_Count", &RulesSubject::set_Count, MethodAttr::Public | MethodAttr::SpecialName)
class RulesSubject : public vexrt::Object
{
    VX_CLASS(RulesSubject, vexrt::Object, "Tests.Rules", "RulesSubject", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    int32_t get_Count() { return count; }
    void set_Count(int32_t v) { count = v; }
};

// Two classes that hold each other, with no public parameterless constructor.
class Ping;
#define VX_MEMBERS_Pong(F, S, M, X) \
    F(Ping*, ping, FieldAttr::Public) \
    F(int32_t, depthMark, FieldAttr::Public) \
    M(".ctor", &Pong::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class Pong : public vexrt::Object
{
    VX_CLASS(Pong, vexrt::Object, "Tests.Rules", "Pong", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor(int32_t mark) { depthMark = mark; }
};
#define VX_MEMBERS_Ping(F, S, M, X) \
    F(Pong*, pong, FieldAttr::Public) \
    F(Ping*, again, FieldAttr::Public) \
    F(String*, name, FieldAttr::Public) \
    F(Tiny, tiny, FieldAttr::Public) \
    F(Ints*, ints, FieldAttr::Public) \
    M(".ctor", &Ping::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class Ping : public vexrt::Object
{
    VX_CLASS(Ping, vexrt::Object, "Tests.Rules", "Ping", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor(int32_t) {}
};
// A class of the game's modules whose public parameterless constructor fails.
#define VX_MEMBERS_Refusing(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    M(".ctor", &Refusing::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class Refusing : public vexrt::Object
{
    VX_CLASS(Refusing, vexrt::Object, "Tests.Rules", "Refusing", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { vexrt::Raise<vexrt::InvalidOperationException>("Refusing cannot be made."); }
};
} // namespace rulestest

using namespace rulestest;

namespace
{
MemberInfo* FieldNamed(Class* type, const char* name)
{
    return Type::GetField(type, S(name), BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic);
}
void Prepare()
{
    Initialize();
    InstallEngineNatives();
    EngineVersion::EnsureLoaded();
}
} // namespace

// The engine's rules at this engine version, and this serializer's decision with and without
// the engine's fields.
TEST(EngineSerializationRules, DecisionTable)
{
    Prepare();
    ASSERT_TRUE(EngineVersion::IsAtLeast(2018, 2));
    ASSERT_FALSE(EngineVersion::IsAtLeast(2020, 1));
    struct Case
    {
        const char* field;
        bool engineStores;
        bool oursWithout;    // this serializer under the all-fields policy, engine fields not asked for
        bool allowed = true; // what the policy says, which decides with engine fields asked for
    };
    const Case cases[] = {
        {"count", true, false},
        {"scores", false, true},           // a type of the core library
        {"wide", false, true},             // a 64-bit enumeration
        {"tiny", true, false},             // an 8-bit enumeration, from 5.6 on
        {"crate", false, true},            // a generic class, before 2020.1
        {"self", false, true},             // a field of its own declaring type
        {"jagged", false, true},           // an array of arrays
        {"lists", false, true},            // a list of lists
        {"ints", true, false},             // a list of primitives
        {"hidden", false, true},           // not public, unmarked
        {"marked", true, false},           // not public, marked for the engine
        {"excluded", false, false, false}, // never stored, and refused by the policy
        {"included", true, true},          // always ours
        {"text", true, false},
    };
    vexrt::Object* all = SerializationPolicies::AllFields();
    for (const Case& c : cases)
    {
        MemberInfo* field = FieldNamed(ClassOf<RulesSubject>(), c.field);
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(EngineSerializationUtility::EngineWillSerializeMember(field), c.engineStores) << c.field;
        EXPECT_EQ(EngineSerializationUtility::WillSerializeMember(field, false, all), c.oursWithout) << c.field;
        EXPECT_EQ(EngineSerializationUtility::WillSerializeMember(field, true, all), c.allowed) << c.field;
        // Asked again, the stored half answers the same.
        EXPECT_EQ(EngineSerializationUtility::WillSerializeMember(field, false, all), c.oursWithout) << c.field;
    }
    // Under the engine rules a private unmarked field is left to the policy, which refuses it.
    EXPECT_FALSE(EngineSerializationUtility::WillSerializeMember(FieldNamed(ClassOf<RulesSubject>(), "hidden"), false, nullptr));
    // A policy of the caller's own keeps decisions of its own: what the engine rules refused
    // does not answer for it, nor its answer for another such policy.
    vexrt::Object* everything =
        CustomSerializationPolicy::Create(S("Tests.Everything"), true, MemberTest::Create(nullptr, [](vexrt::Object*, MemberInfo*) { return true; }));
    vexrt::Object* nothing =
        CustomSerializationPolicy::Create(S("Tests.Nothing"), true, MemberTest::Create(nullptr, [](vexrt::Object*, MemberInfo*) { return false; }));
    MemberInfo* hidden = FieldNamed(ClassOf<RulesSubject>(), "hidden");
    for (int asked = 0; asked < 2; ++asked)
    {
        EXPECT_TRUE(EngineSerializationUtility::WillSerializeMember(hidden, false, everything)) << asked;
        EXPECT_FALSE(EngineSerializationUtility::WillSerializeMember(hidden, false, nothing)) << asked;
    }
    // A property is never the engine's.
    auto* property = Type::GetProperty(ClassOf<RulesSubject>(), S("Count"), BindingFlags::Instance | BindingFlags::Public);
    ASSERT_NE(property, nullptr);
    EXPECT_FALSE(EngineSerializationUtility::EngineWillSerializeMember(property));
    // Nor is a static field, of a type it would store.
    auto* total = Type::GetField(ClassOf<RulesSubject>(), S("s_Total"), BindingFlags::Static | BindingFlags::Public);
    ASSERT_NE(total, nullptr);
    EXPECT_FALSE(EngineSerializationUtility::EngineWillSerializeMember(total));
    EXPECT_EQ(RaisedBy([] { EngineSerializationUtility::EngineWillSerializeMember(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([] { EngineSerializationUtility::EngineWillSerializeType(nullptr); }), "ArgumentNullException");
}

TEST(EngineSerializationRules, TypesOfTheEngineAndThePlatform)
{
    Prepare();
    struct Case
    {
        Class* type;
        bool stored;
    };
    const Case cases[] = {
        {ClassOf<VexalEngine::Vector3>(), true},    // every type of the engine's modules
        {ClassOf<VexalEngine::Coroutine>(), false}, // the one type never stored
        {ClassOf<VexalEngine::GameObject>(), true}, // engine objects by reference
        {ClassOf<vexrt::Object>(), false},
        {ClassOf<String>(), true},
        {ClassOf<ArrayOf<int32_t>>(), true},
        {ClassOf<MultiArrayOf<int32_t, 2>>(), false},
        {ClassOf<SendOrPostCallback>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineSerializationUtility::EngineWillSerializeType(c.type), c.stored) << c.type->name;
}

// Filled the way the engine fills a field with nothing stored, five levels deep at most.
TEST(EngineSerializationRules, DefaultInstances)
{
    Prepare();
    auto* ping = static_cast<Ping*>(EngineSerializationUtility::CreateDefaultEngineInstance(ClassOf<Ping>()));
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->again, nullptr); // its own type: never the engine's
    ASSERT_NE(ping->name, nullptr);
    EXPECT_EQ(ping->name->Length(), 0);
    EXPECT_EQ(ping->tiny, Tiny::Second); // the first declared value
    ASSERT_NE(ping->ints, nullptr);
    EXPECT_EQ(ping->ints->get_Count(), 0);
    // Ping (0) → Pong (1) → Ping (2) → Pong (3) → Ping (4) → Pong (5) → Ping (6): not made.
    vexrt::Object* level = ping;
    int depth = 0;
    while (level)
    {
        ++depth;
        level = level->GetClass() == ClassOf<Ping>() ? static_cast<vexrt::Object*>(static_cast<Ping*>(level)->pong)
                                                     : static_cast<vexrt::Object*>(static_cast<Pong*>(level)->ping);
    }
    EXPECT_EQ(depth, 6);
    EXPECT_EQ(EngineSerializationUtility::CreateDefaultEngineInstance(ClassOf<VexalEngine::Coroutine>()), nullptr);
    // Outside the engine's modules a failing constructor fails the call (the platform wraps what
    // the constructor raised); nothing is made quietly.
    EXPECT_EQ(RaisedBy([] { EngineSerializationUtility::CreateDefaultEngineInstance(ClassOf<Refusing>()); }), "TargetInvocationException");
    vexrt::Object* boxed = EngineSerializationUtility::CreateDefaultEngineInstance(ClassOf<int32_t>());
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(UnboxAs<int32_t>(boxed), 0);
}
