#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/MemberAliases.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace sertest
{
#define VX_MEMBERS_FormerlyScore(F, S, M, X) M(".ctor", &FormerlyScore::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyScore : public VexalEngine::FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyScore, VexalEngine::FormerlySerializedAsAttribute, "Tests.Members", "FormerlyScore", "Tests.dll", TypeAttr::Public)
    void Ctor() { m_oldName = vexrt::NewStringUTF8("score"); }
};
// A former name another member still has.
#define VX_MEMBERS_FormerlyLevel(F, S, M, X) M(".ctor", &FormerlyLevel::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyLevel : public VexalEngine::FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyLevel, VexalEngine::FormerlySerializedAsAttribute, "Tests.Members", "FormerlyLevel", "Tests.dll", TypeAttr::Public)
    void Ctor() { m_oldName = vexrt::NewStringUTF8("level"); }
};

#define VX_MEMBERS_Record(F, S, M, X) \
    F(int32_t, level, FieldAttr::Public) \
    F(int32_t, shared, FieldAttr::Private) \
    S(int32_t, s_Count, FieldAttr::Public)
class Record : public vexrt::Object
{
    VX_CLASS(Record, vexrt::Object, "Tests.Members", "Record", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_DerivedRecord(F, S, M, X) \
    F(int32_t, shared, FieldAttr::Private) \
    F(int32_t, best, FieldAttr::Public, FormerlyScore) \
    F(int32_t, other, FieldAttr::Public, FormerlyLevel) \
    F(int32_t, _Rank_BackingField, FieldAttr::Private) \
    M("get_Rank", &DerivedRecord::get_Rank, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_Rank", &DerivedRecord::set_Rank, MethodAttr::Private | MethodAttr::SpecialName) \
    M("get_Twice", &DerivedRecord::get_Twice, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Reset", &DerivedRecord::Reset, MethodAttr::Public)
class DerivedRecord : public Record
{
    VX_CLASS(DerivedRecord, Record, "Tests.Members", "DerivedRecord", "Tests.dll", TypeAttr::Public)
    int32_t get_Rank() { return _Rank_BackingField; }
    void set_Rank(int32_t v) { _Rank_BackingField = v; }
    int32_t get_Twice() { return best * 2; }
    void Reset() { best = 0; }
};
} // namespace sertest

namespace
{
std::vector<std::string> Names(MemberArray* members)
{
    std::vector<std::string> names;
    for (vexrt::MemberInfo* m : *members)
        names.push_back(U(m->get_Name()));
    return names;
}
} // namespace

TEST(SerializedMembers, BaseFirstWithAliasesForRepeatedNames)
{
    Initialize();
    MemberArray* all = FormatterHelpers::GetSerializedMembers(ClassOf<DerivedRecord>(), SerializationPolicies::AllFields());
    std::vector<std::string> names = Names(all);
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "level");
    EXPECT_EQ(names[1], "shared");
    // The derived class's "shared" is listed under its declaring type's name.
    EXPECT_NE(names[2], "shared");
    EXPECT_NE(names[2].find("DerivedRecord"), std::string::npos);
    EXPECT_NE(names[2].find("shared"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()), (std::vector<std::string>{"best", "other", "_Rank_BackingField"}));
    EXPECT_EQ(FormatterHelpers::GetSerializedMembers(ClassOf<DerivedRecord>(), SerializationPolicies::AllFields()), all);

    // The engine's rules take the public fields; properties only when marked.
    EXPECT_EQ(Names(FormatterHelpers::GetSerializedMembers(ClassOf<DerivedRecord>(), SerializationPolicies::EngineRules())),
              (std::vector<std::string>{"level", "best", "other"}));
    // No policy means marked-only, which takes nothing unmarked; a direct child of the root lists its own.
    EXPECT_EQ(FormatterHelpers::GetSerializedMembers(ClassOf<DerivedRecord>(), nullptr),
              FormatterHelpers::GetSerializedMembers(ClassOf<DerivedRecord>(), SerializationPolicies::MarkedOnly()));
    EXPECT_EQ(FormatterHelpers::GetSerializedMembers(ClassOf<DerivedRecord>(), nullptr)->Length(), 0u);
    EXPECT_EQ(Names(FormatterHelpers::GetSerializedMembers(ClassOf<Record>(), SerializationPolicies::AllFields())),
              (std::vector<std::string>{"level", "shared"}));
}

TEST(SerializedMembers, MapFindsCurrentAliasAndUnusedFormerNames)
{
    Initialize();
    MemberMap* map = FormatterHelpers::GetSerializedMemberMap(ClassOf<DerivedRecord>(), SerializationPolicies::EngineRules());
    EXPECT_EQ(FormatterHelpers::GetSerializedMemberMap(ClassOf<DerivedRecord>(), SerializationPolicies::EngineRules()), map);
    vexrt::MemberInfo* found = nullptr;
    ASSERT_TRUE(map->TryGetValue(S("score"), found));
    EXPECT_EQ(U(found->get_Name()), "best");
    // "level" is a member's own name: the other member's former name does not take it.
    ASSERT_TRUE(map->TryGetValue(S("level"), found));
    EXPECT_EQ(U(found->get_Name()), "level");
    EXPECT_EQ(map->get_Count(), 4); // three names and one former name

    MemberMap* all = FormatterHelpers::GetSerializedMemberMap(ClassOf<DerivedRecord>(), SerializationPolicies::AllFields());
    MemberArray* members = FormatterHelpers::GetSerializedMembers(ClassOf<DerivedRecord>(), SerializationPolicies::AllFields());
    ASSERT_TRUE(all->TryGetValue(members->Elements()[2]->get_Name(), found));
    EXPECT_EQ(found, members->Elements()[2]);
}

// Each kind of member gets the alias of its kind; without a prefix the alias is named by the
// declaring type, the '+' that member paths read, and the member's own name.
TEST(SerializedMembers, AliasesOfEveryKindOfMember)
{
    Initialize();
    auto flags = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;
    struct Case
    {
        vexrt::MemberInfo* member;
        Class* kind;
        const char* name;
    };
    const Case cases[] = {
        {Type::GetField(ClassOf<DerivedRecord>(), S("best"), flags), ClassOf<FieldAlias>(), "DerivedRecord+best"},
        {Type::GetProperty(ClassOf<DerivedRecord>(), S("Rank"), flags), ClassOf<PropertyAlias>(), "DerivedRecord+Rank"},
        {Type::GetMethod(ClassOf<DerivedRecord>(), S("Reset"), flags), ClassOf<MethodAlias>(), "DerivedRecord+Reset"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.member, nullptr) << c.name;
        vexrt::MemberInfo* alias = FormatterHelpers::MakeMemberAlias(c.member, nullptr);
        EXPECT_EQ(alias->GetClass(), c.kind) << c.name;
        EXPECT_EQ(U(alias->get_Name()), c.name);
    }
    EXPECT_EQ(U(FormatterHelpers::MakeMemberAlias(cases[0].member, S("Old"), S("."))->get_Name()), "Old.best");
}

TEST(SerializedMembers, TypeTestsAndMemberAccess)
{
    Initialize();
    EXPECT_TRUE(FormatterHelpers::IsWrittenAsPrimitive(ClassOf<BindingFlags>()));
    EXPECT_TRUE(FormatterHelpers::IsWrittenAsPrimitive(ClassOf<String*>()));
    EXPECT_FALSE(FormatterHelpers::IsWrittenAsPrimitive(ClassOf<ArrayOf<uint8_t>>()));
    EXPECT_FALSE(FormatterHelpers::IsWrittenAsPrimitive(ClassOf<Record>()));
    EXPECT_TRUE(FormatterHelpers::IsBulkArrayElement(ClassOf<int32_t>()));
    EXPECT_TRUE(FormatterHelpers::IsBulkArrayElement(ClassOf<Guid>()));
    EXPECT_FALSE(FormatterHelpers::IsBulkArrayElement(ClassOf<BindingFlags>()));
    EXPECT_FALSE(FormatterHelpers::IsBulkArrayElement(ClassOf<String*>()));
    EXPECT_FALSE(FormatterHelpers::IsBulkArrayElement(ClassOf<void*>()));

    auto flags = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;
    auto* record = New<DerivedRecord>();
    RuntimePropertyInfo* rank = Type::GetProperty(ClassOf<DerivedRecord>(), S("Rank"), flags);
    FormatterHelpers::WriteMemberValue(rank, record, Box(int32_t(4))); // through the private setter
    EXPECT_EQ(record->get_Rank(), 4);
    EXPECT_EQ(UnboxAs<int32_t>(FormatterHelpers::ReadMemberValue(rank, record)), 4);
    EXPECT_EQ(FormatterHelpers::GetMemberValueType(rank), ClassOf<int32_t>());
    RuntimePropertyInfo* twice = Type::GetProperty(ClassOf<DerivedRecord>(), S("Twice"), flags);
    EXPECT_NE(MessageRaisedBy([&] { FormatterHelpers::WriteMemberValue(twice, record, Box(int32_t(1))); }).find("Twice"), std::string::npos);
    vexrt::MemberInfo* reset = Type::GetMethod(ClassOf<DerivedRecord>(), S("Reset"), flags);
    EXPECT_EQ(RaisedBy([&] { FormatterHelpers::GetMemberValueType(reset); }), "ArgumentException");
    EXPECT_NE(MessageRaisedBy([&] { FormatterHelpers::ReadMemberValue(reset, record); }).find(reset->GetClass()->name), std::string::npos);

    EXPECT_EQ(RaisedBy([] { FormatterHelpers::CreateDetachedEngineObject(nullptr, ClassOf<Record>()); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([] { FormatterHelpers::CreateDetachedEngineObject(ClassOf<Record>(), ClassOf<Record>()); }), "ArgumentException");
}
