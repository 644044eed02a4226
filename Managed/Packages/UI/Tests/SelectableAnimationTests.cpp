// A selectable animated rather than tinted: each look sets its trigger on the animator beside it,
// over a real Animator whose controller moves between four states on those triggers.
#include <mutex>
#include "Managed/Engine/Animation/Animation.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Managed/Packages/UI/Core/Button.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace uitests
{
namespace
{
namespace VE = VexalEngine;
using ui::Button;
using ui::SelectableTransition;

const char* const kLooks[] = {"Normal", "Highlighted", "Pressed", "Disabled"};

class SelectableAnimationTest : public GraphicSceneTest
{
protected:
    static void SetUpTestSuite()
    {
        GraphicSceneTest::SetUpTestSuite();
        static std::once_flag once;
        std::call_once(once, [] {
            LoadModuleImages({"VexalEngine.AnimationModule.dll"});
            managedtests::RegisterEngineNatives({"VexalEngine.Animator::"});
            ::Animator::InitializeClass();
            AnimatorController::InitializeClass();
        });
    }
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        MakeStandaloneScene({});
        CreatePlayableManager();

        // Each state goes to any other on that one's trigger, tried in the order of the looks,
        // so a trigger left set from an earlier look would win over a later one.
        controller = CreateObjectFromCode<AnimatorController>();
        b = new animtests::ConstantBuilder(controller->GetAllocator());
        std::vector<StateConstant*> states;
        std::vector<std::pair<uint32_t, uint32_t>> parameters;
        for (uint32_t from = 0; from < 4; ++from)
        {
            std::vector<TransitionConstant*> out;
            for (uint32_t to = 0; to < 4; ++to)
                if (to != from)
                    out.push_back(b->Transition(to, {b->Condition(1, animtests::Hash(kLooks[to]))}, 0.0f));
            states.push_back(b->State(kLooks[from], nullptr, out)); // no motion: only the state counts
            parameters.push_back({animtests::Hash(kLooks[from]), kTriggerType});
        }
        controller->SetControllerConstant(b->Controller({b->Machine(states)}, parameters), 1);
        controller->InitAfterLoad(0);

        auto* graphic = MakeGraphic<CountingGraphic>("B");
        animator = Add<VE::Animator>(OwnGameObject(graphic));
        static_cast<::Animator*>(animator->GetCachedPtr())->SetRuntimeAnimatorController(controller);
        button = AddTo<Button>(graphic->get_rectTransform());
        button->set_targetGraphic(graphic);
        button->set_transition(SelectableTransition::Animation);
    }
    void TearDown() override
    {
        GraphicSceneTest::TearDown();
        DestroyPlayableManager();
        DeleteObjectInternal(controller);
        delete b;
    }
    // The animators' frame: state machines step, so a set trigger moves its state.
    std::string LookAfterAFrame()
    {
        GetPlayableManager().SampleTime(1.0f, 1.0f / 30.0f, 1.0f / 30.0f);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
        const int32_t state = animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash();
        for (const char* look : kLooks)
            if (int32_t(animtests::Hash((std::string("Base.") + look).c_str())) == state)
                return look;
        return "none";
    }
    PointerEventData* Left()
    {
        auto* data = PointerEventData::Create(system);
        data->button = InputButton::Left;
        return data;
    }

    AnimatorController* controller = nullptr;
    animtests::ConstantBuilder* b = nullptr;
    VE::Animator* animator = nullptr;
    Button* button = nullptr;
};

TEST_F(SelectableAnimationTest, EachLookSetsItsOwnTriggerAndClearsTheOthers)
{
    EXPECT_EQ(LookAfterAFrame(), "Normal");
    // Hover then press in one frame: only the press's trigger is left when the animator steps.
    button->OnPointerEnter(Left());
    button->OnPointerDown(Left());
    EXPECT_EQ(LookAfterAFrame(), "Pressed");
    button->OnPointerUp(Left());
    EXPECT_EQ(LookAfterAFrame(), "Highlighted");
    button->OnPointerExit(Left());
    EXPECT_EQ(LookAfterAFrame(), "Highlighted") << "the press selected it";
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ(LookAfterAFrame(), "Normal");
    button->set_interactable(false);
    EXPECT_EQ(LookAfterAFrame(), "Disabled");
    // The trigger names are the widget's own.
    button->set_interactable(true);
    button->get_animationTriggers()->set_highlightedTrigger(vexrt::NewStringUTF8("Pressed"));
    button->OnPointerEnter(Left());
    EXPECT_EQ(LookAfterAFrame(), "Pressed");
}

TEST_F(SelectableAnimationTest, ATintedWidgetLeavesItsAnimatorAlone)
{
    EXPECT_EQ(LookAfterAFrame(), "Normal");
    button->set_transition(SelectableTransition::ColorTint);
    button->OnPointerDown(Left());
    EXPECT_EQ(LookAfterAFrame(), "Normal");
}
} // namespace
} // namespace uitests
