#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Engine/Display.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
class DisplayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallFakeNatives(); }
    void SetUp() override
    {
        Journal().clear();
        Display::displays = nullptr; // as before the engine's first rebuild
        Display::mainDisplay = nullptr;
    }
};

TEST_F(DisplayTest, CursorAndExtentsGoThroughTheirInternalCalls)
{
    Cursor::set_visible(false);
    EXPECT_EQ(Cursor::get_lockState(), 2);
    int native = 0;
    Display* d = Display::Make(&native);
    EXPECT_EQ(d->get_systemWidth(), 1920);
    EXPECT_EQ(d->get_renderingHeight(), 540);
    EXPECT_EQ(TakeJournal(), "set_visible(0); get_lockState; GetSystemExtImpl(display); GetRenderingExtImpl(display)");
}

TEST_F(DisplayTest, RelativeMouseAtTruncatesTowardZeroAndIgnoresDepth)
{
    Vector3 r = Display::RelativeMouseAt(Vector3{10.9f, -3.7f, 99});
    EXPECT_EQ(TakeJournal(), "RelativeMouseAtImpl(10,-3)");
    EXPECT_EQ(r.x, 11.0f);
    EXPECT_EQ(r.y, -1.0f);
    EXPECT_EQ(r.z, 1.0f);
    Display::RelativeMouseAt(Vector3{std::nanf(""), 1e20f, 0});
    EXPECT_EQ(TakeJournal(), "RelativeMouseAtImpl(0,2147483647)");
}

TEST_F(DisplayTest, TheDisplayListStartsWithOneAndIsRebuiltByTheEngine)
{
    DisplayArray* before = Display::GetDisplays();
    ASSERT_EQ(before->Length(), 1u);
    EXPECT_EQ(Display::get_main(), before->Elements()[0]);

    Display::RecreateDisplayList(vexrt::ArrayOf<void*>::New(0));
    EXPECT_EQ(Display::GetDisplays(), before); // an empty list changes nothing

    int a = 0, b = 0;
    vexrt::ArrayOf<void*>* handles = vexrt::ArrayOf<void*>::New(2);
    handles->Elements()[0] = &a;
    handles->Elements()[1] = &b;
    Display::RecreateDisplayList(handles);
    ASSERT_EQ(Display::GetDisplays()->Length(), 2u);
    EXPECT_EQ(Display::get_main()->nativeDisplay, &a);
    EXPECT_EQ(Display::GetDisplays()->Elements()[1]->nativeDisplay, &b);
    EXPECT_EQ(ClassNameOf(RaisedBy([] { Display::RecreateDisplayList(nullptr); })), "System.NullReferenceException");

    Display::FireDisplaysUpdated(); // no handlers: nothing
    Display::displaysUpdatedHandlers = DisplaysUpdatedDelegate::Create(vexrt::NewStringUTF8("t"), [](vexrt::Object*) { Journal().push_back("updated"); });
    Display::FireDisplaysUpdated();
    Display::displaysUpdatedHandlers = nullptr;
    EXPECT_EQ(TakeJournal(), "updated");
}
} // namespace
