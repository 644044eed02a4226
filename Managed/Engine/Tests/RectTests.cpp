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
    const RectOffsetValue* record = static_cast<const RectOffsetValue*>(o->m_Ptr);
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
}

TEST_F(ManagedRectOffset, ADestroyedOrMissingOffsetIsAnArgumentError)
{
    RectOffset* o = Make(1, 2, 3, 4);
    o->Destroy();
    EXPECT_EQ(o->m_Ptr, nullptr);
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
    EXPECT_EQ(owned->m_Ptr, nullptr);

    RectOffsetValue styleRecord;
    styleRecord.left = 9;
    vexrt::Object* style = vexrt::New<RectOffset>(); // any object stands for the owning style
    RectOffset* wrapped = vexrt::New<RectOffset>();
    wrapped->Ctor(style, &styleRecord);
    EXPECT_EQ(wrapped->get_left(), 9);
    wrapped->Finalize();
    EXPECT_EQ(wrapped->m_Ptr, &styleRecord);
    EXPECT_EQ(wrapped->get_left(), 9);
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
