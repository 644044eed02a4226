#include <gtest/gtest.h>
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"

namespace
{
typedef GenericPropertyBindingT<16> Table;
constexpr int32_t kFloat = 1;
constexpr int32_t kBool = 2;

Transform& AsTransform(Object& o) { return static_cast<Transform&>(o); }
float GetX(Object& o) { return AsTransform(o).GetLocalPosition().x; }
float GetY(Object& o) { return AsTransform(o).GetLocalPosition().y; }
void SetX(Object& o, float v)
{
    Vector3f p = AsTransform(o).GetLocalPosition();
    AsTransform(o).SetLocalPosition(Vector3f(v, p.y, p.z));
}
void SetY(Object& o, float v)
{
    Vector3f p = AsTransform(o).GetLocalPosition();
    AsTransform(o).SetLocalPosition(Vector3f(p.x, v, p.z));
}

class GenericPropertyBindingTest : public TransformTest
{
};

TEST_F(GenericPropertyBindingTest, NamesHashWithTheStandardCrcAndCaseMatters)
{
    Table table;
    ASSERT_TRUE(table.Register("123456789", &GetX, &SetX, kFloat, 7));
    ASSERT_TRUE(table.Register("pos", &GetX, &SetX, kFloat, 0));
    ASSERT_TRUE(table.Register("Pos", &GetY, &SetY, kBool, 0));

    GenericBinding b;
    ASSERT_TRUE(table.GenerateBinding("123456789", false, b));
    EXPECT_EQ(b.attribute, 0xCBF43926u); // the reflected CRC-32 check value
    EXPECT_EQ(b.flags, 7);

    Transform& t = Make();
    t.SetLocalPosition(Vector3f(1, 2, 3));
    GenericBinding lower, upper;
    ASSERT_TRUE(table.GenerateBinding("pos", false, lower));
    ASSERT_TRUE(table.GenerateBinding("Pos", false, upper));
    EXPECT_NE(lower.attribute, upper.attribute);

    BoundValue lowerValue, upperValue;
    EXPECT_EQ(table.BindValue(t, lower, lowerValue), kFloat);
    EXPECT_EQ(table.BindValue(t, upper, upperValue), kBool);
    EXPECT_EQ(lowerValue.target, &t);
    EXPECT_EQ(lowerValue.index, 1);
    EXPECT_EQ(upperValue.index, 2);
    EXPECT_FLOAT_EQ(table.GetFloatValue(lowerValue), 1);
    EXPECT_FLOAT_EQ(table.GetFloatValue(upperValue), 2);
    table.SetFloatValue(upperValue, 9);
    EXPECT_EQ(t.GetLocalPosition(), Vector3f(1, 9, 3));
    EXPECT_EQ(table.GetPPtrValue(upperValue), 0);
}

TEST_F(GenericPropertyBindingTest, UnknownNamesAndObjectReferenceCurvesNeverBind)
{
    Table table;
    table.Register("pos", &GetX, &SetX, kFloat, 0);
    GenericBinding b;
    b.attribute = 0x1234;
    EXPECT_FALSE(table.GenerateBinding("other", false, b));
    EXPECT_FALSE(table.GenerateBinding("pos", true, b));
    EXPECT_EQ(b.attribute, 0x1234u); // a refused binding is left untouched

    Transform& t = Make();
    BoundValue bound;
    EXPECT_EQ(table.BindValue(t, b, bound), Table::kNoValueType);
    ASSERT_TRUE(table.GenerateBinding("pos", false, b));
    b.isObjectReference = true;
    EXPECT_EQ(table.BindValue(t, b, bound), Table::kNoValueType);
    EXPECT_EQ(bound.target, nullptr);
}

TEST_F(GenericPropertyBindingTest, ASeventeenthPropertyIsRefusedWithAnError)
{
    Table table;
    const char* names[17] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11", "p12", "p13", "p14", "p15", "p16"};
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(table.Register(names[i], &GetX, &SetX, kFloat, 0));
    ScopedLogCapture log;
    EXPECT_FALSE(table.Register(names[16], &GetY, &SetY, kFloat, 0));
    EXPECT_EQ(log.Count("holds at most 16 properties; \"p16\" is not registered"), 1);
    EXPECT_EQ(table.GetCount(), 16u);
    GenericBinding b;
    EXPECT_FALSE(table.GenerateBinding("p16", false, b));
    ASSERT_TRUE(table.GenerateBinding("p15", false, b));
    Transform& t = Make();
    BoundValue bound;
    EXPECT_EQ(table.BindValue(t, b, bound), kFloat);
    EXPECT_EQ(bound.index, 15);
}
} // namespace
