// The package's code and a script meeting a null reference field, a destroyed engine object and a
// null array element: each raises NullReferenceException, logged with the raise's stack where the
// engine called the code, and the rest of the frame and the next one run.
#include "Managed/Engine/Display.h"
#include "Managed/Packages/UI/Core/Image.h"
#include "Managed/Packages/UI/Layout/CanvasScaler.h"
#include "Managed/Packages/UI/Layout/LayoutGroup.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCalls.h"
#include "Runtime/UI/Canvas.h"
#include "Tests/Fixtures/LoggedExceptions.h"

namespace uitests
{
// A script that shows the image it was given, once a frame.
#define VX_MEMBERS_ShowImage(F, S, M, X) \
    F(ui::Image*, image, FieldAttr::Public) \
    F(int32_t, frames, FieldAttr::Public) \
    M("Update", &ShowImage::Update, vexrt::MethodAttr::Private)
class ShowImage : public MonoBehaviour
{
    VX_CLASS(ShowImage, MonoBehaviour, "UITests", "ShowImage", "UITests.dll", TypeAttr::Public)
    void Update()
    {
        image->set_enabled(true);
        ++frames;
    }
};

namespace
{
// Where a child sits in its parent: its inset from the parent's left edge.
float LeftOf(RectTransform* rect)
{
    return rect->get_anchoredPosition().x - rect->get_rect().get_size().x * rect->get_pivot().x;
}

class UINullReferenceTest : public GraphicSceneTest
{
protected:
    // The script's Update as the engine calls it: an exception is logged and the call ends.
    void Update(MonoBehaviour* script)
    {
        ASSERT_TRUE(CallMethodByName(*static_cast<::MonoBehaviour*>(script->m_CachedPtr), "Update"));
    }
    // A horizontal row, 300 wide, with one child of preferred width 100 at its upper left.
    RectTransform* Row(const char* name, ui::HorizontalLayoutGroup*& row)
    {
        RectTransform* rect = MakeRect(name, nullptr, {300, 100});
        row = AddTo<ui::HorizontalLayoutGroup>(rect);
        row->set_childForceExpandWidth(false);
        row->set_childAlignment(VexalEngine::TextAnchor::UpperLeft);
        RectTransform* child = MakeRect((std::string(name) + "Child").c_str(), rect);
        AddTo<ui::LayoutElement>(child)->set_preferredWidth(100);
        return child;
    }
    LoggedExceptions logged;
};

TEST_F(UINullReferenceTest, AGroupWithoutPaddingRaisesInItsRebuildAndTheOtherGroupsStillLayOut)
{
    ui::HorizontalLayoutGroup* broken = nullptr;
    ui::HorizontalLayoutGroup* sound = nullptr;
    RectTransform* brokenChild = Row("Broken", broken);
    RectTransform* soundChild = Row("Sound", sound);
    NextFrame();
    ASSERT_TRUE(logged.Empty()) << logged.First();

    // A script or a stored scene clears the padding, and moves the other group's.
    broken->set_padding(nullptr);
    auto* padding = vexrt::New<VexalEngine::RectOffset>();
    padding->Ctor(20, 0, 0, 0);
    sound->set_padding(padding);
    NextFrame();
    logged.ExpectOneNullReference("HorizontalOrVerticalLayoutGroup.CalcAlongAxis");
    EXPECT_FLOAT_EQ(LeftOf(soundChild), 20.0f);

    auto* restored = vexrt::New<VexalEngine::RectOffset>();
    restored->Ctor(5, 0, 0, 0);
    broken->set_padding(restored);
    NextFrame();
    EXPECT_TRUE(logged.Empty());
    EXPECT_FLOAT_EQ(LeftOf(brokenChild), 5.0f);
}

TEST_F(UINullReferenceTest, AScriptUsingADestroyedOrMissingWidgetRaisesAndItsNextFrameRuns)
{
    auto* script = Add<ShowImage>(Make("Script"));
    // A hidden image handed to the script, which its next frame shows.
    const auto shows = [&](const char* name) {
        auto* image = MakeGraphic<ui::Image>(name);
        image->set_enabled(false);
        script->image = image;
        Update(script);
        EXPECT_TRUE(logged.Empty());
        EXPECT_TRUE(image->get_enabled());
        return image;
    };
    ui::Image* image = shows("Image");
    EXPECT_EQ(script->frames, 1);

    DestroyObjectHighLevel(static_cast<::GameObject*>(OwnGameObject(image)->m_CachedPtr));
    ASSERT_EQ(image->m_CachedPtr, nullptr);
    Update(script);
    logged.ExpectOneNullReference("ShowImage.Update");
    script->image = nullptr;
    Update(script);
    logged.ExpectOneNullReference("ShowImage.Update");
    EXPECT_EQ(script->frames, 1);

    shows("Other");
    EXPECT_EQ(script->frames, 2);
}

TEST_F(UINullReferenceTest, ANullDisplayEntryRaisesInTheScalersUpdateAndTheNextUpdateRuns)
{
    static_cast<::UI::Canvas*>(canvas->m_CachedPtr)->SetStoredRenderMode(0); // a screen overlay
    auto* scaler = AddTo<ui::CanvasScaler>(root);
    scaler->set_uiScaleMode(ui::ScaleMode::ScaleWithScreenSize);
    scaler->set_referenceResolution(Vector2{667, 375}); // half the shell's screen: scale 2
    static_cast<::UI::Canvas*>(canvas->m_CachedPtr)->SetStoredTargetDisplay(1);
    VexalEngine::DisplayArray* before = VexalEngine::Display::displays;
    VexalEngine::DisplayArray* displays = VexalEngine::DisplayArray::New(2);
    displays->Elements()[0] = VexalEngine::Display::get_main();
    VexalEngine::Display::displays = displays; // the second display's entry is missing

    Update(scaler);
    logged.ExpectOneNullReference("CanvasScaler.HandleScaleWithScreenSize");
    EXPECT_EQ(canvas->get_scaleFactor(), 1.0f);
    EXPECT_TRUE(scaler->get_enabled());

    // Without a list that has the display, the scaler takes the screen's size.
    VexalEngine::Display::displays = before;
    Update(scaler);
    EXPECT_TRUE(logged.Empty());
    EXPECT_FLOAT_EQ(canvas->get_scaleFactor(), 2.0f);
}
} // namespace
} // namespace uitests
