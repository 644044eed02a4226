#include <gtest/gtest.h>
#include "Managed/Engine/PropertyAttributes.h"
#include "Managed/Engine/ScriptAttributes.h"

using namespace VexalEngine;

namespace
{
TEST(ScriptAttributeTest, ShortConstructorsFillTheirDefaults)
{
    vexrt::String* path = vexrt::NewStringUTF8("Level/Properties");
    auto* menu = vexrt::New<ComponentMenuAttribute>();
    menu->CtorWithOrder(path, 9);
    menu->Ctor(path);
    EXPECT_EQ(menu->order, 0);
    EXPECT_EQ(menu->menuPath, path);

    auto* context = vexrt::New<ContextMenu>();
    context->Ctor1(path);
    EXPECT_FALSE(context->validate);
    EXPECT_EQ(context->priority, 1000000);
    context->Ctor2(path, true);
    EXPECT_TRUE(context->validate);
    EXPECT_EQ(context->priority, 1000000);

    auto* picker = vexrt::New<ColorPickerOptionsAttribute>();
    picker->hdr = true;
    picker->Ctor(true);
    EXPECT_TRUE(picker->showAlpha);
    EXPECT_FALSE(picker->hdr);
    EXPECT_EQ(picker->minBrightness, 0.0f);
    EXPECT_EQ(picker->maxBrightness, 8.0f);
    EXPECT_EQ(picker->minExposureValue, 0.125f);
    EXPECT_EQ(picker->maxExposureValue, 3.0f);
    // Tools find the inspector's attributes by their common base.
    EXPECT_TRUE(vexrt::HasParent(vexrt::ClassOf<ColorPickerOptionsAttribute>(), vexrt::ClassOf<PropertyAttribute>()));

    auto* usage = vexrt::New<UsageFlagsTargetAttribute>();
    usage->Ctor();
    EXPECT_EQ(usage->m_First, 7);
    EXPECT_EQ(usage->m_Second, 1);
    usage->set_second(4);
    EXPECT_EQ(usage->m_Second, 4);
}

TEST(ScriptAttributeTest, AttributesAreFoundByTheirManagedNames)
{
    const vexrt::Image* image = vexrt::FindImage("VexalEngine.CoreModule.dll");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(vexrt::ClassFromName(image, "VexalEngine", "ContextMenu"), vexrt::ClassOf<ContextMenu>());
    EXPECT_EQ(vexrt::ClassFromName(image, "VexalEngine.Scripting", "UsageFlagsAttribute"), vexrt::ClassOf<UsageFlagsAttribute>());
    EXPECT_NE(vexrt::ClassOf<UsageFlagsAttribute>(), vexrt::ClassOf<UsageFlagsTargetAttribute>());
}
} // namespace
