#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Export/RectOffsetBindings.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"

using namespace managedtests;
using namespace VexalEngine;
using scriptfields::RectOffsetValue;

namespace
{
class ManagedRectOffset : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallFakeNatives();
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::InternalCreate", &RectOffsetBindings::InternalCreate);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::InternalDestroy", &RectOffsetBindings::InternalDestroy);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::get_left", &RectOffsetBindings::get_left);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::set_left", &RectOffsetBindings::set_left);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::get_right", &RectOffsetBindings::get_right);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::set_right", &RectOffsetBindings::set_right);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::get_top", &RectOffsetBindings::get_top);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::set_top", &RectOffsetBindings::set_top);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::get_bottom", &RectOffsetBindings::get_bottom);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::set_bottom", &RectOffsetBindings::set_bottom);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::get_horizontal", &RectOffsetBindings::get_horizontal);
        vexrt::RegisterInternalCall("VexalEngine.RectOffset::get_vertical", &RectOffsetBindings::get_vertical);
    }
    static RectOffset* Make(int32_t l, int32_t r, int32_t t, int32_t b)
    {
        RectOffset* o = vexrt::New<RectOffset>();
        o->Ctor(l, r, t, b);
        return o;
    }
};

std::string ParamOf(vexrt::Exception* e)
{
    auto* argument = dynamic_cast<vexrt::ArgumentException*>(e);
    return argument ? Utf8(argument->get_ParamName()) : "not an argument exception";
}

TEST_F(ManagedRectOffset, ValuesLiveInTheNativeRecordInTheirOrder)
{
    RectOffset* o = Make(1, 2, 3, 4);
    EXPECT_EQ(o->get_horizontal(), 3);
    EXPECT_EQ(o->get_vertical(), 7);
    const RectOffsetValue* record = static_cast<const RectOffsetValue*>(o->nativePtr);
    EXPECT_EQ(record->left, 1);
    EXPECT_EQ(record->right, 2);
    EXPECT_EQ(record->top, 3);
    EXPECT_EQ(record->bottom, 4);
    EXPECT_EQ(Utf8(o->ToString()), "RectOffset (l:1 r:2 t:3 b:4)");

    RectOffset* empty = vexrt::New<RectOffset>();
    empty->Ctor();
    EXPECT_EQ(empty->get_left() | empty->get_right() | empty->get_top() | empty->get_bottom(), 0);
    empty->set_top(-5);
    EXPECT_EQ(empty->get_vertical(), -5);
    // Sums wrap instead of overflowing.
    empty->set_left(INT32_MAX);
    empty->set_right(1);
    EXPECT_EQ(empty->get_horizontal(), INT32_MIN);
    empty->Destroy();
    o->Destroy();
}

TEST_F(ManagedRectOffset, ADestroyedOrMissingOffsetIsAnArgumentError)
{
    RectOffset* o = Make(1, 2, 3, 4);
    o->Destroy();
    EXPECT_EQ(o->nativePtr, nullptr);
    o->Destroy(); // twice: nothing more to free
    vexrt::Exception* e = RaisedBy([&] { o->get_left(); });
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
    EXPECT_EQ(ParamOf(e), "_vexal_self");
    e = RaisedBy([] { icalls::RectOffset_get_vertical(nullptr); });
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
    EXPECT_EQ(ParamOf(e), "_vexal_self");
}

TEST_F(ManagedRectOffset, OnlyAnOffsetThatOwnsItsRecordFreesIt)
{
    RectOffset* owned = Make(1, 1, 1, 1);
    owned->Finalize();
    EXPECT_EQ(owned->nativePtr, nullptr);

    RectOffsetValue styleRecord;
    styleRecord.left = 9;
    vexrt::Object* style = vexrt::New<RectOffset>(); // any object stands for the owning style
    RectOffset* wrapped = vexrt::New<RectOffset>();
    wrapped->Ctor(style, &styleRecord);
    EXPECT_EQ(wrapped->get_left(), 9);
    wrapped->Finalize();
    EXPECT_EQ(wrapped->nativePtr, &styleRecord);
    EXPECT_EQ(wrapped->get_left(), 9);
}

void ExpectRect(Rect r, float x, float y, float w, float h, const char* what)
{
    EXPECT_EQ(r.get_x(), x) << what;
    EXPECT_EQ(r.get_y(), y) << what;
    EXPECT_EQ(r.get_width(), w) << what;
    EXPECT_EQ(r.get_height(), h) << what;
}

TEST(ManagedRect, EdgesAreDerivedAndTheirSettersKeepTheOppositeEdge)
{
    Rect r{};
    r.Ctor(Vector2{1, 2}, Vector2{4, -6});
    ExpectRect(r, 1, 2, 4, -6, "from position and size");
    EXPECT_TRUE(r.get_max().Equals(Vector2{5, -4}));
    EXPECT_TRUE(r.get_min().Equals(Vector2{1, 2}));
    EXPECT_TRUE(r.get_center().Equals(Vector2{3, -1}));
    EXPECT_TRUE(r.get_size().Equals(Vector2{4, -6}));

    Rect s = Rect::Make(0, 0, 10, 10);
    s.set_xMin(2);
    ExpectRect(s, 2, 0, 8, 10, "xMin moved right");
    s.set_yMin(-5);
    ExpectRect(s, 2, -5, 8, 15, "yMin moved down");
    s.set_xMax(4);
    ExpectRect(s, 2, -5, 2, 15, "xMax moved left");
    s.set_yMax(-6);
    ExpectRect(s, 2, -5, 2, -1, "yMax below yMin");
    s.set_position(Vector2{7, 8});
    ExpectRect(s, 7, 8, 2, -1, "moved");
    Rect copy{};
    copy.Ctor(s);
    EXPECT_TRUE(copy.Equals(s));
    EXPECT_TRUE(Rect::get_zero().Equals(Rect::Make(0, 0, 0, 0)));
}

TEST(ManagedRect, ContainmentIsHalfOpenAndOverlapIsStrict)
{
    Rect r = Rect::Make(1, 2, 3, 4);
    EXPECT_TRUE(r.Contains(Vector2{1, 2}));
    EXPECT_TRUE(r.Contains(Vector3{3.999f, 5.999f, -100}));
    EXPECT_FALSE(r.Contains(Vector2{4, 2}));
    EXPECT_FALSE(r.Contains(Vector2{1, 6}));
    EXPECT_FALSE(r.Contains(Vector2{0.999f, 3}));
    EXPECT_FALSE(Rect::Make(5, 0, -5, 5).Contains(Vector2{2, 2})); // a negative width contains nothing

    Rect unit = Rect::Make(0, 0, 1, 1);
    EXPECT_FALSE(unit.Overlaps(Rect::Make(1, 0, 1, 1)));  // touching along an edge
    EXPECT_FALSE(unit.Overlaps(Rect::Make(0, -1, 1, 1))); // touching below
    EXPECT_TRUE(unit.Overlaps(Rect::Make(0.5f, 0.5f, 1, 1)));
    EXPECT_TRUE(unit.Overlaps(Rect::Make(-1, -1, 3, 3)));

    Rect mirrored = Rect::Make(2, 0, -1.5f, 1);
    EXPECT_FALSE(unit.Overlaps(mirrored));
    EXPECT_FALSE(unit.Overlaps(mirrored, false));
    EXPECT_TRUE(unit.Overlaps(mirrored, true));
    ExpectRect(Rect::OrderMinMax(mirrored), 0.5f, 0, 1.5f, 1, "x mirrored");
    ExpectRect(Rect::OrderMinMax(Rect::Make(0, 3, 1, -2)), 0, 1, 1, 2, "y mirrored");
    ExpectRect(Rect::OrderMinMax(unit), 0, 0, 1, 1, "already ordered");
    // The receiver is put in order too.
    EXPECT_TRUE(Rect::Make(1, 1, -1, -1).Overlaps(Rect::Make(0.5f, 0.5f, 1, 1), true));
}

TEST(ManagedRect, EqualityOperatorsAreStrictWhileEqualsMatchesNaNs)
{
    const float nan = std::nanf("");
    Rect a = Rect::Make(nan, 0, 1, 1);
    EXPECT_FALSE(Rect::op_Equality(a, a));
    EXPECT_TRUE(Rect::op_Inequality(a, a));
    EXPECT_TRUE(a.Equals(a));
    EXPECT_TRUE(Rect::op_Equality(Rect::Make(-0.0f, 0, 1, 1), Rect::Make(0, 0, 1, 1)));

    Rect r = Rect::Make(1, 2, 3, 4);
    EXPECT_TRUE(r.Equals(vexrt::Box(r)));
    EXPECT_FALSE(r.Equals(vexrt::Box(Vector4{1, 2, 3, 4})));
    EXPECT_FALSE(r.Equals(static_cast<vexrt::Object*>(nullptr)));

    // x, then width shifted left, y shifted right, height shifted right by one.
    EXPECT_EQ(Rect::Make(1, 0, -0.0f, 2).GetHashCode(), int32_t(0x3F800000u ^ 0x20000000u));
    EXPECT_EQ(Rect::Make(0, 1, 0, -2).GetHashCode(), int32_t(0x0FE00000u ^ 0xE0000000u));
    EXPECT_EQ(Utf8(r.ToString()), "(x:1.00, y:2.00, width:3.00, height:4.00)");

    // Boxed copies behave as the value does, not as their bytes.
    vexrt::Object* boxed = vexrt::Box(Rect::Make(nan, -0.0f, 1, 1));
    EXPECT_TRUE(boxed->Equals(vexrt::Box(Rect::Make(nan, 0.0f, 1, 1))));
    EXPECT_EQ(boxed->GetHashCode(), Rect::Make(nan, 0.0f, 1, 1).GetHashCode());
    EXPECT_EQ(Utf8(vexrt::Box(r)->ToString()), Utf8(r.ToString()));
}

TEST(ManagedRangeInt, EndIsStartPlusLength)
{
    RangeInt r{};
    r.Ctor(5, 3);
    EXPECT_EQ(r.get_end(), 8);
    r.Ctor(-4, 0);
    EXPECT_EQ(r.get_end(), -4);
    r.Ctor(INT32_MAX, 1);
    EXPECT_EQ(r.get_end(), INT32_MIN);
}
} // namespace
