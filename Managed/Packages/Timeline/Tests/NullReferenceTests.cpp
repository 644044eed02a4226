// A script behaviour on a timeline's graph meeting a null reference field or a destroyed object,
// and a stored track whose clip list holds a null entry: each raises NullReferenceException,
// logged with its stack where the engine called the code, and the rest of the graph and the next
// evaluation run.
#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Tests/Fixtures/LoggedExceptions.h"

// Script code holds its references checked.
namespace timelinetests::scripts
{
inline constexpr bool kVxCheckedReferences = true;

// Shows its target on every frame the graph prepares.
#define VX_MEMBERS_ShowTarget(F, S, M, X) \
    F(VexalEngine::GameObject*, target, FieldAttr::Public) \
    F(int32_t, frames, FieldAttr::Public) \
    M("PrepareFrame", &ShowTarget::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual)
class ShowTarget : public P::PlayableBehaviour
{
    VX_CLASS(ShowTarget, P::PlayableBehaviour, "TimelineTests", "ShowTarget", "TimelineTests.dll", TypeAttr::Public)
    void PrepareFrame(P::Playable, P::FrameData) override
    {
        target->SetActive(true);
        ++frames;
    }
};
} // namespace timelinetests::scripts

namespace
{
using namespace timelinetests;
using scripts::ShowTarget;

class TimelineNullReferenceTest : public TimelineOnEngineNatives
{
protected:
    void TearDown() override
    {
        for (::GameObject* go : made)
            if (go)
                DestroyObjectHighLevel(go);
        made.clear();
        TimelineOnEngineNatives::TearDown();
    }
    VexalEngine::GameObject* Hidden(const char* name)
    {
        const char* names[] = {"Transform", nullptr};
        ::GameObject& go = CreateGameObject(name, names);
        made.push_back(&go);
        auto* managed = moduletests::WrapperOf<VexalEngine::GameObject>(&go);
        managed->SetActive(false);
        return managed;
    }
    // A behaviour of its own output, so that the graph evaluates it on its own.
    ShowTarget* Showing(const char* output, VexalEngine::GameObject* target)
    {
        P::Playable p = P::BehaviourPlayable<ShowTarget>::ToPlayable(P::BehaviourPlayable<ShowTarget>::Create(graph));
        P::ScriptPlayableOutput::Create(graph, vexrt::NewStringUTF8(output)).GetHandle().SetSourcePlayable(p.GetHandle());
        auto* behaviour = p.GetHandle().GetObject<ShowTarget>();
        behaviour->target = target;
        return behaviour;
    }
    void Evaluate() { ::PlayableGraph::EvaluateNow(*native, 0, 0, 0.0); }

    std::vector<::GameObject*> made;
    LoggedExceptions exceptions;
};

TEST_F(TimelineNullReferenceTest, ABehaviourWithANullOrDestroyedTargetRaisesAndTheRestOfTheGraphRuns)
{
    VexalEngine::GameObject* doomed = Hidden("doomed");
    ShowTarget* broken = Showing("broken", nullptr);
    VexalEngine::GameObject* shown = Hidden("shown");
    ShowTarget* sound = Showing("sound", shown);
    Evaluate();
    exceptions.ExpectOneNullReference("ShowTarget.PrepareFrame");
    EXPECT_EQ(broken->frames, 0);
    EXPECT_EQ(sound->frames, 1);
    EXPECT_TRUE(shown->get_activeSelf());

    broken->target = doomed;
    Evaluate();
    EXPECT_TRUE(exceptions.Empty()) << exceptions.First();
    EXPECT_TRUE(doomed->get_activeSelf());
    EXPECT_EQ(broken->frames, 1);

    DestroyObjectHighLevel(static_cast<::GameObject*>(doomed->m_CachedPtr));
    made.front() = nullptr;
    Evaluate();
    exceptions.ExpectOneNullReference("ShowTarget.PrepareFrame");
    EXPECT_EQ(broken->frames, 1);
    EXPECT_EQ(sound->frames, 3);
}

TEST_F(TimelineNullReferenceTest, ANullEntryOfAStoredClipListRaisesWhereTheDurationReadsItAndTheWholeListThenReads)
{
    auto* asset = Make<T::TimelineAsset>();
    auto* track = Make<FeatureTrack>();
    asset->AddTrackInternal(track);
    ClipWith(track, 1, 2, Featuring(0));
    track->clips->Add(nullptr); // as a stored track whose clip went missing
    track->clipCache = nullptr;

    // Read as the engine reads it, through its method's invoker.
    const vexrt::MethodInfo* duration = vexrt::FindMethod(asset->GetClass(), "get_duration", 0);
    ASSERT_NE(duration, nullptr);
    vexrt::Exception* raised = nullptr;
    vexrt::InvokeMethod(duration, asset, nullptr, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->GetClass()->name, "NullReferenceException");
    EXPECT_NE(vexrt::StackTextOf(raised), nullptr) << "raised without its stack";

    track->clips->RemoveAt(1);
    track->clipCache = nullptr;
    raised = nullptr;
    vexrt::InvokeMethod(duration, asset, nullptr, &raised);
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(asset->get_duration(), T::TickTime::FromTicks(3'000'000'000'000 - 1).ToSeconds());
}
} // namespace
