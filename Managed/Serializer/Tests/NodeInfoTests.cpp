#include <gtest/gtest.h>
#include "Managed/Serializer/Binary/NodeInfo.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

using namespace sertest;
using namespace Parvex::Serialization;

TEST(NodeInfo, EqualityFieldByField)
{
    Initialize();
    const NodeInfo& empty = NodeInfo::Empty();
    EXPECT_TRUE(empty == NodeInfo::Empty());
    EXPECT_EQ(empty.GetHashCode(), 0);
    EXPECT_EQ(empty.Id, -1);
    EXPECT_EQ(empty.Type(), nullptr);

    NodeInfo blank(nullptr, -1, nullptr, false);
    EXPECT_FALSE(blank.IsEmpty);
    EXPECT_TRUE(blank != empty); // only the empty flag differs

    NodeInfo array1(nullptr, -1, nullptr, true), array2(nullptr, -1, nullptr, true);
    EXPECT_TRUE(array1 == array2);
    EXPECT_EQ(array1.GetHashCode(), array2.GetHashCode());

    Class* s = ClassOf<String>();
    NodeInfo named(S("pos"), 3, s, false);
    EXPECT_EQ(named.Type(), s);
    const NodeInfo differing[] = {NodeInfo(S("Pos"), 3, s, false), NodeInfo(nullptr, 3, s, false), NodeInfo(S("pos"), 4, s, false),
                                  NodeInfo(S("pos"), 3, ClassOf<Object>(), false), NodeInfo(S("pos"), 3, nullptr, false),
                                  NodeInfo(S("pos"), 3, s, true)};
    for (const NodeInfo& other : differing)
        EXPECT_FALSE(named == other) << U(other.Name) << " " << other.Id;
    EXPECT_TRUE(named == NodeInfo(S("pos"), 3, s, false)); // names by text, not identity

    EXPECT_FALSE(empty.Equals(nullptr));
    EXPECT_FALSE(empty.Equals(S("x")));
    EXPECT_TRUE(named.Equals(Box(NodeInfo(S("pos"), 3, s, false))));
    EXPECT_FALSE(named.Equals(Box(blank)));
}

TEST(NodeInfo, HashMixesEachField)
{
    Initialize();
    constexpr uint32_t p = 16777619u;
    // A null name, id 2, no type, an array: every constant of the mix in turn.
    uint32_t expected = 0xA0575E36u ^ (2u * p) ^ 0x8F08C01Du ^ 0xDEFB4654u ^ 0xBBA80461u;
    EXPECT_EQ(uint32_t(NodeInfo(nullptr, 2, nullptr, true).GetHashCode()), expected);

    String* name = S("hp");
    Class* type = ClassOf<int32_t>();
    uint32_t named = (uint32_t(name->GetHashCode()) * p ^ 0x811C9DC5u) ^ (uint32_t(-1) * p) ^
                     (uint32_t(TypeObjectOf(type)->GetHashCode()) * p) ^ 0xE309DBC6u ^ 0xBBA80461u;
    EXPECT_EQ(uint32_t(NodeInfo(name, -1, type, false).GetHashCode()), named);
}

TEST(RegistrationAttributes, HoldWhatTheyAreGiven)
{
    Initialize();
    auto* formatter = RegisterFormatterAttribute::Create(ClassOf<String>(), 0);
    formatter->Priority = -50; // what a reader of the attribute then sees
    EXPECT_EQ(formatter->Priority, -50);
    EXPECT_EQ(ClassFromTypeObject(formatter->FormatterType), ClassOf<String>());
    auto* locator = RegisterFormatterLocator::Create(ClassOf<Object>(), -80);
    EXPECT_EQ(locator->Priority, -80);
    EXPECT_EQ(ClassFromTypeObject(locator->FormatterLocatorType), ClassOf<Object>());
    EXPECT_EQ(ClassFromTypeObject(RegisterKeyPathProviderAttribute::Create(ClassOf<int32_t>())->ProviderType), ClassOf<int32_t>());
    String* value = S("v");
    EXPECT_EQ(SingleValueAttribute::Create(value)->Value, value);
    EXPECT_TRUE(IsSubclassOf(ClassOf<PlainMarkerAttribute>(), ClassOf<Attribute>()));
}
