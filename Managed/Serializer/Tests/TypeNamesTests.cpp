#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

using namespace sertest;
using Parvex::Serialization::TypeHelpers;

namespace
{
Class* Param(Class* definition, uint32_t i) { return DescribeOnce(definition, nullptr)->genericArgs[i]; }
Class* ListDef() { return DescribeOnce(&ListDefinition, &VxDescribeGeneric_ListDefinition); }
Class* NullableDef() { return DescribeOnce(&NullableDefinition, &VxDescribeGeneric_NullableDefinition); }
Class* NestedPairDef() { return DescribeOnce(&NestedPairDefinition, &VxDescribeGeneric_NestedPairDefinition); }
} // namespace

TEST(TypeDisplayNames, WorkedByHand)
{
    Initialize();
    using Map = Dictionary<String*, List<int32_t>*>;
    using Pair = NestedPair<int32_t, String*>;
    struct Case
    {
        Class* type;
        const char* display;
        const char* full;
    };
    const Case cases[] = {
        {ClassOf<int32_t>(), "int", "System.int"},
        {ClassOf<Outer>(), "Outer", "Tests.Names.Outer"},
        {ClassOf<Inner>(), "Outer.Middle.Inner", "Tests.Names.Outer.Middle.Inner"}, // nested twice
        {ClassOf<Loose>(), "Loose", "Loose"},                                       // no namespace
        {ClassOf<Single>(), "float", "Tests.Names.float"},                          // a built-in's simple name
        {ClassOf<List<int32_t>>(), "List<int>", "System.Collections.Generic.List<int>"},
        {ClassOf<Map>(), "Dictionary<string, List<int>>", "System.Collections.Generic.Dictionary<string, List<int>>"},
        {ListDef(), "List<T>", "System.Collections.Generic.List<T>"},
        {ClassOf<Pair>(), "Outer.Pair<int, string>", "Tests.Names.Outer.Pair<int, string>"},
        {Param(NestedPairDef(), 1), "TSecond", "TSecond"}, // a parameter of a nested generic: its name alone
        {ArrayClassOf(ClassOf<Outer>()), "Outer[]", "Tests.Names.Outer[]"},
        {ArrayClassOf(ClassOf<int32_t>(), 3), "int[,]", "System.int[,]"},
        {ArrayClassOf(ClassOf<String>(), 2), "string[,]", "System.string[,]"},
        {ArrayClassOf(ArrayClassOf(ClassOf<bool>())), "bool[][]", "System.bool[][]"},
        {ClassOf<Nullable<int32_t>>(), "int?", "System.int?"},
        {NullableDef(), "T?", "System.T?"},
        {ByRefClassOf(ClassOf<double>()), "ref double", "System.ref double"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(U(TypeHelpers::DisplayName(c.type)), c.display);
        EXPECT_EQ(U(TypeHelpers::FullDisplayName(c.type)), c.full);
    }
}

TEST(TypeDisplayNames, CachedOncePerLevel)
{
    Initialize();
    String* first = TypeHelpers::CachedDisplayName(ClassOf<Inner>());
    EXPECT_EQ(U(first), "Inner"); // the type's own level only
    EXPECT_EQ(TypeHelpers::CachedDisplayName(ClassOf<Inner>()), first);
    EXPECT_EQ(RaisedBy([] { TypeHelpers::DisplayName(nullptr); }), "ArgumentNullException");
}

TEST(TypeDisplayNames, CacheSurvivesCollections)
{
    Initialize();
    uint32_t before = GetGCStressInterval();
    SetGCStressInterval(1); // every allocation collects first
    using Map = Dictionary<int32_t, List<String*>*>;
    std::string name = U(TypeHelpers::DisplayName(ClassOf<Map>()));
    String* cached = TypeHelpers::CachedDisplayName(ClassOf<List<String*>>());
    for (int i = 0; i < 20; ++i)
        ArrayOf<int32_t>::New(64);
    EXPECT_EQ(name, "Dictionary<int, List<string>>");
    EXPECT_EQ(U(TypeHelpers::CachedDisplayName(ClassOf<List<String*>>())), "List<string>");
    EXPECT_EQ(TypeHelpers::CachedDisplayName(ClassOf<List<String*>>()), cached);
    SetGCStressInterval(before);
}

TEST(TypeDisplayNames, IdentifierForms)
{
    Initialize();
    EXPECT_EQ(U(TypeHelpers::IdentifierDisplayName(ClassOf<List<int32_t>>())), "List_int");
    EXPECT_EQ(U(TypeHelpers::IdentifierFullDisplayName(ClassOf<List<int32_t>>())), "System.Collections.Generic.List_int");
    using Map = Dictionary<String*, List<int32_t>*>;
    EXPECT_EQ(U(TypeHelpers::IdentifierDisplayName(ClassOf<Map>())), "Dictionary_string, List_int"); // only trailing ones go
}

TEST(TypeDisplayNames, ConstraintClauses)
{
    Initialize();
    Class* list = ListDef();
    EXPECT_EQ(U(TypeHelpers::ParameterConstraintClause(list->genericArgs[0], false)), ""); // nothing constrains List's T
    EXPECT_EQ(U(TypeHelpers::ConstraintClauses(NestedPairDef(), false)), " ");             // two empty clauses, joined
    EXPECT_EQ(RaisedBy([] { TypeHelpers::ConstraintClauses(ClassOf<List<int32_t>>(), false); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { TypeHelpers::ParameterConstraintClause(ClassOf<int32_t>(), false); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { TypeHelpers::ConstraintClauses(nullptr, false); }), "ArgumentNullException");
}

TEST(TypeIdentifiers, Validity)
{
    Initialize();
    struct Case
    {
        const char16_t* text;
        bool valid;
    };
    const Case cases[] = {
        {u"", false},
        {u"class", false},
        {u"int", false},
        {u"9lives", false},
        {u"a..b", false},
        {u".a", false},
        {u"a.", false},
        {u"a-b", false},
        {u"a\u0301", false}, // a combining mark
        {u"@class", true},
        {u"_x", true},
        {u"a.b.c", true},
        {u"\u00e9t\u00e9", true},
        {u"x\u4e2d1", true},
        {u"Value9", true},
    };
    for (const Case& c : cases)
    {
        std::u16string t(c.text);
        EXPECT_EQ(TypeHelpers::IsValidIdentifier(NewString(t.data(), int32_t(t.size()))), c.valid) << U(NewString(t.data(), int32_t(t.size())));
    }
    EXPECT_FALSE(TypeHelpers::IsValidIdentifier(nullptr));
    EXPECT_FALSE(TypeHelpers::IsIdentifierPartChar(u'@'));
    EXPECT_TRUE(TypeHelpers::IsIdentifierStartChar(u'@'));
}
