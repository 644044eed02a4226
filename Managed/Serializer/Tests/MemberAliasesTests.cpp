#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Utilities/MemberAliases.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace aliastest
{
// A field descriptor class of its own that is not an alias.
#define VX_MEMBERS_OddField(F, S, M, X)
class OddField : public RuntimeFieldInfo
{
    VX_CLASS(OddField, RuntimeFieldInfo, "Tests", "OddField", "Tests.dll", TypeAttr::Public)
};
} // namespace aliastest

namespace
{
RuntimeFieldInfo* FieldOf(Class* type, const char* name)
{
    return Type::GetField(type, S(name), BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public | BindingFlags::NonPublic);
}
RuntimePropertyInfo* PropertyOf(Class* type, const char* name)
{
    return Type::GetProperty(type, S(name), BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public | BindingFlags::NonPublic);
}
RuntimeMethodInfo* MethodOf(Class* type, const char* name)
{
    return Type::GetMethod(type, S(name), BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public | BindingFlags::NonPublic);
}
} // namespace

TEST(MemberAliases, UnwrapFieldsOneLevelOrAll)
{
    Initialize();
    RuntimeFieldInfo* field = FieldOf(ClassOf<Child>(), "childField");
    FieldAlias* alias = FieldAlias::Create(field, S("Child"));
    FieldAlias* aliasOfAlias = FieldAlias::Create(alias, S("Outer"), S("::"));
    EXPECT_EQ(U(alias->get_Name()), "Child+childField");
    EXPECT_EQ(U(aliasOfAlias->get_Name()), "Outer::Child+childField");
    EXPECT_EQ(FieldHelpers::Unalias(aliasOfAlias), field);
    EXPECT_EQ(MemberHelpers::Unalias(aliasOfAlias), alias);
    EXPECT_EQ(FieldHelpers::Unalias(field), field);
    EXPECT_TRUE(FieldHelpers::IsAlias(alias));
    EXPECT_TRUE(MemberHelpers::IsAlias(aliasOfAlias));
    EXPECT_FALSE(FieldHelpers::IsAlias(field));
    EXPECT_FALSE(FieldHelpers::IsAlias(nullptr));
    auto* odd = New<aliastest::OddField>();
    odd->m_Field = field->m_Field;
    EXPECT_FALSE(FieldHelpers::IsAlias(odd));
    EXPECT_FALSE(MemberHelpers::IsAlias(odd));

    // The alias reads, writes and describes through the wrapped field.
    auto* child = New<Child>();
    child->childField = 5;
    EXPECT_EQ(UnboxAs<int32_t>(aliasOfAlias->GetValue(child)), 5);
    aliasOfAlias->SetValue(child, Box(int32_t(8)));
    EXPECT_EQ(child->childField, 8);
    EXPECT_EQ(alias->FieldType(), ClassOf<int32_t>());
    EXPECT_EQ(alias->DeclaringType(), ClassOf<Child>());
    EXPECT_EQ(FieldAlias::Create(FieldOf(ClassOf<Grand>(), "grandField"), S("x"))->GetCustomAttributes(ClassOf<Marker>(), false)->Length(), 1u);

    std::string message = MessageRaisedBy([&] { FieldHelpers::Unalias(field, true); });
    EXPECT_NE(message.find("childField"), std::string::npos) << message;
    EXPECT_EQ(RaisedBy([&] { MemberHelpers::Unalias(field, true); }), "ArgumentException");
}

TEST(MemberAliases, PropertiesAndMethods)
{
    Initialize();
    RuntimePropertyInfo* label = PropertyOf(ClassOf<Child>(), "Label");
    ASSERT_NE(label, nullptr);
    PropertyAlias* alias = PropertyAlias::Create(label, S("Base"));
    EXPECT_EQ(U(alias->get_Name()), "Base+Label");
    EXPECT_EQ(alias->DeclaringType(), ClassOf<Child>());
    EXPECT_EQ(alias->PropertyType(), ClassOf<String>());
    auto* child = New<Child>();
    child->m_Label = S("tag");
    EXPECT_EQ(U(static_cast<String*>(alias->GetValue(child))), "tag");
    EXPECT_EQ(PropertyHelpers::Unalias(PropertyAlias::Create(alias, S("Again"))), label);
    EXPECT_TRUE(PropertyHelpers::IsAlias(alias));

    RuntimeMethodInfo* take = MethodOf(ClassOf<Child>(), "Take");
    MethodAlias* method = MethodAlias::Create(take, S("Old"), S("_"));
    EXPECT_EQ(U(method->get_Name()), "Old_Take");
    EXPECT_EQ(method->ParameterCount(), 2);
    EXPECT_EQ(MethodHelpers::Unalias(method), take);
    EXPECT_EQ(MemberHelpers::Unalias(method), take);
    EXPECT_EQ(RaisedBy([&] { MethodHelpers::Unalias(take, true); }), "ArgumentException");
}

TEST(MemberDescriptions, NamesAndSignatures)
{
    Initialize();
    EXPECT_EQ(U(MemberHelpers::DisplayName(FieldOf(ClassOf<Child>(), "m_Label"))), "mLabel");
    EXPECT_EQ(U(MemberHelpers::DisplayName(MethodOf(ClassOf<Child>(), "Take"))), "Take(int arg0, string arg1)");
    RuntimeMethodInfo* doubled = MethodOf(ClassOf<Extensions>(), "Doubled");
    RuntimeMethodInfo* plain = MethodOf(ClassOf<Extensions>(), "Plain");
    EXPECT_TRUE(MethodHelpers::IsExtension(doubled));
    EXPECT_FALSE(MethodHelpers::IsExtension(plain));
    EXPECT_EQ(U(MethodHelpers::Signature(doubled)), "this Doubled(int arg1)"); // the receiver is left out
    EXPECT_EQ(U(MethodHelpers::Signature(doubled, S("ext "))), "ext Doubled(int arg1)");
    EXPECT_EQ(U(MethodHelpers::Signature(plain)), "Plain(Child arg0, int arg1)");

    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"max_speed", "maxSpeed"}, {"_value", "Value"}, {"a__b", "a_b"}, {"end_", "end_"}, {"_", "_"}, {"a_1", "a1"}, {"", ""}, {"x_Yz", "xYz"}};
    for (const Case& c : cases)
        EXPECT_EQ(U(TextHelpers::CapitalizeAfterUnderscore(S(c.in))), c.out) << c.in;

    EXPECT_TRUE(TextHelpers::IsBlank(nullptr));
    EXPECT_TRUE(TextHelpers::IsBlank(S("")));
    EXPECT_TRUE(TextHelpers::IsBlank(S(" \t\n")));
    EXPECT_FALSE(TextHelpers::IsBlank(S(" x ")));
}

TEST(MemberDescriptions, StaticMembers)
{
    Initialize();
    EXPECT_FALSE(MemberHelpers::IsStaticMember(FieldOf(ClassOf<Child>(), "childField")));
    EXPECT_TRUE(MemberHelpers::IsStaticMember(FieldOf(ClassOf<Child>(), "s_Instances")));
    EXPECT_FALSE(MemberHelpers::IsStaticMember(PropertyOf(ClassOf<Child>(), "Only")));      // setter only, an instance one
    EXPECT_TRUE(MemberHelpers::IsStaticMember(PropertyOf(ClassOf<Extensions>(), "Level"))); // setter only, a static one
    EXPECT_TRUE(MemberHelpers::IsStaticMember(MethodOf(ClassOf<Extensions>(), "Plain")));
    EXPECT_FALSE(MemberHelpers::IsStaticMember(MethodOf(ClassOf<Child>(), "Take")));
    EXPECT_TRUE(MemberHelpers::IsStaticMember(TypeObjectOf(ClassOf<Extensions>())));
    EXPECT_FALSE(MemberHelpers::IsStaticMember(TypeObjectOf(ClassOf<Child>())));
    EXPECT_EQ(RaisedBy([] { MemberHelpers::IsStaticMember(S("not a member")); }), "NotSupportedException");
}

TEST(MemberDescriptions, AttributesAndPaths)
{
    Initialize();
    EXPECT_EQ(AttributeHelpers::AttributesOf(FieldOf(ClassOf<Grand>(), "grandField"))->Length(), 1u);
    EXPECT_EQ(AttributeHelpers::AttributesOf(nullptr)->Length(), 0u);
    EXPECT_EQ(AttributeHelpers::AttributesOf(S("no provider"), true)->Length(), 0u);

    EXPECT_TRUE(PathHelpers::ContainsDirectory(S("/tmp/a"), S("/tmp/a/")));
    EXPECT_TRUE(PathHelpers::ContainsDirectory(S("/tmp/a/"), S("/tmp/a")));
    EXPECT_TRUE(PathHelpers::ContainsDirectory(S("/tmp/a"), S("/tmp/a/b/c.txt")));
    EXPECT_FALSE(PathHelpers::ContainsDirectory(S("/tmp/a"), S("/tmp/ab/c")));
    EXPECT_FALSE(PathHelpers::ContainsDirectory(S("/tmp/a/b"), S("/tmp/a")));
}
