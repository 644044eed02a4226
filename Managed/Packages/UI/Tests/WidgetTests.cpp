// Toggles and sliders under a real event system: what flips or moves them, the one
// value-changed event of each change, and where the fill and handle go.
#include "Managed/Packages/UI/Core/Slider.h"
#include "Managed/Packages/UI/Core/Toggle.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"

namespace uitests
{
namespace
{
using ui::Slider;
using ui::Toggle;

std::vector<std::string> s_Values;

class WidgetTest : public GraphicSceneTest
{
protected:
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        MakeStandaloneScene({});
        s_Values.clear();
    }
    PointerEventData* Pointer(InputButton which, Vector2 at = {0, 0})
    {
        auto* data = PointerEventData::Create(system);
        data->button = which;
        data->position = at;
        return data;
    }
    AxisEventData* Move(MoveDirection direction)
    {
        auto* data = AxisEventData::Create(system);
        data->set_moveDir(direction);
        return data;
    }
    // The screen point a fraction of the way along the rect's width, at its middle height (an
    // overlay canvas draws at screen coordinates).
    static Vector2 Along(RectTransform* rect, float fraction)
    {
        auto* corners = VexalEngine::Vector3Array::New(4);
        rect->GetWorldCorners(corners);
        const Vector3* c = corners->Elements();
        return {c[0].x + (c[3].x - c[0].x) * fraction, (c[0].y + c[1].y) * 0.5f};
    }
};

TEST_F(WidgetTest, AToggleFlipsOnAPrimaryClickOrASubmitAndShowsItByItsGraphicsAlpha)
{
    RectTransform* rect = MakeDrawable("Toggle");
    auto* toggle = AddTo<Toggle>(rect);
    auto* check = MakeGraphic<CountingGraphic>("Check", rect);
    toggle->graphic = check;
    toggle->set_enabled(false);
    toggle->set_enabled(true); // shown off at once
    EXPECT_EQ(check->get_canvasRenderer()->GetColor().a, 0.0f);
    toggle->onValueChanged->AddCallback(vexrt::Action<bool>::Create(nullptr, [](vexrt::Object*, bool on) { s_Values.push_back(on ? "on" : "off"); }));
    toggle->OnPointerClick(Pointer(InputButton::Right));
    EXPECT_FALSE(toggle->get_isOn());
    toggle->OnPointerClick(Pointer(InputButton::Left));
    EXPECT_TRUE(toggle->get_isOn());
    for (int i = 0; i < 3; ++i)
        NextFrame(0.1); // the fade takes 0.1 s
    EXPECT_EQ(check->get_canvasRenderer()->GetColor().a, 1.0f);
    toggle->OnSubmit(BaseEventData::Create(system));
    toggle->set_isOn(false); // already off: no event
    toggle->set_interactable(false);
    toggle->OnSubmit(BaseEventData::Create(system));
    EXPECT_EQ(s_Values, (std::vector<std::string>{"on", "off"}));
}

class SliderTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RectTransform* rect = MakeDrawable("Slider", nullptr, {200, 20});
        slider = AddTo<Slider>(rect);
        // Fill and handle areas as wide as the slider, the parts anchored inside them.
        fill = MakeRect("Fill", MakeRect("FillArea", rect, {200, 20}), {0, 0});
        handle = MakeRect("Handle", MakeRect("HandleArea", rect, {200, 20}), {10, 0});
        slider->set_fillRect(fill);
        slider->set_handleRect(handle);
        slider->get_onValueChanged()->AddCallback(
            vexrt::Action<float>::Create(nullptr, [](vexrt::Object*, float v) { s_Values.push_back(std::to_string(int(std::lround(v * 100)))); }));
    }
    Slider* slider = nullptr;
    RectTransform* fill = nullptr;
    RectTransform* handle = nullptr;
};

TEST_F(SliderTest, APressAwayFromTheHandleSetsTheValueOfThatPointOnce)
{
    RectTransform* area = static_cast<RectTransform*>(static_cast<Transform*>(handle->get_parent()));
    slider->OnPointerDown(Pointer(InputButton::Right, Along(area, 0.25f)));
    EXPECT_EQ(slider->get_value(), 0.0f);
    slider->OnPointerDown(Pointer(InputButton::Left, Along(area, 0.25f)));
    EXPECT_FLOAT_EQ(slider->get_value(), 0.25f);
    EXPECT_EQ(s_Values, (std::vector<std::string>{"25"}));
    // The fill runs up to the value, the handle sits on it.
    EXPECT_FLOAT_EQ(fill->get_anchorMax().x, 0.25f);
    EXPECT_EQ(fill->get_anchorMin().x, 0.0f);
    EXPECT_FLOAT_EQ(handle->get_anchorMin().x, 0.25f);
    EXPECT_FLOAT_EQ(handle->get_anchorMax().x, 0.25f);
    // A drag along it follows the pointer, clamped at the ends.
    slider->OnDrag(Pointer(InputButton::Left, Along(area, 1.5f)));
    EXPECT_EQ(slider->get_value(), 1.0f);
}

TEST_F(SliderTest, MovesAlongItsAxisStepByTenthsAndOthersNavigate)
{
    slider->set_value(0.5f);
    s_Values.clear();
    slider->OnMove(Move(MoveDirection::Right));
    slider->OnMove(Move(MoveDirection::Left));
    slider->OnMove(Move(MoveDirection::Left));
    slider->OnMove(Move(MoveDirection::Up)); // across its axis: the selectable's move
    EXPECT_EQ(s_Values, (std::vector<std::string>{"60", "50", "40"}));
    // Running right to left, a move right lowers it.
    slider->set_direction(ui::SliderDirection::RightToLeft);
    slider->OnMove(Move(MoveDirection::Right));
    EXPECT_FLOAT_EQ(slider->get_value(), 0.3f);
    EXPECT_FLOAT_EQ(handle->get_anchorMin().x, 0.7f);
    slider->set_value(7.0f); // clamped to the maximum
    EXPECT_EQ(slider->get_value(), 1.0f);
}
} // namespace
} // namespace uitests
