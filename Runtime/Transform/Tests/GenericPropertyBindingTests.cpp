#include <gtest/gtest.h>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"

namespace
{
typedef GenericPropertyBindingT<16> Table;
const RuntimeTypeInfo* const kFloat = &MessageParameterTypes::Float;
const RuntimeTypeInfo* const kBool = &MessageParameterTypes::Bool;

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
    ASSERT_TRUE(table.Register("123456789", &GetX, &SetX, kFloat, true));
    ASSERT_TRUE(table.Register("pos", &GetX, &SetX, kFloat, false));
    ASSERT_TRUE(table.Register("Pos", &GetY, &SetY, kBool, false));

    GenericBinding b;
    ASSERT_TRUE(table.GenerateBinding("123456789", false, b));
    EXPECT_EQ(b.attribute, 0xCBF43926u); // the reflected CRC-32 check value
    EXPECT_EQ(b.isIntCurve, 1);

    Transform& t = Make();
    t.SetLocalPosition(Vector3f(1, 2, 3));
    GenericBinding lower, upper;
    ASSERT_TRUE(table.GenerateBinding("pos", false, lower));
    ASSERT_TRUE(table.GenerateBinding("Pos", false, upper));
    EXPECT_NE(lower.attribute, upper.attribute);

    BoundCurve lowerValue, upperValue;
    EXPECT_EQ(table.BindValue(t, lower, lowerValue), kFloat);
    EXPECT_EQ(table.BindValue(t, upper, upperValue), kBool);
    EXPECT_EQ(lowerValue.targetObject, &t);
    EXPECT_EQ(BoundWord(lowerValue), 1u);
    EXPECT_EQ(BoundWord(upperValue), 2u);
    EXPECT_FLOAT_EQ(table.GetFloatValue(lowerValue), 1);
    EXPECT_FLOAT_EQ(table.GetFloatValue(upperValue), 2);
    table.SetFloatValue(upperValue, 9);
    EXPECT_EQ(t.GetLocalPosition(), Vector3f(1, 9, 3));
    EXPECT_EQ(table.GetPPtrValue(upperValue), false);
}

TEST_F(GenericPropertyBindingTest, UnknownNamesAndObjectReferenceCurvesNeverBind)
{
    Table table;
    table.Register("pos", &GetX, &SetX, kFloat, false);
    GenericBinding b;
    b.attribute = 0x1234;
    EXPECT_FALSE(table.GenerateBinding("other", false, b));
    EXPECT_FALSE(table.GenerateBinding("pos", true, b));
    EXPECT_EQ(b.attribute, 0x1234u); // a refused binding is left untouched

    Transform& t = Make();
    BoundCurve bound;
    EXPECT_EQ(table.BindValue(t, b, bound), nullptr);
    ASSERT_TRUE(table.GenerateBinding("pos", false, b));
    b.isPPtrCurve = 1;
    EXPECT_EQ(table.BindValue(t, b, bound), nullptr);
    EXPECT_EQ(bound.targetObject, nullptr);
}

TEST_F(GenericPropertyBindingTest, ASeventeenthPropertyIsRefusedWithAnError)
{
    Table table;
    const char* names[17] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11", "p12", "p13", "p14", "p15", "p16"};
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(table.Register(names[i], &GetX, &SetX, kFloat, false));
    ScopedLogCapture log;
    EXPECT_FALSE(table.Register(names[16], &GetY, &SetY, kFloat, false));
    EXPECT_EQ(log.Count("holds at most 16 properties; \"p16\" is not registered"), 1);
    EXPECT_EQ(table.GetCount(), 16u);
    GenericBinding b;
    EXPECT_FALSE(table.GenerateBinding("p16", false, b));
    ASSERT_TRUE(table.GenerateBinding("p15", false, b));
    Transform& t = Make();
    BoundCurve bound;
    EXPECT_EQ(table.BindValue(t, b, bound), kFloat);
    EXPECT_EQ(BoundWord(bound), 15u);
}
} // namespace
