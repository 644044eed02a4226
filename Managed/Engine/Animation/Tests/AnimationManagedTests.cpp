// The managed animation module over a real Animator and animation playables: names hashed and
// triggers set by name, the state and clip queries, clip properties, and what the playable
// records create, check and refuse.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include "Managed/Engine/Animation/StateMachineBehaviour.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;
namespace VA = VexalEngine::Animations;
namespace VP = VexalEngine::Playables;

namespace
{
constexpr float kFrame = 1.0f / 30.0f;

AnimationClip* ScaleClip(float from, float to, bool legacy = false)
{
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetSampleRate(30.0f);
    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(from, from, from)));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(to, to, to)));
    curve.SetAllLinearSlopes();
    clip->AddScaleCurve(curve, "");
    clip->GetSettings().m_StopTime = 1.0f;
    clip->GetSettings().m_LoopTime = true;
    clip->SetLegacy(legacy);
    clip->GenerateMuscleClip();
    return clip;
}

vexrt::String* Str(const char* text) { return vexrt::NewStringUTF8(text); }

class AnimationManagedTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartEngineForManagedModules();
        Animator::InitializeClass();
        AnimatorController::InitializeClass();
    }
    void SetUp() override
    {
        CreatePlayableManager();
        rest = ScaleClip(1, 1);
        grow = ScaleClip(1, 2);
        controller = CreateObjectFromCode<AnimatorController>();
        b = new animtests::ConstantBuilder(controller->GetAllocator());
        // "Idle" goes to "Grow" on the trigger "Dash"; "Moving" is a bool nothing reads.
        const uint32_t dash = animtests::Hash("Dash");
        TransitionConstant* toGrow = b->Transition(1, {b->Condition(1, dash)}, 0.0f);
        StateConstant* idle = b->State("Idle", b->SingleLeaf(0), {toGrow});
        StateConstant* grows = b->State("Grow", b->SingleLeaf(1));
        controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(rest));
        controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(grow));
        controller->SetControllerConstant(b->Controller({b->Machine({idle, grows})}, {{dash, kTriggerType}, {animtests::Hash("Moving"), kBoolType}}), 1);
        controller->InitAfterLoad(0);
        const char* names[] = {"Transform", "Animator", nullptr};
        go = &CreateGameObject("Pad", names);
        native = go->QueryComponent<::Animator>();
        native->SetRuntimeAnimatorController(controller);
        animator = WrapperOf<VE::Animator>(native);
        graph = ::PlayableGraph::Create("managed animation");
        const HPlayableGraph h = graph->GetHandle();
        managedGraph = VP::PlayableGraph{h.m_Handle, h.m_Version};
    }
    void TearDown() override
    {
        GetPlayableManager().DestroyGraph(graph->GetHandle());
        DestroyObjectHighLevel(go);
        DeleteObjectInternal(controller);
        DeleteObjectInternal(rest);
        DeleteObjectInternal(grow);
        delete b;
        DestroyPlayableManager();
    }
    static void Frame()
    {
        GetPlayableManager().SampleTime(1.0f, kFrame, kFrame);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
    }
    static bool AllZero(const VE::AnimatorStateInfo& info)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
        return std::all_of(bytes, bytes + sizeof(info), [](uint8_t b) { return b == 0; });
    }

    AnimationClip* rest = nullptr;
    AnimationClip* grow = nullptr;
    AnimatorController* controller = nullptr;
    animtests::ConstantBuilder* b = nullptr;
    GameObject* go = nullptr;
    ::Animator* native = nullptr;
    VE::Animator* animator = nullptr;
    ::PlayableGraph* graph = nullptr;
    VP::PlayableGraph managedGraph{};
};

TEST_F(AnimationManagedTest, StringToHashIsTheStandardCrcOfTheUtf8Bytes)
{
    struct Case
    {
        const char* name;
        int32_t hash; // worked out from the CRC-32 definition
    } cases[] = {{nullptr, 0}, {"", 0}, {"123456789", int32_t(0xCBF43926u)}, {"\xC3\xA9", int32_t(0x0E048D3Eu)}, {"Base.Grow", int32_t(0x8CD6157Du)}};
    for (const Case& c : cases)
        EXPECT_EQ(VE::Animator::StringToHash(Str(c.name)), c.hash) << (c.name ? c.name : "null");
}

TEST_F(AnimationManagedTest, ATriggerByNameMovesToItsStateAndBadNamesChangeNothing)
{
    Frame();
    ASSERT_EQ(animator->get_layerCount(), 1);
    const int32_t idle = VE::Animator::StringToHash(Str("Base.Idle"));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash(), idle);
    EXPECT_TRUE(AllZero(animator->GetNextAnimatorStateInfo(0))) << "no transition runs";
    EXPECT_TRUE(AllZero(animator->GetCurrentAnimatorStateInfo(5))) << "no such layer";

    bool movingBefore = false;
    ASSERT_EQ(native->GetControllerPlayable()->GetBool(animtests::Hash("Moving"), movingBefore), kParameterDone);
    for (const char* quiet : {"Nope", "Moving", static_cast<const char*>(nullptr)})
    {
        ASSERT_EQ(Raised([&] { animator->SetTrigger(Str(quiet)); }), nullptr) << (quiet ? quiet : "null");
        Frame();
        EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash(), idle) << (quiet ? quiet : "null");
    }
    bool moving = !movingBefore;
    ASSERT_EQ(native->GetControllerPlayable()->GetBool(animtests::Hash("Moving"), moving), kParameterDone);
    EXPECT_EQ(moving, movingBefore) << "a bool is not a trigger";

    animator->SetTrigger(Str("Dash"));
    animator->ResetTrigger(Str("Dash"));
    Frame();
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash(), idle) << "reset before the frame";
    animator->SetTrigger(Str("Dash"));
    Frame();
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash(), VE::Animator::StringToHash(Str("Base.Grow")));
}

TEST_F(AnimationManagedTest, ClipInfosFillTheListInPlace)
{
    Frame();
    ASSERT_EQ(animator->GetCurrentAnimatorClipInfoCount(0), 1);
    EXPECT_EQ(animator->GetNextAnimatorClipInfoCount(0), 0);

    // A larger array is kept; a smaller one is replaced by one of exactly the count.
    VE::AnimatorClipInfoList* big = VE::AnimatorClipInfoList::Create(4);
    for (int i = 0; i < 3; ++i)
        big->Add(VE::AnimatorClipInfo{});
    auto* bigItems = big->_items;
    const int32_t version = big->_version;
    animator->GetCurrentAnimatorClipInfo(0, big);
    EXPECT_EQ(big->_items, bigItems);
    EXPECT_EQ(big->get_Count(), 1);
    EXPECT_EQ(big->_version, version + 1);
    VE::AnimatorClipInfo info = big->get_Item(0);
    EXPECT_EQ(info.get_clip(), WrapperOf<VE::AnimationClip>(rest));
    EXPECT_FLOAT_EQ(info.get_weight(), 1.0f);

    VE::AnimatorClipInfoList* empty = VE::AnimatorClipInfoList::Create(0);
    animator->GetCurrentAnimatorClipInfo(0, empty);
    ASSERT_NE(empty->_items, nullptr);
    EXPECT_EQ(empty->_items->Length(), 1u);
    EXPECT_EQ(empty->get_Count(), 1);

    animator->GetNextAnimatorClipInfo(0, big);
    EXPECT_EQ(big->get_Count(), 0) << "outside a transition the next state has no clips";

    EXPECT_EQ(ClassName(Raised([&] { animator->GetCurrentAnimatorClipInfo(0, nullptr); })), "System.ArgumentNullException");
    // A list of another element type passed where the binding takes any object.
    vexrt::List<int32_t>* ints = vexrt::List<int32_t>::Create(2);
    ints->Add(7);
    vexrt::Exception* wrongList = Raised([&] { VE::icalls::Animator_GetAnimatorClipInfoInternal(animator, 0, 1, VE::ToScripting(ints)); });
    EXPECT_EQ(ClassName(wrongList), "System.ArgumentException");
    EXPECT_EQ(ints->get_Item(0), 7) << "its array is left alone";
}

TEST_F(AnimationManagedTest, ClipInfoNamesOnlyClips)
{
    struct Case
    {
        const char* what;
        int32_t id;
        VE::AnimationClip* expected;
    } cases[] = {{"no clip", 0, nullptr},
                 {"a clip", grow->GetInstanceID(), WrapperOf<VE::AnimationClip>(grow)},
                 {"a game object", go->GetInstanceID(), nullptr},
                 {"nothing loaded", 0x7fff0001, nullptr}};
    for (const Case& c : cases)
    {
        VE::AnimatorClipInfo info{};
        reinterpret_cast<int32_t*>(&info)[0] = c.id;
        EXPECT_EQ(info.get_clip(), c.expected) << c.what;
    }
    EXPECT_NE(VE::icalls::AnimatorClipInfo_InstanceIDToAnimationClipPPtr(go->GetInstanceID()), nullptr) << "the native side keeps its answer";
}

TEST_F(AnimationManagedTest, ClipPropertiesAndScriptMadeClips)
{
    VE::AnimationClip* asset = WrapperOf<VE::AnimationClip>(grow);
    EXPECT_FLOAT_EQ(asset->get_length(), 1.0f);
    EXPECT_FLOAT_EQ(asset->get_frameRate(), 30.0f);
    EXPECT_FALSE(asset->get_legacy());
    EXPECT_FALSE(asset->get_empty());
    EXPECT_TRUE(asset->get_isLooping());
    EXPECT_FALSE(asset->get_hasRootMotion());

    auto* made = vexrt::New<VE::AnimationClip>();
    made->Ctor();
    auto* clip = static_cast<AnimationClip*>(GetCachedPtrFromScriptingWrapper(made));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(clip), static_cast<ScriptingObjectPtr>(made));
    EXPECT_TRUE(made->get_empty());
    EXPECT_FALSE(made->get_isLooping());
    EXPECT_FLOAT_EQ(made->get_frameRate(), clip->GetSampleRate());
    DestroyObjectHighLevel(clip);
    EXPECT_EQ(ClassName(Raised([&] { made->get_length(); })), "System.NullReferenceException");
    EXPECT_EQ(animator->get_runtimeAnimatorController(), WrapperOf<VE::RuntimeAnimatorController>(controller));
}

TEST_F(AnimationManagedTest, TheOverrideCallbackRunsOnlyWithAController)
{
    EXPECT_EQ(ClassName(Raised([] { VE::AnimatorOverrideController::OnInvalidateOverrideController(nullptr); })), "System.NullReferenceException");
    auto* overrides = vexrt::New<VE::AnimatorOverrideController>();
    VE::AnimatorOverrideController::OnInvalidateOverrideController(overrides); // no callback: nothing to do
    static int calls;
    calls = 0;
    overrides->overrideControllerDirty = VE::OnOverrideControllerDirtyCallback::Create(nullptr, [](vexrt::Object*) { ++calls; });
    VE::AnimatorOverrideController::OnInvalidateOverrideController(overrides);
    EXPECT_EQ(calls, 1);
}

// ---- playables ----

TEST_F(AnimationManagedTest, ClipPlayablesRefuseLegacyClipsAndTakeNone)
{
    AnimationClip* legacy = ScaleClip(1, 1, true);
    VA::AnimationClipPlayable refused{};
    vexrt::Exception* e = Raised([&] { refused = VA::AnimationClipPlayable::Create(managedGraph, WrapperOf<VE::AnimationClip>(legacy)); });
    EXPECT_EQ(ClassName(e), "System.ArgumentException");
    EXPECT_EQ(MessageOf(e), "Legacy clips cannot be used in Playables.");
    HPlayable written{reinterpret_cast<void*>(1), 7};
    EXPECT_NE(Raised([&] { VE::icalls::AnimationClipPlayable_CreateHandleInternal_Injected(managedGraph.Native(), WrapperOf<VE::AnimationClip>(legacy), &written); }),
              nullptr);
    EXPECT_TRUE(IsNullHandle(written)) << "the failed creation wrote the null handle before raising";
    DeleteObjectInternal(legacy);

    VA::AnimationClipPlayable none = VA::AnimationClipPlayable::Create(managedGraph, nullptr);
    ASSERT_TRUE(none.GetHandle().IsValid());
    auto* p = HandleTarget<::AnimationClipPlayable>(*none.GetHandle().Native());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetClip(), nullptr);
    VA::AnimationClipPlayable withClip = VA::AnimationClipPlayable::Create(managedGraph, WrapperOf<VE::AnimationClip>(grow));
    withClip.SetApplyFootIK(true);
    EXPECT_TRUE(HandleTarget<::AnimationClipPlayable>(*withClip.GetHandle().Native())->GetApplyFootIK());
    EXPECT_EQ(HandleTarget<::AnimationClipPlayable>(*withClip.GetHandle().Native())->GetClip(), grow);
    EXPECT_EQ(HandleTarget<::AnimationClipPlayable>(*withClip.GetHandle().Native())->GetAssetReference(), grow->GetInstanceID())
        << "the clip is counted as in use while the playable lives";
    EXPECT_EQ(p->GetAssetReference(), 0);
}

TEST_F(AnimationManagedTest, CreationSetsTheInputCountsAndTheRecordsCheckTheirKind)
{
    VA::AnimationMixerPlayable mixer = VA::AnimationMixerPlayable::Create(managedGraph, 3, true);
    EXPECT_EQ(mixer.GetHandle().GetInputCount(), 3);
    VA::AnimationMotionXToDeltaPlayable delta = VA::AnimationMotionXToDeltaPlayable::Create(managedGraph);
    EXPECT_EQ(delta.GetHandle().GetInputCount(), 1);
    EXPECT_TRUE(delta.IsAbsoluteMotion());
    delta.SetAbsoluteMotion(false);
    EXPECT_FALSE(delta.IsAbsoluteMotion());
    EXPECT_EQ(VA::AnimationRemoveScalePlayable::Create(managedGraph, 2).GetHandle().GetInputCount(), 2);

    const VP::Playable general = VA::AnimationMixerPlayable::op_Implicit(mixer);
    EXPECT_EQ(ClassName(Raised([&] { VA::AnimationClipPlayable::op_Explicit(general); })), "System.InvalidCastException");
    EXPECT_TRUE(VA::AnimationMixerPlayable::op_Explicit(general).Equals(mixer));
    EXPECT_FALSE(VA::AnimationMixerPlayable::Create(managedGraph, 3, false).Equals(mixer));
    VA::AnimationClipPlayable fromNull = VA::AnimationClipPlayable::op_Explicit(VP::Playable::get_Null());
    EXPECT_FALSE(fromNull.GetHandle().IsValid());
    EXPECT_FALSE(VA::AnimationLayerMixerPlayable::get_Null().GetHandle().IsValid());

    VP::PlayableGraph stale = managedGraph;
    stale.m_Version += 2;
    VA::AnimationMixerPlayable failed{};
    EXPECT_EQ(ClassName(Raised([&] { failed = VA::AnimationMixerPlayable::Create(stale, 3, false); })), "System.ArgumentException");
}

// Every playable that takes an input count refuses a negative one, as the general playable does.
TEST_F(AnimationManagedTest, ANegativeInputCountIsRefusedByEveryCountedPlayable)
{
    const std::pair<const char*, std::function<void()>> creations[] = {
        {"layer mixer", [&] { VA::AnimationLayerMixerPlayable::Create(managedGraph, -1); }},
        {"mixer", [&] { VA::AnimationMixerPlayable::Create(managedGraph, -1, false); }},
        {"offset", [&] { VA::AnimationOffsetPlayable::Create(managedGraph, VE::Vector3{0, 0, 0}, VE::Quaternion{0, 0, 0, 1}, -1); }},
        {"remove scale", [&] { VA::AnimationRemoveScalePlayable::Create(managedGraph, -1); }},
    };
    for (const auto& [kind, create] : creations)
    {
        vexrt::Exception* e = Raised(create);
        EXPECT_EQ(ClassName(e), "System.ArgumentException") << kind;
        EXPECT_EQ(MessageOf(e), "Playable Input Count cannot be a negative number.") << kind;
    }
    EXPECT_EQ(VA::AnimationLayerMixerPlayable::Create(managedGraph, 0).GetHandle().GetInputCount(), 0);
}

TEST_F(AnimationManagedTest, LayerMasksCheckTheIndexBeforeTheMask)
{
    VA::AnimationLayerMixerPlayable layers = VA::AnimationLayerMixerPlayable::Create(managedGraph, 2);
    ASSERT_EQ(layers.GetHandle().GetInputCount(), 2);
    AvatarMask* mask = CreateObjectFromCode<AvatarMask>();
    VE::AvatarMask* managedMask = WrapperOf<VE::AvatarMask>(mask);
    ASSERT_NE(managedMask, nullptr);
    struct Case
    {
        uint32_t layer;
        VE::AvatarMask* mask;
        const char* raised;
    } cases[] = {{1, managedMask, ""},
                 {2, managedMask, "System.ArgumentOutOfRangeException"},
                 {1, nullptr, "System.ArgumentNullException"},
                 {uint32_t(-1), managedMask, "System.ArgumentOutOfRangeException"},
                 {2, nullptr, "System.ArgumentOutOfRangeException"}};
    for (const Case& c : cases)
        EXPECT_EQ(ClassName(Raised([&] { layers.SetLayerMaskFromAvatarMask(c.layer, c.mask); })), c.raised) << c.layer;
    DeleteObjectInternal(mask);
}

TEST_F(AnimationManagedTest, OffsetsAnswerTheirPoseAndNeutralValuesForNoPlayable)
{
    VA::AnimationOffsetPlayable offset = VA::AnimationOffsetPlayable::Create(managedGraph, VE::Vector3{1, 2, 3}, VE::Quaternion{0, 0, 0, 1}, 1);
    const VE::Vector3 at = offset.GetPosition();
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.y, 2.0f);
    EXPECT_EQ(at.z, 3.0f);
    EXPECT_EQ(offset.GetRotation().w, 1.0f);
    // A zero rotation has no direction: it reads back as the identity.
    const VE::Quaternion zero = VA::AnimationOffsetPlayable::Create(managedGraph, VE::Vector3{0, 0, 0}, VE::Quaternion{0, 0, 0, 0}, 1).GetRotation();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_EQ(zero.w, 1.0f);

    VA::AnimationOffsetPlayable none = VA::AnimationOffsetPlayable::op_Explicit(VP::Playable::get_Null());
    Vector3f position(9, 9, 9);
    Quaternionf rotation(9, 9, 9, 9);
    EXPECT_NE(Raised([&] { VE::icalls::AnimationOffsetPlayable_GetPositionInternal_Injected(none.GetHandle().Native(), &position); }), nullptr);
    EXPECT_NE(Raised([&] { VE::icalls::AnimationOffsetPlayable_GetRotationInternal_Injected(none.GetHandle().Native(), &rotation); }), nullptr);
    EXPECT_EQ(position, Vector3f(0, 0, 0));
    EXPECT_EQ(rotation.x, 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
}

TEST_F(AnimationManagedTest, AControllerPlayableTakesAHandleOnce)
{
    Frame();
    const HPlayable own = native->GetControllerPlayable()->GetHandle();
    const VP::PlayableHandle handle{own.m_Handle, own.m_Version};
    VA::AnimatorControllerPlayable playable = VA::AnimatorControllerPlayable::Make(handle);
    EXPECT_TRUE(playable.GetHandle().IsValid());
    VA::AnimationMixerPlayable mixer = VA::AnimationMixerPlayable::Create(managedGraph, 1, false);
    EXPECT_EQ(ClassName(Raised([&] { playable.SetHandle(mixer.GetHandle()); })), "System.InvalidOperationException");
    EXPECT_TRUE(VP::PlayableHandle::CompareVersion(playable.GetHandle(), handle)) << "the old handle is kept";
    EXPECT_EQ(ClassName(Raised([&] { VA::AnimatorControllerPlayable::Make(mixer.GetHandle()); })), "System.InvalidCastException");
}

TEST_F(AnimationManagedTest, AnimationOutputsTargetAnimators)
{
    VA::AnimationPlayableOutput output = VA::AnimationPlayableOutput::Create(managedGraph, Str("Motion"), animator);
    ASSERT_TRUE(output.GetHandle().IsValid());
    EXPECT_EQ(output.GetTarget(), animator);
    output.SetTarget(nullptr);
    EXPECT_EQ(output.GetTarget(), nullptr);

    VP::PlayableBinding binding = VA::AnimationPlayableBinding::Create(Str("Track"), WrapperOf<VE::AnimationClip>(grow));
    VP::PlayableOutput made = binding.CreateOutput(managedGraph);
    EXPECT_TRUE(made.IsPlayableOutputOfType<VA::AnimationPlayableOutput>());
    EXPECT_EQ(VA::AnimationPlayableOutput::op_Explicit(made).GetTarget(), nullptr);
}
} // namespace
