// The managed immediate-mode GUI over the engine's GUI state: events, contents, styles and
// skins, the button's event handling and the texture drawing's rectangles.
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/Canvas/Tests/CanvasManagedTestSupport.h"
#include "Managed/Engine/IMGUI/GUI.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace canvastests
{
namespace
{
vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

class IMGUIManagedTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForCanvasModules(); }
    void SetUp() override
    {
        InitializeGUIManager();
        state = GetGUIStateByIndex(0);
        state->m_CanvasGUIState.m_GUIClipState.mouseInside = 1;
        state->m_OnGUIDepth = 1; // as inside OnGUI
        VE::Event::Internal_MakeMasterEventCurrent(0);
        native = static_cast<InputEvent*>(VE::Event::get_current()->nativeHandle);
    }
    void TearDown() override
    {
        state->m_OnGUIDepth = 0;
        GetGUIGlobalState().hotControl = 0;
        GetGUIEventManager().Clear();
    }
    // The current event becomes one of this type at the point.
    void Deliver(InputEvent::Type type, float x = 0, float y = 0, int16_t character = 0)
    {
        native->rawType = type;
        native->mousePosition = Vector2f(x, y);
        native->character = character;
    }
    GUIState* state = nullptr;
    InputEvent* native = nullptr;
};

TEST_F(IMGUIManagedTest, AButtonClicksOnceOnAReleaseOrSpaceThatCompletesItsOwnPress)
{
    const VE::Rect button = VE::Rect::Make(10, 10, 100, 40);
    VE::GUIStyle* style = VE::GUIStyle::Make();
    const int32_t id = 77;
    struct Step
    {
        InputEvent::Type type;
        float x;
        int16_t character;
        int32_t keyboardControl;
        bool clicked, used, hot;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        bool changed;
    } cases[] = {
        {"press, drag, release inside",
         {{InputEvent::kMouseDown, 20, 0, 0, false, true, true},
          {InputEvent::kMouseDrag, 30, 0, 0, false, true, true},
          {InputEvent::kMouseUp, 40, 0, 0, true, true, false}},
         true},
        {"press inside, release outside",
         {{InputEvent::kMouseDown, 20, 0, 0, false, true, true},
          {InputEvent::kMouseDrag, 300, 0, 0, false, true, true},
          {InputEvent::kMouseUp, 300, 0, 0, false, true, false}},
         false},
        {"press outside, release inside", {{InputEvent::kMouseDown, 300, 0, 0, false, false, false}, {InputEvent::kMouseUp, 20, 0, 0, false, false, false}}, false},
        {"space while focused", {{InputEvent::kKeyDown, 0, ' ', id, true, true, false}}, true},
        {"space while another is focused", {{InputEvent::kKeyDown, 0, ' ', id + 1, false, false, false}}, false},
        {"another key while focused", {{InputEvent::kKeyDown, 0, 'x', id, false, false, false}}, false},
    };
    for (const Case& c : cases)
    {
        state->changed = 0;
        for (const Step& s : c.steps)
        {
            Deliver(s.type, s.x, 20, s.character);
            state->keyboardControl = s.keyboardControl;
            EXPECT_EQ(VE::GUI::DoControl(button, id, false, VE::GUIContent::Temp(S("OK")), style), s.clicked) << c.what;
            EXPECT_EQ(native->rawType == InputEvent::kUsed, s.used) << c.what;
            EXPECT_EQ(VE::GUI::HasMouseControl(id), s.hot) << c.what;
        }
        EXPECT_EQ(state->changed != 0, c.changed) << c.what;
    }
}

TEST_F(IMGUIManagedTest, ControlsOutsideOnGUIRaiseAndALabelDrawsOnlyOnRepaint)
{
    state->m_OnGUIDepth = 0;
    EXPECT_EQ(ClassName(Raised([] { VE::GUI::Label(VE::Rect::Make(0, 0, 10, 10), VE::GUIContent::Temp(S("x")), VE::GUIStyle::Make()); })),
              "System.ArgumentException");
    state->m_OnGUIDepth = 1;
    Deliver(InputEvent::kLayout, 5, 5);
    auto* content = VE::GUIContent::Make(S("tip"));
    content->set_tooltip(S("hello"));
    VE::GUI::Label(VE::Rect::Make(0, 0, 10, 10), content, VE::GUIStyle::Make());
    EXPECT_EQ(state->mouseTooltip, nullptr); // layout: nothing drawn, no tooltip
    EXPECT_EQ(VE::GUI::Button(VE::Rect::Make(0, 0, 10, 10), content, nullptr), false);
}

TEST_F(IMGUIManagedTest, ScaledTextureRectsFitOrCropASquareTextureInAWideRect)
{
    const VE::Rect rect = VE::Rect::Make(10, 20, 200, 100);
    struct Case
    {
        VE::ScaleMode mode;
        VE::Rect screen, source;
    } cases[] = {
        {VE::ScaleMode::StretchToFill, rect, VE::Rect::Make(0, 0, 1, 1)},
        {VE::ScaleMode::ScaleToFit, VE::Rect::Make(60, 20, 100, 100), VE::Rect::Make(0, 0, 1, 1)},
        {VE::ScaleMode::ScaleAndCrop, rect, VE::Rect::Make(0, 0.25f, 1, 0.5f)},
    };
    for (const Case& c : cases)
    {
        VE::Rect screen{}, source{};
        ASSERT_TRUE(VE::GUI::CalculateScaledTextureRects(rect, c.mode, 1.0f, screen, source));
        EXPECT_EQ(std::memcmp(&screen, &c.screen, sizeof(screen)), 0) << int(c.mode);
        EXPECT_EQ(std::memcmp(&source, &c.source, sizeof(source)), 0) << int(c.mode);
    }
    // A tall rect crops the sides instead.
    VE::Rect screen{}, source{};
    VE::GUI::CalculateScaledTextureRects(VE::Rect::Make(0, 0, 50, 100), VE::ScaleMode::ScaleAndCrop, 1.0f, screen, source);
    EXPECT_FLOAT_EQ(source.x, 0.25f);
    EXPECT_FLOAT_EQ(source.width, 0.5f);
    EXPECT_FALSE(VE::GUI::CalculateScaledTextureRects(rect, VE::ScaleMode(7), 1.0f, screen, source));
}

TEST_F(IMGUIManagedTest, EventsCompareByTypeKeyOrPositionIgnoringModifierBit32)
{
    VE::Event* a = VE::Event::Make(2);
    VE::Event* b = VE::Event::Make(2);
    EXPECT_EQ(a->get_rawType(), VE::EventType::Ignore);
    EXPECT_EQ(Ascii(a->get_commandName()), "");
    auto* na = static_cast<InputEvent*>(a->nativeHandle);
    auto* nb = static_cast<InputEvent*>(b->nativeHandle);
    na->rawType = nb->rawType = InputEvent::kKeyDown;
    na->keyCode = nb->keyCode = 0x41;
    na->modifiers = 1;
    nb->modifiers = 1 | 32;
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), 0x41 * 37 | 1);
    EXPECT_EQ(b->GetHashCode(), 0x41 * 37 | 33); // the hash keeps the bit
    EXPECT_FALSE(a->Equals(VE::GUIContent::Make(vexrt::NewStringUTF8("A")))) << "an object of another class";
    nb->modifiers = 1 | 2;
    EXPECT_FALSE(a->Equals(b));
    na->rawType = nb->rawType = InputEvent::kLayout;
    nb->modifiers = 1;
    EXPECT_FALSE(a->Equals(b)); // neither key nor mouse
    EXPECT_TRUE(a->Equals(a));
    // Display 2 sees presses as they are only while the mouse is inside its GUI area.
    GetGUIStateByIndex(2)->m_CanvasGUIState.m_GUIClipState.mouseInside = 1;
    for (int32_t type : {16, 20, 21, 0, 3})
    {
        na->rawType = InputEvent::Type(type);
        EXPECT_TRUE(a->get_isMouse()) << type;
    }
    na->rawType = InputEvent::kScrollWheel;
    EXPECT_FALSE(a->get_isMouse());
    na->rawType = InputEvent::kKeyUp;
    a->Use();
    EXPECT_EQ(a->get_rawType(), VE::EventType::Used);
    ScopedLogCapture log;
    na->rawType = InputEvent::kRepaint;
    a->Use();
    EXPECT_EQ(log.Count("should not be called"), 1);
    EXPECT_EQ(a->get_rawType(), VE::EventType::Used);
}

TEST_F(IMGUIManagedTest, PoppingNeedsALiveEventAndLeavesItAloneOnAnEmptyQueue)
{
    VE::Event* e = VE::Event::Make();
    EXPECT_FALSE(VE::Event::PopEvent(e));
    EXPECT_EQ(e->get_rawType(), VE::EventType::Ignore);
    InputEvent queued(0);
    queued.rawType = InputEvent::kMouseDown;
    GetGUIEventManager().QueueEvent(queued);
    EXPECT_TRUE(VE::Event::PopEvent(e));
    EXPECT_EQ(e->get_rawType(), VE::EventType::MouseDown);
    VE::Event* released = VE::Event::Make();
    released->Finalize();
    for (VE::Event* target : {static_cast<VE::Event*>(nullptr), released})
    {
        vexrt::Exception* raised = Raised([&] { VE::Event::PopEvent(target); });
        ASSERT_EQ(ClassName(raised), "System.ArgumentNullException");
        EXPECT_EQ(Ascii(static_cast<vexrt::ArgumentException*>(raised)->get_ParamName()), "_vexal_self");
    }
}

TEST_F(IMGUIManagedTest, StylesLendTheirStatesAndOffsetsAndRefuseIndicesOutsideThem)
{
    VE::GUIStyle* style = VE::GUIStyle::Make();
    auto* record = static_cast<GUIStyle*>(style->nativeHandle);
    EXPECT_TRUE(style->get_stretchWidth());
    EXPECT_FALSE(style->get_stretchHeight());
    EXPECT_EQ(VE::icalls::GUIStyle_GetStyleStatePtr(style, 0), &record->m_States[GUIStyle::kNormal]);
    EXPECT_EQ(VE::icalls::GUIStyle_GetStyleStatePtr(style, 4), &record->m_States[GUIStyle::kOnNormal]);
    EXPECT_EQ(VE::icalls::GUIStyle_GetRectOffsetPtr(style, 2), &record->m_Padding);
    for (int32_t index : {-1, 8})
        EXPECT_EQ(ClassName(Raised([&] { VE::icalls::GUIStyle_GetStyleStatePtr(style, index); })), "System.ArgumentOutOfRangeException") << index;
    for (int32_t index : {-1, 4})
        EXPECT_EQ(ClassName(Raised([&] { VE::icalls::GUIStyle_GetRectOffsetPtr(style, index); })), "System.ArgumentOutOfRangeException") << index;
    style->get_normal()->set_textColor(VE::Color{0.25f, 0.5f, 0.75f, 1});
    EXPECT_EQ(record->m_States[GUIStyle::kNormal].m_TextColor.g, 0.5f);
    style->get_padding()->set_left(7);
    EXPECT_EQ(record->m_Padding.left, 7);
    VE::GUIStyleState* own = VE::GUIStyleState::Make();
    EXPECT_EQ(static_cast<GUIStyleState*>(own->nativeHandle)->m_TextColor.a, 1.0f);
    EXPECT_EQ(static_cast<GUIStyleState*>(own->nativeHandle)->m_TextColor.r, 0.0f);
    style->set_name(S("Fancy"));
    EXPECT_EQ(Ascii(style->get_name()), "Fancy");
}

TEST_F(IMGUIManagedTest, SkinsFindStylesInAnyCaseAndCustomStylesShadowSlotsInTheCacheOnly)
{
    auto* skin = vexrt::New<VE::GUISkin>();
    skin->Ctor();
    skin->MakeStyleCache();
    VE::GUIStyle* button = skin->get_m_button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(skin->FindStyle(S("BUTTON")), button);
    EXPECT_EQ(skin->FindStyle(S("Label")), skin->get_m_label());
    VE::GUIStyle* custom = VE::GUIStyle::Make();
    custom->set_name(S("label"));
    VE::GUIStyle* slotLabel = skin->get_m_label();
    auto* customs = VE::GUIStyleArray::New(1);
    customs->Elements()[0] = custom;
    skin->set_customStyles(customs);
    EXPECT_EQ(skin->FindStyle(S("label")), custom);
    EXPECT_EQ(skin->get_m_label(), slotLabel);
    ScopedLogCapture log;
    VE::GUIStyle* missing = skin->GetStyle(S("nope"));
    EXPECT_EQ(missing, VE::GUISkin::get_error());
    EXPECT_EQ(log.Count("Unable to find style 'nope'"), 1);
    EXPECT_EQ(static_cast<GUIStyle*>(missing->nativeHandle)->m_States[GUIStyle::kNormal].m_TextColor.r, 1.0f);
}

TEST_F(IMGUIManagedTest, TempContentIsSharedAndClearedAtTheEndOfThePass)
{
    VE::GUIContent* first = VE::GUIContent::Temp(S("a"));
    EXPECT_EQ(VE::GUIContent::Temp(S("b")), first);
    EXPECT_EQ(Ascii(first->m_Text), "b");
    VE::GUIUtility::EndGUI(0);
    EXPECT_EQ(first->m_Text, nullptr);
    EXPECT_EQ(Ascii(first->get_tooltip()), "");
}

TEST_F(IMGUIManagedTest, BeginningAPassRecordsItsSkinModeAndOwner)
{
    VE::GUIUtility::skinMode = 1; // as a pass of the other skin left it
    // This fixture has no built-in skin, so the skin lookup that ends the call raises; the pass's
    // fields are set before it.
    try
    {
        VE::GUIUtility::BeginGUI(0, 41, 0);
    }
    catch (const vexrt::ManagedException&)
    {
    }
    EXPECT_EQ(VE::GUIUtility::skinMode, 0);
    EXPECT_EQ(VE::GUIUtility::originalID, 41);
    VE::GUIUtility::EndGUI(0);
}

TEST_F(IMGUIManagedTest, OnlyAnExitExceptionAtAnyWrappingDepthEndsThePassQuietly)
{
    auto wrap = [](vexrt::Exception* inner) {
        auto* outer = static_cast<vexrt::Exception*>(vexrt::CreateException(vexrt::ClassOf<vexrt::TargetInvocationException>(), "wrapped"));
        outer->_innerException = inner;
        return outer;
    };
    auto* exit = vexrt::CreateException(vexrt::ClassOf<VE::ExitGUIException>(), nullptr);
    auto* argument = vexrt::CreateException(vexrt::ClassOf<vexrt::ArgumentException>(), "bad");
    EXPECT_TRUE(VE::GUIUtility::EndGUIFromException(exit));
    EXPECT_TRUE(VE::GUIUtility::EndGUIFromException(wrap(wrap(exit))));
    EXPECT_FALSE(VE::GUIUtility::EndGUIFromException(wrap(argument)));
    EXPECT_FALSE(VE::GUIUtility::EndGUIFromException(nullptr));
}
} // namespace
} // namespace canvastests
