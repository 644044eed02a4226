// Selectables and buttons under a real event system: which presses and submits count, the
// tint of each look on the target graphic, explicit navigation and the colour block records.
#include "Managed/Engine/Time.h"
#include "Managed/Packages/UI/Core/Button.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Values/TypeLocators.h"

namespace uitests
{
namespace
{
using ui::Button;
using ui::ColorBlock;
using ui::Navigation;
using ui::NavigationMode;
using ui::Selectable;

int s_Clicks = 0;

class SelectableTest : public GraphicSceneTest
{
protected:
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        MakeStandaloneScene({});
        s_Clicks = 0;
    }
    Button* MakeButton(const char* name)
    {
        auto* graphic = MakeGraphic<CountingGraphic>(name);
        auto* button = AddTo<Button>(graphic->get_rectTransform());
        button->set_targetGraphic(graphic);
        button->get_onClick()->AddCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { ++s_Clicks; }));
        return button;
    }
    PointerEventData* Pointer(InputButton which)
    {
        auto* data = PointerEventData::Create(system);
        data->button = which;
        return data;
    }
    static std::vector<float> TintOf(Selectable* s)
    {
        const Color c = s->get_targetGraphic()->get_canvasRenderer()->GetColor();
        return {c.r, c.g, c.b, c.a};
    }
    static std::vector<float> Channels(Color c) { return {c.r, c.g, c.b, c.a}; }
};

TEST_F(SelectableTest, OnlyAPrimaryClickOnAnInteractableButtonRaisesItsEvent)
{
    Button* button = MakeButton("B");
    button->OnPointerClick(Pointer(InputButton::Right));
    EXPECT_EQ(s_Clicks, 0);
    button->OnPointerClick(Pointer(InputButton::Left));
    EXPECT_EQ(s_Clicks, 1);
    button->set_interactable(false);
    button->OnPointerClick(Pointer(InputButton::Left));
    EXPECT_EQ(s_Clicks, 1);
}

TEST_F(SelectableTest, ASubmitShowsThePressedTintForTheFadeTimeThenTheLookOfTheMoment)
{
    Button* button = MakeButton("B");
    ColorBlock colors = button->get_colors();
    colors.set_fadeDuration(0.25f);
    button->set_colors(colors);
    NextFrame(0.1);
    const float normal = colors.get_normalColor().r;
    const float pressed = colors.get_pressedColor().r;
    const float firstStep = VexalEngine::Time::get_unscaledDeltaTime();
    button->OnSubmit(BaseEventData::Create(system));
    EXPECT_EQ(s_Clicks, 1);
    NextFrame(0.1);
    // The tint is on its way to pressed, (first step + 0.1) / 0.25 of the way.
    EXPECT_FLOAT_EQ(TintOf(button)[0], normal + (pressed - normal) * ((firstStep + 0.1f) / 0.25f));
    for (int i = 0; i < 8; ++i)
        NextFrame(0.1); // the coroutine ends after 0.25 s, then the tint fades back
    EXPECT_EQ(TintOf(button), Channels(colors.get_normalColor()));
    // Game time stopped: the fade and the hold run on real time.
    Time().SetTimeScale(0.0f);
    button->OnSubmit(BaseEventData::Create(system));
    for (int i = 0; i < 8; ++i)
        NextFrame(0.1);
    EXPECT_EQ(TintOf(button), Channels(colors.get_normalColor()));
    EXPECT_EQ(s_Clicks, 2);
}

TEST_F(SelectableTest, ASubmitOnALockedButtonChangesNothing)
{
    Button* button = MakeButton("B");
    button->set_interactable(false);
    NextFrame(1.0);
    const std::vector<float> disabled = TintOf(button);
    EXPECT_EQ(disabled, Channels(ColorBlock::get_defaultColorBlock().get_disabledColor()));
    button->OnSubmit(BaseEventData::Create(system));
    NextFrame(1.0);
    EXPECT_EQ(s_Clicks, 0);
    EXPECT_EQ(TintOf(button), disabled);
}

TEST_F(SelectableTest, AListenerThatLocksTheButtonOnSubmitPreventsThePressedLook)
{
    Button* button = MakeButton("B");
    button->get_onClick()->AddCallback(ui::DirtyCallback::Create(button, [](vexrt::Object* self) { static_cast<Button*>(self)->set_interactable(false); }));
    NextFrame(0.05);
    button->OnSubmit(BaseEventData::Create(system));
    EXPECT_EQ(s_Clicks, 1);
    // From the submit on, the tint is on its way to the disabled one (alpha 128), never to
    // the pressed one (alpha 255).
    const Color disabled = ColorBlock::get_defaultColorBlock().get_disabledColor();
    float alpha = TintOf(button)[3];
    EXPECT_LT(alpha, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        NextFrame(0.05);
        EXPECT_LE(TintOf(button)[3], alpha) << "frame " << i;
        alpha = TintOf(button)[3];
    }
    EXPECT_EQ(TintOf(button), Channels(disabled));
}

TEST_F(SelectableTest, APrimaryPressSelectsAndLockingTheSelectionClearsIt)
{
    Button* button = MakeButton("B");
    button->OnPointerDown(Pointer(InputButton::Right));
    EXPECT_EQ(system->get_currentSelectedGameObject(), nullptr);
    button->OnPointerDown(Pointer(InputButton::Left));
    EXPECT_EQ(system->get_currentSelectedGameObject(), OwnGameObject(button));
    EXPECT_EQ(button->get_currentSelectionState(), ui::SelectionState::Pressed);
    button->OnPointerUp(Pointer(InputButton::Left));
    EXPECT_EQ(button->get_currentSelectionState(), ui::SelectionState::Highlighted); // still selected
    button->set_interactable(false);
    EXPECT_EQ(system->get_currentSelectedGameObject(), nullptr);
    EXPECT_EQ(button->get_currentSelectionState(), ui::SelectionState::Disabled);
}

TEST_F(SelectableTest, AnExplicitLinkIsFollowedOnlyToAnActiveInteractableTarget)
{
    Button* a = MakeButton("A");
    Button* b = MakeButton("B");
    Navigation nav = a->get_navigation();
    EXPECT_EQ(nav.get_mode(), NavigationMode::Automatic);
    nav.set_mode(NavigationMode::Explicit);
    nav.set_selectOnRight(b);
    a->set_navigation(nav);
    a->Select();
    EXPECT_EQ(system->get_currentSelectedGameObject(), OwnGameObject(a));
    auto* move = AxisEventData::Create(system);
    b->set_interactable(false);
    move->set_moveDir(MoveDirection::Right);
    a->OnMove(move);
    EXPECT_EQ(system->get_currentSelectedGameObject(), OwnGameObject(a));
    b->set_interactable(true);
    a->OnMove(move);
    EXPECT_EQ(system->get_currentSelectedGameObject(), OwnGameObject(b));
    // No link that way, or automatic mode with nothing ahead: nowhere.
    move->set_moveDir(MoveDirection::Up);
    b->OnMove(move);
    EXPECT_EQ(system->get_currentSelectedGameObject(), OwnGameObject(b));
    EXPECT_EQ(b->FindSelectableOnLeft(), nullptr);
}

// A column of three buttons 70 apart, as a pause panel has them, and one off to the right: the
// searching modes find the next one along their axes, the nearest ahead first, past locked and
// unnavigable ones, and a move takes the selection there.
TEST_F(SelectableTest, TheSearchingModesFindTheNearestSelectableAheadAlongTheirAxes)
{
    auto place = [&](const char* name, float x, float y) {
        Button* button = MakeButton(name);
        RectTransform* rect = button->get_targetGraphic()->get_rectTransform();
        rect->set_sizeDelta(Vector2{200, 50});
        rect->set_anchoredPosition(Vector2{x, y});
        return button;
    };
    Button* top = place("Top", 0, 70);
    Button* middle = place("Middle", 0, 0);
    Button* bottom = place("Bottom", 0, -70);
    Button* side = place("Side", 300, 10);
    EXPECT_EQ(top->FindSelectableOnDown(), middle);
    EXPECT_EQ(middle->FindSelectableOnDown(), bottom);
    EXPECT_EQ(bottom->FindSelectableOnUp(), middle);
    EXPECT_EQ(top->FindSelectableOnUp(), nullptr) << "nothing above";
    EXPECT_EQ(middle->FindSelectableOnRight(), side);
    EXPECT_EQ(side->FindSelectableOnLeft(), middle) << "the nearest of the three";

    top->Select();
    auto* move = AxisEventData::Create(system);
    move->set_moveDir(MoveDirection::Down);
    top->OnMove(move);
    EXPECT_EQ(system->get_currentSelectedGameObject(), OwnGameObject(middle));

    // One axis only.
    Navigation nav = middle->get_navigation();
    nav.set_mode(NavigationMode::Vertical);
    middle->set_navigation(nav);
    EXPECT_EQ(middle->FindSelectableOnRight(), nullptr);
    EXPECT_EQ(middle->FindSelectableOnDown(), bottom);
    nav.set_mode(NavigationMode::Horizontal);
    middle->set_navigation(nav);
    EXPECT_EQ(middle->FindSelectableOnDown(), nullptr);
    EXPECT_EQ(middle->FindSelectableOnLeft(), nullptr);
    EXPECT_EQ(middle->FindSelectableOnRight(), side);

    // A locked button, or one with no navigation, is passed over.
    middle->set_interactable(false);
    EXPECT_EQ(top->FindSelectableOnDown(), bottom);
    middle->set_interactable(true);
    nav.set_mode(NavigationMode::None);
    middle->set_navigation(nav);
    EXPECT_EQ(top->FindSelectableOnDown(), bottom);

    // A turned button searches in its own frame: a quarter turn makes its down the world's right.
    static_cast<VexalEngine::Transform*>(top->get_transform())->set_rotation(VexalEngine::Quaternion::Euler(0, 0, 90));
    EXPECT_EQ(top->FindSelectableOnLeft(), bottom);
}

TEST_F(SelectableTest, ColourBlocksCompareTheirColoursApproximatelyAndTheirTimesExactly)
{
    const ColorBlock defaults = ColorBlock::get_defaultColorBlock();
    EXPECT_EQ(Channels(defaults.get_highlightedColor()), (std::vector<float>{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1}));
    EXPECT_EQ(Channels(defaults.get_disabledColor()), (std::vector<float>{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f}));
    EXPECT_EQ(defaults.get_fadeDuration(), 0.1f);
    ColorBlock slower = defaults;
    slower.set_fadeDuration(0.2f);
    EXPECT_FALSE(ColorBlock::op_Equality(defaults, slower));
    ColorBlock nearly = defaults;
    nearly.set_normalColor(Color{1, 1, 1, 0.999999f});
    EXPECT_TRUE(ColorBlock::op_Equality(defaults, nearly));
    auto* triggers = vexrt::New<ui::AnimationTriggers>();
    triggers->Ctor();
    EXPECT_EQ(TextOf(triggers->get_pressedTrigger()), "Pressed");
}
// The serializer finds the colour block's formatter by the type's name: six unnamed values,
// not its fields.
TEST_F(SelectableTest, AColourBlockIsStoredAsItsSixValuesThroughItsColourGroupFormatter)
{
    namespace ser = Parvex::Serialization;
    vexrt::Object* formatter = nullptr;
    ASSERT_TRUE(vexrt::New<ser::NamedTypeFormatterLocator>()->TryGetFormatter(vexrt::ClassOf<ColorBlock>(), ser::FormatterSearchStage::BeforeRegistered,
                                                                              nullptr, formatter));
    EXPECT_STREQ(formatter->GetClass()->name, "ColorGroupFormatter`1");

    ColorBlock colours = ColorBlock::get_defaultColorBlock();
    colours.set_pressedColor(Color{0.25f, 0.5f, 0.75f, 1});
    colours.set_colorMultiplier(3);
    colours.set_fadeDuration(0.5f);
    vexrt::ArrayOf<uint8_t>* json = ser::SerializationUtility::SerializeValue(colours, ser::DataFormat::Json, nullptr);
    const std::string text(json->Elements(), json->Elements() + json->Length());
    EXPECT_EQ(text.find("m_PressedColor"), std::string::npos) << text;
    const ColorBlock back = ser::SerializationUtility::DeserializeValue<ColorBlock>(json, ser::DataFormat::Json, nullptr);
    EXPECT_EQ(Channels(back.get_pressedColor()), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(Channels(back.get_disabledColor()), Channels(colours.get_disabledColor()));
    EXPECT_EQ(back.get_colorMultiplier(), 3);
    EXPECT_EQ(back.get_fadeDuration(), 0.5f);
}
} // namespace
} // namespace uitests
