// The Animator over its controller, frame by frame on a stepped clock: bound outputs, the two
// director stages with their batched update, transform and property writes, culling by
// renderer visibility, the stored form and the script-facing operations.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <cmath>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Skeleton.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/TessikAnimation.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Tests/OldFormReading.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererAnimationBinding.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

using namespace animtests;

// Counts "OnAnimatorMove" as a script that handles it would.
class AnimatorMoveReceiver : public Vexal::Component
{
    VX_DECLARE_OBJECT(AnimatorMoveReceiver, Vexal::Component)
public:
    AnimatorMoveReceiver(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    static inline int s_Calls = 0;
    static void OnMove(void*, int32_t, MessageData&) { ++s_Calls; }
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(AnimatorMoveReceiver, "AnimatorMoveReceiver", 911301, kTypeFlagsNone);

namespace
{
constexpr float kFrame = 1.0f / 30.0f;
const uint32_t kDash = Hash("Dash");

// A clip whose curve on "Pad" goes linearly through (time, scale) keys.
AnimationClip* ScaleClip(const char* name, std::vector<std::pair<float, float>> keys, bool loop = false)
{
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetName(name);
    clip->SetSampleRate(30.0f);
    AnimationCurveVec3 curve;
    for (auto [t, s] : keys)
        curve.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(s, s, s)));
    curve.SetAllLinearSlopes();
    clip->AddScaleCurve(curve, "Pad");
    clip->GetSettings().m_StopTime = keys.back().first;
    clip->GetSettings().m_LoopTime = loop;
    clip->GenerateMuscleClip();
    return clip;
}

// The piecewise-linear scale of `keys` at time t, clamped at both ends.
float ScaleAt(const std::vector<std::pair<float, float>>& keys, float t)
{
    if (t <= keys.front().first)
        return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].first)
        {
            const float u = (t - keys[i - 1].first) / (keys[i].first - keys[i - 1].first);
            return keys[i - 1].second + (keys[i].second - keys[i - 1].second) * u;
        }
    return keys.back().second;
}

class AnimatorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ExecuteRuntimeInitializations();
        GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
        Animator::InitializeClass();
        AnimatorController::InitializeClass();
        AnimatorOverrideController::InitializeClass();
        Rigidbody2D::InitializeClass();
        GetMessageHandlerTable().RegisterHandler(AnimatorMoveReceiver::GetTypeStatic(), kAnimatorMove, &AnimatorMoveReceiver::OnMove, nullptr);
        GetMessageHandlerTable().Build();
    }
    void SetUp() override
    {
        CreatePlayableManager();
        controller = CreateObjectFromCode<AnimatorController>();
        controller->SetName("Pad");
        b = new ConstantBuilder(controller->GetAllocator());
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        DeleteObjectInternal(controller);
        for (AnimationClip* clip : clips)
            DeleteObjectInternal(clip);
        delete b;
        DestroyPlayableManager();
    }

    // "Idle" (clip 0) and "Grow" (clip 1); Idle goes to Grow on the trigger "Dash".
    void MakeController(std::vector<AnimationClip*> stateClips, float transitionDuration = 0.0f, bool writeDefaults = true,
                        std::vector<std::pair<uint32_t, uint32_t>> parameters = {{kDash, kTriggerType}})
    {
        TransitionConstant* dash = b->Transition(1, {b->Condition(1, kDash)}, transitionDuration);
        std::vector<StateConstant*> states;
        for (size_t i = 0; i < stateClips.size(); ++i)
        {
            StateConstant* s = b->State(i == 0 ? "Idle" : "Grow", b->SingleLeaf(uint32_t(i)), i == 0 && stateClips.size() > 1 ? std::vector<TransitionConstant*>{dash} : std::vector<TransitionConstant*>{});
            s->m_WriteDefaultValues = writeDefaults;
            states.push_back(s);
            controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(stateClips[i]));
            clips.push_back(stateClips[i]);
        }
        controller->SetControllerConstant(b->Controller({b->Machine(states)}, parameters), 1);
        controller->InitAfterLoad(0);
    }

    // A second controller, for a second animator; the first is put back when the test is done
    // with it.
    AnimatorController* NewController()
    {
        AnimatorController* first = controller;
        controller = CreateObjectFromCode<AnimatorController>();
        delete b;
        b = new ConstantBuilder(controller->GetAllocator());
        return first;
    }
    void RestoreController(AnimatorController* first)
    {
        DeleteObjectInternal(controller);
        controller = first;
    }

    // A root with the animator (and an "OnAnimatorMove" receiver) and a child "Pad" with a
    // sprite renderer.
    Animator& MakeAnimator(const char* name = "Root", bool moveReceiver = false)
    {
        const char* rootClasses[] = {"Transform", "Animator", moveReceiver ? "AnimatorMoveReceiver" : nullptr, nullptr};
        GameObject& root = CreateGameObject(name, rootClasses);
        const char* padClasses[] = {"Transform", "SpriteRenderer", nullptr};
        GameObject& pad = CreateGameObject("Pad", padClasses);
        pad.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
        objects.push_back(&root);
        Animator& animator = *root.QueryComponent<Animator>();
        animator.SetRuntimeAnimatorController(controller);
        return animator;
    }
    static Transform& Pad(Animator& a) { return *a.GetGameObject().QueryComponent<Transform>()->GetChild(0); }
    static float PadScale(Animator& a) { return Pad(a).GetLocalScale().x; }

    static void Frame(float dt = kFrame)
    {
        GetPlayableManager().SampleTime(1.0f, dt, dt);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
    }

    AnimatorController* controller = nullptr;
    ConstantBuilder* b = nullptr;
    std::vector<AnimationClip*> clips;
    std::vector<GameObject*> objects;
};

const std::vector<std::pair<float, float>> kGrow = {{0.0f, 1.0f}, {1.0f, 2.0f}};

// A clip driving the animator's own transform linearly from zero to `end` in one second: its
// position, or its rotation by an Euler curve in degrees.
AnimationClip* RootClip(const Vector3f& end, bool euler = false, bool loop = false)
{
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetSampleRate(30.0f);
    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, end));
    curve.SetAllLinearSlopes();
    if (euler)
        clip->AddEulerCurve(curve, "");
    else
        clip->AddPositionCurve(curve, "");
    clip->GetSettings().m_StopTime = 1.0f;
    clip->GetSettings().m_LoopTime = loop;
    clip->GenerateMuscleClip();
    return clip;
}
// Along x from 0 to 4.
AnimationClip* RootMoveClip(bool loop = false) { return RootClip(Vector3f(4, 0, 0), false, loop); }
} // namespace

TEST_F(AnimatorTest, ItsGraphIsNamedAfterTheGameObjectWithOneAnimationOutputBoundFirst)
{
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator("Hero");
    PlayableGraph* graph = HandleTarget<PlayableGraph>(a.GetGraphHandle());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->name, "Hero.Animator");
    EXPECT_TRUE(PlayableGraph::IsPlaying(*graph));
    EXPECT_EQ(graph->updatePhase, kDirectorUpdateAnimationBegin);
    ASSERT_EQ(a.GetBoundOutputs().size(), 1u);
    EXPECT_EQ(HandleTarget<Playable>(a.GetBoundOutputs()[0].source), a.GetControllerPlayable());
    EXPECT_TRUE(a.IsBound());
    EXPECT_TRUE(a.IsVisible()) << "culling mode 0 needs no renderer";
    EXPECT_EQ(a.GetLayerCount(), 1);
    EXPECT_TRUE(a.HasBoundPlayables());
}

// The shut-down leaves a clip's and a controller's memory to the exit: unregistering them lets
// go of every link to them, and an animator destroyed after them still comes apart cleanly.
TEST_F(AnimatorTest, AnAnimatorOutlivesItsClipAndControllerLeftToTheExit)
{
    MakeController({ScaleClip("Grow", kGrow, true)});
    Animator& a = MakeAnimator();
    Frame();
    Frame();
    ASSERT_GT(PadScale(a), 1.0f);
    AnimationClip* clip = clips[0];
    ASSERT_GT(clip->GetUsers().Size() + controller->GetUsers().Size(), 0u);
    UnregisterObjectLeavingMemoryToExit(controller);
    UnregisterObjectLeavingMemoryToExit(clip);
    EXPECT_TRUE(IsObjectLeftToProcessExit(controller) && IsObjectLeftToProcessExit(clip));
    EXPECT_EQ(clip->GetUsers().Size(), 0u);
    EXPECT_EQ(controller->GetUsers().Size(), 0u);
    EXPECT_EQ(controller->GetClipUsers().Size(), 0u);
    // Their memory stays theirs: the fixture must not delete them.
    controller = nullptr;
    clips.clear();
    Frame();
    DestroyObjectHighLevel(&a.GetGameObject());
    objects.clear();
    EXPECT_EQ(clip->GetSampleRate(), 30.0f);
}

// Loaded script classes rebuild every animator as after its load.
TEST_F(AnimatorTest, LoadedScriptClassesRebindEveryAnimator)
{
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}})});
    Animator& a = MakeAnimator("Hero");
    Animator& b = MakeAnimator("Other");
    a.ClearBindings();
    b.ClearBindings();
    ASSERT_FALSE(a.IsBound());
    GetDidLoadScriptingClassesCallbacks().Invoke();
    EXPECT_TRUE(a.IsBound());
    EXPECT_TRUE(b.IsBound());
}

TEST_F(AnimatorTest, OverrideListsTakeTheFirstEntryOfAClipAndKeepUnresolvedOverridesOut)
{
    AnimationClip* rest = ScaleClip("Rest", {{0, 1}, {1, 1}});
    AnimationClip* grow = ScaleClip("Grow", kGrow);
    MakeController({rest, grow, rest}); // a base clip used by two states
    clips.pop_back();                   // deleted once
    AnimationClip* big = ScaleClip("Big", {{0, 3}, {1, 3}});
    AnimationClip* other = ScaleClip("Other", {{0, 4}, {1, 4}});
    AnimationClip* gone = ScaleClip("Gone", {{0, 5}, {1, 5}});
    clips.insert(clips.end(), {big, other});
    const int32_t goneID = gone->GetInstanceID();
    DeleteObjectInternal(gone);

    AnimatorOverrideController* over = CreateObjectFromCode<AnimatorOverrideController>();
    over->GetClipsForEdit().push_back({PPtr<AnimationClip>(rest), PPtr<AnimationClip>(big)});
    over->GetClipsForEdit().push_back({PPtr<AnimationClip>(rest), PPtr<AnimationClip>(other)});
    over->GetClipsForEdit().push_back({PPtr<AnimationClip>(grow), PPtr<AnimationClip>(goneID)});
    over->SetController(controller);

    const AnimationClipVector& effective = over->GetAnimationClips();
    ASSERT_EQ(effective.size(), 3u);
    EXPECT_EQ(effective[0].GetInstanceID(), big->GetInstanceID());
    EXPECT_EQ(effective[1].GetInstanceID(), grow->GetInstanceID()) << "an override that does not resolve leaves the base clip";
    EXPECT_EQ(effective[2].GetInstanceID(), big->GetInstanceID());
    EXPECT_EQ(over->GetSortedBaseClips().size(), 2u);
    const AnimationClipVector copy = over->GetAnimationClipsCopy();
    ASSERT_EQ(copy.size(), 2u);
    const bool restFirst = rest->GetInstanceID() < grow->GetInstanceID();
    EXPECT_EQ(copy[restFirst ? 0 : 1].GetInstanceID(), big->GetInstanceID());
    EXPECT_EQ(copy[restFirst ? 1 : 0].GetInstanceID(), goneID);
    EXPECT_EQ(over->GetControllerConstant(), controller->GetControllerConstant());
    ASSERT_NE(over->GetAnimationSetBindings(), nullptr);

    // Without a base nothing is bound and the list stays for when the base comes.
    over->SetController(nullptr);
    EXPECT_EQ(over->GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(over->GetClips().size(), 3u);
    EXPECT_TRUE(over->GetAnimationClips().empty());
    EXPECT_EQ(over->StringFromID(1), "");
    EXPECT_FALSE(over->GetMultiThreadedStateMachine());
    over->SetController(controller);
    EXPECT_NE(over->GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(over->GetAnimationClips()[0].GetInstanceID(), big->GetInstanceID());
    DeleteObjectInternal(over);
}

TEST_F(AnimatorTest, AnAnimatorPlaysAnOverrideControllerWithTheSwappedClipAndFollowsItsBase)
{
    MakeController({ScaleClip("Grow", kGrow)});
    const std::vector<std::pair<float, float>> shrink = {{0.0f, 1.0f}, {1.0f, 0.5f}};
    AnimationClip* swapped = ScaleClip("Shrink", shrink);
    clips.push_back(swapped);
    AnimatorOverrideController* over = CreateObjectFromCode<AnimatorOverrideController>();
    over->GetClipsForEdit().push_back({PPtr<AnimationClip>(clips[0]), PPtr<AnimationClip>(swapped)});
    over->SetController(controller);
    Animator& a = MakeAnimator();
    a.SetRuntimeAnimatorController(over);
    for (int frame = 1; frame <= 10; ++frame)
        Frame();
    EXPECT_NEAR(PadScale(a), ScaleAt(shrink, 10 * kFrame), 1e-4f);

    // A change of the base reaches the animator through the override, which rebuilds.
    controller->NotifyUsers(kDidModifyAnimatorController);
    for (int frame = 1; frame <= 10; ++frame)
        Frame();
    // The rebuilt graph starts over, its first evaluation at time 0.
    EXPECT_NEAR(PadScale(a), ScaleAt(shrink, 9 * kFrame), 1e-4f);
    DestroyObjectHighLevel(objects.back());
    objects.pop_back();
    DeleteObjectInternal(over);
}

TEST(AnimatorOverrideStoredForm, TheDirectFormIsTheBaseThenTheControllerAndThePairs)
{
    const HandLaidBytes stored = HandLaidBytes()
                                     .Text("Swap")
                                     .U32(0)
                                     .U32(0)
                                     .U32(0) // m_Controller
                                     .U32(2) // m_Clips
                                     .U32(0)
                                     .U32(0)
                                     .U32(0)
                                     .U32(0)
                                     .U32(0)
                                     .U32(0) // first pair
                                     .U32(0)
                                     .U32(0)
                                     .U32(0)
                                     .U32(0)
                                     .U32(0)
                                     .U32(0); // second pair
    AnimatorOverrideController* over = CreateObjectFromCode<AnimatorOverrideController>();
    DirectBinaryRead reader;
    reader.GetCursor().Init(stored.data.data(), stored.data.size());
    over->Transfer(reader);
    EXPECT_EQ(reader.GetCursor().GetPosition(), stored.data.size());
    EXPECT_STREQ(over->GetName(), "Swap");
    EXPECT_EQ(over->GetClips().size(), 2u);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer(0);
    writer.GetCursor().InitWrite(bytes);
    over->Transfer(writer);
    writer.GetCursor().CompleteWriting();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), stored.data);
    DeleteObjectInternal(over);
}

namespace
{
AnimatorHandleDescription TransformHandle(const char* path, uint32_t attribute)
{
    AnimatorHandleDescription d;
    d.pathHash = BindingPathHash(path);
    d.attribute = attribute;
    d.classID = Transform::GetTypeStatic()->persistentTypeID;
    d.path = path;
    d.propertyName = "m_LocalPosition";
    return d;
}

GenericBinding ActiveBinding(const char* path)
{
    GenericBinding b;
    CreateGenericBinding(*GetAnimationBindingRegistry(), path, GameObject::GetTypeStatic(), 0, "m_IsActive", false, b);
    return b;
}
} // namespace

TEST(AnimatorHandleResolution, TransformsResolveThroughTheSkeletonAndPropertiesThroughTheSetBindings)
{
    SkeletonNode nodes[2];
    nodes[0].m_ParentId = -1;
    nodes[1].m_ParentId = 0;
    uint32_t ids[2] = {0, BindingPathHash("Pad")};
    Skeleton skeleton;
    skeleton.m_Count = 2;
    skeleton.m_Node.Set(nodes);
    skeleton.m_ID.Set(ids);
    int32_t slots[6] = {-1, -1, -1, 4, 5, 6};
    BindingValues values;
    values.nodeCount = 2;
    values.nodeSlots = slots;
    GenericBinding generic[3];
    for (int i = 0; i < 3; ++i)
    {
        generic[i].path = 10u + uint32_t(i);
        generic[i].attribute = 20u + uint32_t(i);
    }
    AnimationSetBindings set;
    set.floatBindingCount = 3;
    set.floatBindings = generic;
    set.intBindingCount = 1;
    set.intBindings = generic + 2;
    set.objectBindingCount = 2;
    set.objectBindings = generic + 1;
    const AnimatorHandleConstant constant{&skeleton, &values, &set};

    struct Case
    {
        AnimatorHandleDescription description;
        int32_t valueIndex, node;
        const char* warning;
    };
    auto property = [](uint32_t path, uint32_t attribute, int32_t boundType) {
        AnimatorHandleDescription d;
        d.pathHash = path;
        d.attribute = attribute;
        d.boundType = boundType;
        return d;
    };
    const Case cases[] = {
        {TransformHandle("Pad", kHandlePosition), 4, 1, nullptr},
        {TransformHandle("Pad", kHandleRotation), 5, 1, nullptr},
        {TransformHandle("Pad", kHandleEulerRotation), 5, 1, nullptr},
        {TransformHandle("Pad", kHandleScale), 6, 1, nullptr},
        {TransformHandle("Nowhere", kHandlePosition), -1, -1, "Could not resolve 'Nowhere' because it is not a child Transform in the Animator hierarchy."},
        {TransformHandle("Pad", 7), -1, 1, "Could not resolve 'Pad' for property m_LocalPosition"},
        {property(11, 21, 5), 1, -1, nullptr},  // float bindings
        {property(12, 22, 10), 2, -1, nullptr}, // float bindings
        {property(12, 22, 11), 0, -1, nullptr}, // int bindings
        {property(12, 22, 9), 1, -1, nullptr},  // object-reference bindings
        {property(12, 22, 8), -1, -1, nullptr}, // resolves to nothing
        {property(12, 21, 5), -1, -1, nullptr}, // path and attribute must both match
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        AnimatorHandleDescription d = c.description;
        AnimatorHandles::ResolveHandle(d, constant);
        SCOPED_TRACE(testing::Message() << d.path.c_str() << " " << d.attribute << " " << d.boundType);
        EXPECT_EQ(d.valueIndex, c.valueIndex);
        EXPECT_EQ(d.skeletonNodeIndex, c.node);
        EXPECT_EQ(log.Count(c.warning ? c.warning : "Could not resolve"), c.warning ? 1 : 0);
    }
    ScopedLogCapture log;
    AnimatorHandleDescription d = TransformHandle("Pad", kHandlePosition);
    AnimatorHandles::ResolveHandle(d, AnimatorHandleConstant{nullptr, &values, &set});
    EXPECT_EQ(log.Count("Could not resolve 'Pad' because the avatar is invalid. Please assign a valid Avatar or create one with AvatarBuilder."), 1);
}

TEST_F(AnimatorTest, TheHandlesClipKeepsAHandledPropertyInTheAnimatorsBindings)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    Frame();
    AnimatorHandles& handles = a.GetHandles();
    const GenericBinding active = ActiveBinding("Pad");
    AnimatorHandleDescription property;
    property.pathHash = active.path;
    property.attribute = active.attribute;
    property.classID = GameObject::GetTypeStatic()->persistentTypeID;
    property.path = "Pad";
    property.propertyName = "m_IsActive";
    property.boundType = 7;
    handles.AddDescription(property);
    handles.AddDescription(TransformHandle("Pad", kHandleRotation));
    handles.AddDescription(TransformHandle("Pad", 7));     // no curve for an unknown channel
    controller->NotifyUsers(kDidModifyAnimatorController); // the animator rebinds at its next frame
    Frame();

    // No controller clip switches the pad: the handles' clip brings the property in.
    EXPECT_GE(handles.GetDescriptions()[0].valueIndex, 0);
    AnimationClip* clip = handles.GetHandlesClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetHideFlags(), 61u);
    EXPECT_EQ(clip->GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    EXPECT_FALSE(handles.IsHandlesClipDirty());

    // The controller's clip still plays over the animator's own bindings.
    for (int frame = 1; frame <= 10; ++frame)
        Frame();
    EXPECT_NEAR(PadScale(a), ScaleAt(kGrow, 10 * kFrame), 1e-4f);
    EXPECT_TRUE(Pad(a).GetGameObject().IsActive());
}

TEST_F(AnimatorTest, PropertyHandlesCarryValuesAroundTheEvaluationAndForgetDestroyedObjects)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    const char* classes[] = {"Transform", nullptr};
    Transform& extra = *CreateGameObject("Extra", classes).QueryComponent<Transform>();
    extra.SetParent(a.GetGameObject().QueryComponent<Transform>());
    Frame();
    AnimatorHandles& handles = a.GetHandles();
    AnimatorPropertyHandle property;
    property.binding = ActiveBinding("Extra");
    property.target = &extra;
    handles.AddPropertyHandle(property);
    handles.AddTransformHandle(&extra);
    controller->NotifyUsers(kDidModifyAnimatorController);
    Frame();
    EXPECT_EQ(handles.GetTransformHandles()[0].access, extra.GetTransformAccess());
    AnimatorPropertyHandle& bound = handles.GetPropertyHandles()[0];
    EXPECT_EQ(bound.bound.targetObject, &extra.GetGameObject());
    EXPECT_EQ(bound.value, 1.0f) << "read before the evaluation";

    // A value the evaluation changed is written back once.
    bound.value = 0.0f;
    bound.dirty = true;
    handles.WriteBack();
    EXPECT_FALSE(extra.GetGameObject().IsActive());
    EXPECT_FALSE(bound.dirty);
    handles.ReadPropertyHandles();
    EXPECT_EQ(bound.value, 0.0f);

    DestroyObjectHighLevel(&extra.GetGameObject());
    EXPECT_EQ(handles.GetTransformHandles()[0].transform, nullptr);
    EXPECT_EQ(bound.target, nullptr);
    EXPECT_EQ(bound.bound.targetObject, nullptr);
    Frame(); // nothing left to read or write
}

TEST_F(AnimatorTest, TheDefaultStateScalesThePadAsItsClipSaysFrameByFrame)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    EXPECT_FLOAT_EQ(PadScale(a), 1.0f) << "nothing written before the first frame";
    for (int frame = 1; frame <= 30; ++frame)
    {
        Frame();
        if (frame == 1 || frame == 15 || frame == 30)
        {
            AnimatorStateInfo info;
            ASSERT_TRUE(a.GetAnimatorStateInfo(0, kCurrentState, info));
            EXPECT_NEAR(info.normalizedTime, frame * kFrame, 1e-5f) << frame;
            EXPECT_NEAR(PadScale(a), ScaleAt(kGrow, frame * kFrame), 1e-4f) << frame;
        }
    }
    EXPECT_NEAR(PadScale(a), 2.0f, 1e-4f);
}

// An output of weight 0.5 alone is blended, not written straight: half-way from the defaults.
TEST_F(AnimatorTest, ALoneOutputOfHalfWeightLandsHalfWayFromTheDefaults)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    ASSERT_EQ(a.GetBoundOutputs().size(), 1u);
    PlayableOutput* output = HandleTarget<PlayableOutput>(a.GetBoundOutputs()[0].output);
    ASSERT_NE(output, nullptr);
    output->weight = 0.5f;
    for (int frame = 1; frame <= 15; ++frame)
        Frame();
    EXPECT_NEAR(PadScale(a), 1.0f + 0.5f * (ScaleAt(kGrow, 15 * kFrame) - 1.0f), 1e-4f);
}

// The controller's first evaluation lasts from its first frame with time to the end of that
// frame's prepare stage, for animators that run no script as well.
TEST_F(AnimatorTest, TheFirstEvaluationOfEachControllerEndsWithItsFirstFrameWithTime)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& first = MakeAnimator("First");
    Animator& second = MakeAnimator("Second");
    auto stage = [&](Animator& a) { return a.GetControllerPlayable()->GetControllerMemory()->m_FirstEval; };
    Frame(0.0f);
    EXPECT_EQ(stage(first), 0u) << "a frame without time does not start it";
    EXPECT_EQ(stage(second), 0u);
    GetPlayableManager().SampleTime(1.0f, kFrame, kFrame);
    GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
    EXPECT_EQ(stage(first), 2u);
    EXPECT_EQ(stage(second), 2u);
    GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
    Frame();
    EXPECT_EQ(stage(first), 2u);
    EXPECT_EQ(stage(second), 2u);
}

TEST_F(AnimatorTest, ATriggerMovesIntoTheGrowingStateAndIsConsumed)
{
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(PadScale(a), 1.0f);
    EXPECT_EQ(a.SetTrigger(Animator::StringToHash("Dash")), kParameterDone);
    EXPECT_EQ(a.SetTrigger(Animator::StringToHash("Nope")), kParameterNotFound);
    bool value = true;
    for (int frame = 0; frame < 20; ++frame)
    {
        Frame();
        AnimatorStateInfo info;
        ASSERT_TRUE(a.GetAnimatorStateInfo(0, kCurrentState, info));
        if (info.nameID == Hash("Grow") && !a.IsInTransition(0))
        {
            EXPECT_NEAR(PadScale(a), ScaleAt(kGrow, info.normalizedTime), 1e-4f) << frame;
        }
    }
    AnimatorStateInfo info;
    ASSERT_TRUE(a.GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(info.nameID, Hash("Grow"));
    EXPECT_GT(PadScale(a), 1.5f);
    ASSERT_EQ(a.GetControllerPlayable()->GetBool(kDash, value), kParameterDone);
    EXPECT_FALSE(value) << "the trigger resets once its transition is taken";
}

// A clip's curve on the animator's own "Speed" drives the float parameter of that name: the
// parameter reads the curve each frame and refuses script writes.
TEST_F(AnimatorTest, AClipCurveOnAnAnimatorParameterDrivesItAndRefusesScriptWrites)
{
    const uint32_t speed = Hash("Speed");
    AnimationClip* clip = ScaleClip("Run", kGrow);
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 2.0f));
    curve.AddKey(KeyframeTpl<float>(1.0f, 5.0f));
    curve.SetAllLinearSlopes();
    clip->AddFloatCurve(curve, "", Animator::GetTypeStatic(), "Speed", 0);
    clip->GenerateMuscleClip();
    MakeController({clip}, 0.0f, true, {{kDash, kTriggerType}, {speed, kFloatType}});
    Animator& a = MakeAnimator();
    AnimatorControllerPlayable& playable = *a.GetControllerPlayable();
    for (int frame = 1; frame <= 15; ++frame)
        Frame();
    float value = -1.0f;
    ASSERT_EQ(playable.GetFloat(speed, value), kParameterDone);
    // 2 + 3 t at t = 15 frames.
    EXPECT_NEAR(value, 2.0f + 3.0f * (15 * kFrame), 1e-4f);
    EXPECT_EQ(playable.SetFloat(speed, 9.0f), kParameterDrivenByCurve);
    ASSERT_EQ(playable.GetFloat(speed, value), kParameterDone);
    EXPECT_NEAR(value, 2.0f + 3.0f * (15 * kFrame), 1e-4f) << "the refused write left the value";
    EXPECT_EQ(playable.SetTrigger(kDash), kParameterDone) << "a parameter no curve drives still takes writes";
    Frame();
    ASSERT_EQ(playable.GetFloat(speed, value), kParameterDone);
    EXPECT_NEAR(value, 2.0f + 3.0f * (16 * kFrame), 1e-4f);
}

TEST_F(AnimatorTest, ACrossfadeBlendsTheTwoStatesScalesByItsWeight)
{
    const std::vector<std::pair<float, float>> big = {{0.0f, 3.0f}, {1.0f, 3.0f}};
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Big", big)}, 0.5f);
    Animator& a = MakeAnimator();
    Frame();
    a.SetTrigger(kDash);
    bool sawHalfway = false;
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame();
        if (!a.IsInTransition(0))
            continue;
        const StateMachineMemory& memory = *a.GetControllerPlayable()->GetLayerStateMachineMemory(0);
        const float w = memory.m_TransitionTime;
        EXPECT_NEAR(PadScale(a), 1.0f + 2.0f * w, 1e-4f) << frame;
        sawHalfway |= std::fabs(w - 0.5f) < 0.04f;
    }
    EXPECT_TRUE(sawHalfway);
    EXPECT_NEAR(PadScale(a), 3.0f, 1e-4f);
}

TEST_F(AnimatorTest, TwoOutputsOfOneAnimatorKeepOneRecordWithTheOwnControllerFirst)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    PlayableGraph* other = PlayableGraph::Create("script");
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*other, "extra");
    output->SetAnimationTarget(&a);
    output->SetAnimationTarget(&a);
    EXPECT_EQ(a.GetBoundOutputs().size(), 2u) << "the same output is listed once";
    auto& clip = *CreateAnimationPlayable<AnimationClipPlayable>(*other);
    output->SetSourcePlayable(&clip);
    ASSERT_EQ(a.GetBoundOutputs().size(), 2u);
    EXPECT_EQ(HandleTarget<Playable>(a.GetBoundOutputs()[0].source), a.GetControllerPlayable());
    output->SetAnimationTarget(nullptr);
    EXPECT_EQ(a.GetBoundOutputs().size(), 1u);
    GetPlayableManager().DestroyGraph(other->GetHandle());
}

// The update keeps its list of the stages' animators from frame to frame; every change of an
// output, its source or its target, and an animator going, makes it list them again.
TEST_F(AnimatorTest, TheStagesListTheirAnimatorsAgainOnlyWhenAnOutputSourceOrTargetChanges)
{
    MakeController({ScaleClip("Grow", kGrow, true)});
    Animator& a = MakeAnimator("A");
    Animator& b = MakeAnimator("B");
    float t = 0.0f;
    auto frame = [&t] {
        Frame();
        t += kFrame;
    };
    frame();
    const uint64_t listed = AnimatorCandidateCollections();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(AnimatorCandidateCollections(), listed) << "nothing changed";
    EXPECT_NEAR(PadScale(a), ScaleAt(kGrow, t), 1e-4f);

    // A new animator's output joins the stages.
    Animator& c = MakeAnimator("C");
    const float cStart = t;
    frame();
    frame();
    EXPECT_NEAR(PadScale(c), ScaleAt(kGrow, t - cStart), 1e-4f) << "the new animator plays";
    const uint64_t withC = AnimatorCandidateCollections();
    EXPECT_GT(withC, listed);

    // A script output moved from one animator to another takes its clip along.
    PlayableGraph* other = PlayableGraph::Create("script");
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*other, "extra");
    auto& shrink = *CreateAnimationPlayable<AnimationClipPlayable>(*other);
    AnimationClip* half = ScaleClip("Half", {{0, 0.5f}, {1, 0.5f}});
    clips.push_back(half);
    shrink.SetClip(half);
    output->SetSourcePlayable(&shrink);
    output->SetAnimationTarget(&a);
    PlayableGraph::Play(*other);
    frame();
    EXPECT_GT(AnimatorCandidateCollections(), withC);
    EXPECT_NEAR(PadScale(a), 0.5f, 1e-4f) << "the later output, of full weight, wins";
    output->SetAnimationTarget(&c);
    frame();
    EXPECT_NEAR(PadScale(c), 0.5f, 1e-4f);
    EXPECT_NEAR(PadScale(a), ScaleAt(kGrow, t), 1e-4f) << "the animator left alone plays its controller again";
    // A new source on the same output, for the same target.
    auto& twice = *CreateAnimationPlayable<AnimationClipPlayable>(*other);
    AnimationClip* doubled = ScaleClip("Double", {{0, 2.0f}, {1, 2.0f}});
    clips.push_back(doubled);
    twice.SetClip(doubled);
    output->SetSourcePlayable(&twice);
    frame();
    EXPECT_NEAR(PadScale(c), 2.0f, 1e-4f) << "the output's new source plays";
    // Letting go of a target rebinds nothing and moves no playable.
    output->SetAnimationTarget(nullptr);
    frame();
    EXPECT_NEAR(PadScale(c), ScaleAt(kGrow, t - cStart), 1e-4f) << "the output's clip left with it";

    // An animator destroyed between frames is not visited.
    GameObject* gone = &b.GetGameObject();
    objects.erase(std::find(objects.begin(), objects.end(), gone));
    DestroyObjectHighLevel(gone);
    const uint64_t beforeDestroy = AnimatorCandidateCollections();
    frame();
    EXPECT_GT(AnimatorCandidateCollections(), beforeDestroy);
    EXPECT_NEAR(PadScale(a), ScaleAt(kGrow, t), 1e-4f);
    GetPlayableManager().DestroyGraph(other->GetHandle());
}

// The evaluate stage takes the prepare stage's records while nothing they depend on moved; after
// a script changed an animator between the two stages (hid, rebound, enabled, made or destroyed
// one) it walks the animators again, and sees the change.
TEST_F(AnimatorTest, TheEvaluateStageWalksAgainAfterAChangeBetweenTheStages)
{
    MakeController({ScaleClip("Three", {{0, 3}, {1, 3}}, true)});
    Animator& a = MakeAnimator("A");
    Animator& b = MakeAnimator("B");
    b.SetEnabled(false);
    Frame();
    Frame();
    const auto frameWith = [](const std::function<void()>& between) {
        const uint64_t reused = AnimatorRecordsReused();
        GetPlayableManager().SampleTime(1.0f, kFrame, kFrame);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
        between();
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
        return AnimatorRecordsReused() - reused;
    };
    EXPECT_EQ(frameWith([] {}), 1u) << "a steady frame keeps its records";
    EXPECT_EQ(PadScale(a), 3.0f);
    EXPECT_EQ(PadScale(b), 1.0f) << "a disabled animator writes nothing";
    Pad(a).SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(frameWith([&] { a.SetVisible(false); }), 0u) << "hidden";
    EXPECT_EQ(PadScale(a), 1.0f) << "a hidden animator is not evaluated";
    a.SetVisible(true);
    AnimatorController* first = NewController();
    MakeController({ScaleClip("Five", {{0, 5}, {1, 5}}, true)});
    EXPECT_EQ(frameWith([&] { a.SetRuntimeAnimatorController(controller); }), 0u) << "rebound";
    EXPECT_EQ(PadScale(a), 5.0f);
    a.SetRuntimeAnimatorController(first);
    RestoreController(first);
    EXPECT_EQ(frameWith([&] { b.SetEnabled(true); }), 0u) << "enabled";
    EXPECT_EQ(PadScale(b), 3.0f);
    Animator* c = nullptr;
    EXPECT_EQ(frameWith([&] { c = &MakeAnimator("C"); }), 0u) << "made";
    EXPECT_EQ(PadScale(*c), 3.0f);
    EXPECT_EQ(frameWith([&] {
                  GameObject* gone = &b.GetGameObject();
                  objects.erase(std::find(objects.begin(), objects.end(), gone));
                  DestroyObjectHighLevel(gone);
              }),
              0u)
        << "destroyed";
    EXPECT_EQ(PadScale(a), 3.0f);
    EXPECT_EQ(frameWith([] {}), 1u) << "steady again";
}

TEST_F(AnimatorTest, ARingOfMixersBoundToTheAnimatorIsLeftOutOfItsBindingsAndPasses)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    PlayableGraph* other = PlayableGraph::Create("script");
    auto& first = *CreateAnimationPlayable<AnimationMixerPlayable>(*other);
    auto& second = *CreateAnimationPlayable<AnimationLayerMixerPlayable>(*other);
    ASSERT_TRUE(Playable::Connect(&first, &second, 0, -1));
    ASSERT_TRUE(Playable::Connect(&second, &first, 0, -1));
    first.SetInputWeight(0, 1.0f);
    second.SetInputWeight(0, 1.0f);
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*other, "ring");
    output->SetAnimationTarget(&a);
    output->SetSourcePlayable(&first);
    ASSERT_EQ(a.GetBoundOutputs().size(), 2u);
    for (int frame = 1; frame <= 3; ++frame)
        Frame();
    EXPECT_NEAR(PadScale(a), ScaleAt(kGrow, 3 * kFrame), 1e-4f) << "the controller's own output still plays";
    EXPECT_FALSE(first.IsBound());
    output->SetAnimationTarget(nullptr);
    GetPlayableManager().DestroyGraph(other->GetHandle());
}

TEST_F(AnimatorTest, CullingModesDecideWhichPassesAnInvisibleAnimatorRuns)
{
    MakeController({ScaleClip("Grow", kGrow)});
    struct Case
    {
        int32_t mode;
        bool statesStep, padWritten; // the states step with the root-motion pass
    };
    for (const Case& c : {Case{kCullAlwaysAnimate, true, true}, Case{kCullUpdateTransforms, true, false}, Case{kCullCompletely, false, false}})
    {
        Animator& a = MakeAnimator("Root", true);
        a.SetCullingMode(c.mode);
        AnimatorMoveReceiver::s_Calls = 0;
        EXPECT_EQ(a.IsVisible(), c.mode == kCullAlwaysAnimate) << "the pad's renderer is not in a scene";
        EXPECT_EQ(a.GetWatchedRenderers().size(), c.mode == kCullAlwaysAnimate ? 0u : 1u);
        // The first frame evaluates every mode once: the avatar memory is new.
        Frame();
        const float afterFirst = PadScale(a);
        EXPECT_EQ(AnimatorMoveReceiver::s_Calls, 1) << c.mode << ": the first frame's root-motion pass";
        Frame();
        Frame();
        EXPECT_EQ(AnimatorMoveReceiver::s_Calls, c.statesStep ? 3 : 1) << c.mode;
        AnimatorStateInfo info;
        a.GetAnimatorStateInfo(0, kCurrentState, info);
        EXPECT_EQ(info.normalizedTime > 1.5f * kFrame, c.statesStep) << c.mode;
        EXPECT_EQ(PadScale(a) != afterFirst, c.padWritten) << c.mode;
        DestroyObjectHighLevel(objects.back());
        objects.pop_back();
    }
}

TEST_F(AnimatorTest, ARendererThatBecomesVisibleWakesItsAnimator)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    a.SetCullingMode(kCullCompletely);
    ASSERT_FALSE(a.IsVisible());
    SpriteRenderer& renderer = *Pad(a).GetGameObject().QueryComponent<SpriteRenderer>();
    renderer.BecameVisible();
    EXPECT_TRUE(a.IsVisible());
    renderer.BecameInvisible();
    EXPECT_FALSE(a.IsVisible());
    DestroyObjectHighLevel(&renderer);
    EXPECT_TRUE(a.GetWatchedRenderers().empty());
}

// Only a renderer the scene holds counts when visibility is worked out again: one out of the
// scene keeps its visible flag but makes nothing visible.
TEST_F(AnimatorTest, ARendererOutOfTheSceneDoesNotKeepItsAnimatorVisible)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    a.SetCullingMode(kCullCompletely);
    SpriteRenderer& renderer = *Pad(a).GetGameObject().QueryComponent<SpriteRenderer>();
    renderer.BecameVisible();
    ASSERT_TRUE(a.IsVisible()) << "the event itself makes it visible";
    ASSERT_TRUE(renderer.IsVisible());
    ASSERT_FALSE(renderer.IsInScene());
    a.SetCullingMode(kCullUpdateTransforms); // watches the renderers again
    EXPECT_FALSE(a.IsVisible());
}

namespace
{
double s_ClockNow = 0.0;
}

// Waking up, an animator is updated at once; only one that skipped everything while invisible
// (culling mode 2), or one still in its first evaluation, runs the root-motion pass then, which
// sends "OnAnimatorMove".
TEST_F(AnimatorTest, AWakingAnimatorRunsTheRootMotionPassAtOnceInCullingModeTwoOrItsFirstEvaluation)
{
    ScopedSlotInstall<TimeSinceStartupFunction> clock(gTimeSinceStartup, [] { return s_ClockNow; });
    TimeManager* time = CreateObjectFromCode<TimeManager>();
    SetGlobalManager(kTimeManagerSlot, time);
    struct Installed
    {
        TimeManager* time;
        ~Installed()
        {
            SetGlobalManager(kTimeManagerSlot, nullptr);
            DeleteObjectInternal(time);
        }
    } installed{time};
    time->Update();
    s_ClockNow += kFrame;
    time->Update();
    ASSERT_GT(time->GetDeltaTime(), 0.0f) << "a frame with time: the wake-up updates";
    MakeController({RootMoveClip()});
    struct Case
    {
        int32_t mode;
        int frames; // before the wake-up
        int calls;
    };
    // Before its first frame an animator is in its first evaluation, which runs the pass too.
    for (const Case& c : {Case{kCullUpdateTransforms, 2, 0}, Case{kCullCompletely, 2, 1}, Case{kCullUpdateTransforms, 0, 1}})
    {
        Animator& a = MakeAnimator("Mover", true);
        a.SetCullingMode(c.mode);
        for (int i = 0; i < c.frames; ++i)
            Frame();
        ASSERT_FALSE(a.IsVisible());
        const int before = AnimatorMoveReceiver::s_Calls;
        Pad(a).GetGameObject().QueryComponent<SpriteRenderer>()->BecameVisible();
        EXPECT_EQ(AnimatorMoveReceiver::s_Calls - before, c.calls) << "culling mode " << c.mode << " after " << c.frames << " frames";
        DestroyObjectHighLevel(objects.back());
        objects.pop_back();
    }
}

TEST_F(AnimatorTest, DeactivatingWithoutKeepingStateStartsTheControllerOver)
{
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Grow", kGrow)});
    for (bool keep : {false, true})
    {
        Animator& a = MakeAnimator();
        a.SetKeepStateOnDisable(keep);
        Frame();
        a.SetTrigger(kDash);
        Frame();
        Frame();
        a.GetGameObject().SetActive(false);
        a.GetGameObject().SetActive(true);
        Frame();
        AnimatorStateInfo info;
        ASSERT_TRUE(a.GetAnimatorStateInfo(0, kCurrentState, info));
        EXPECT_EQ(info.nameID, keep ? Hash("Grow") : Hash("Idle")) << keep;
        DestroyObjectHighLevel(objects.back());
        objects.pop_back();
    }
}

// The defaults a state writes are the scene's values at the first binding while the state is
// kept: a rebind after re-enabling does not take the values the scene holds by then. The flag
// is set after the animator bound, and takes effect at the next disable.
TEST_F(AnimatorTest, AKeptStateWritesTheDefaultsSavedAtItsFirstBinding)
{
    // "Idle" holds the root still and leaves the pad's scale to its default.
    MakeController({RootClip(Vector3f(0, 0, 0)), ScaleClip("Grow", kGrow)});
    for (bool keep : {false, true})
    {
        Animator& a = MakeAnimator();
        ASSERT_TRUE(a.IsBound());
        a.SetKeepStateOnDisable(keep);
        Frame();
        ASSERT_FLOAT_EQ(PadScale(a), 1.0f);
        a.GetGameObject().SetActive(false);
        Pad(a).SetLocalScale(Vector3f(3, 3, 3));
        a.GetGameObject().SetActive(true);
        Frame();
        EXPECT_FLOAT_EQ(PadScale(a), keep ? 1.0f : 3.0f) << (keep ? "kept: the saved default" : "started over: the scene's value");
        DestroyObjectHighLevel(objects.back());
        objects.pop_back();
    }
}

TEST_F(AnimatorTest, ScriptQueriesWithoutABoundOutputAnswerNeutrally)
{
    const char* classes[] = {"Transform", "Animator", nullptr};
    GameObject& go = CreateGameObject("Lonely", classes);
    objects.push_back(&go);
    Animator& a = *go.QueryComponent<Animator>();
    EXPECT_EQ(Animator::StringToHash(nullptr), 0);
    EXPECT_EQ(Animator::StringToHash(""), 0);
    EXPECT_EQ(Animator::StringToHash("Dash"), int32_t(Hash("Dash")));
    EXPECT_EQ(a.SetTrigger(kDash), 64);
    EXPECT_EQ(a.ResetTrigger(kDash), 64);
    EXPECT_EQ(a.GetLayerCount(), 0);
    EXPECT_FALSE(a.HasBoundPlayables());
    EXPECT_FALSE(a.IsInTransition(0));
    EXPECT_FALSE(a.HasRootMotion());
    AnimatorStateInfo info;
    info.nameID = 77;
    EXPECT_FALSE(a.GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(info.nameID, 77u) << "the output is left alone";
    EXPECT_EQ(a.GetAnimatorClipInfoCount(0, true), 0);
}

// ---- The stored form ----
namespace
{
// Laid out by hand: the Behaviour base (game object, enabled, padding), the two references,
// culling mode 2, update mode 1, root motion on, linear blending off, padding, transform
// hierarchy off, constant sampling on, keep state on, padding.
const HandLaidBytes kStoredAnimator = HandLaidBytes()
                                          .U32(0)
                                          .U32(0)
                                          .U32(0)
                                          .U8(1)
                                          .Align() // m_GameObject, m_Enabled
                                          .U32(0)
                                          .U32(0)
                                          .U32(0) // m_Avatar
                                          .U32(0)
                                          .U32(0)
                                          .U32(0) // m_Controller
                                          .U32(2)
                                          .U32(1) // m_CullingMode, m_UpdateMode
                                          .U8(1)
                                          .U8(0)
                                          .Align() // m_ApplyRootMotion, m_LinearVelocityBlending
                                          .U8(0)
                                          .U8(1)
                                          .U8(1)
                                          .Align(); // the three hierarchy and state flags

// What files of version 2 stored: "m_AnimatePhysics" after the linear blending flag.
struct AnimatorVersion2
{
    PPtr<Object> m_GameObject;
    uint8_t m_Enabled = 1;
    PPtr<Object> m_Avatar;
    PPtr<Object> m_Controller;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 2;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_AnimatePhysics = true;
    bool withAnimatePhysics = true;
    static const char* GetTypeString() { return "Animator"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_GameObject);
        TRANSFER(m_Enabled);
        transfer.Align();
        TRANSFER(m_Avatar);
        TRANSFER(m_Controller);
        TRANSFER(m_CullingMode);
        TRANSFER(m_UpdateMode);
        TRANSFER(m_ApplyRootMotion);
        TRANSFER(m_LinearVelocityBlending);
        if (withAnimatePhysics)
            TRANSFER(m_AnimatePhysics);
        transfer.Align();
    }
};

} // namespace

TEST(AnimatorStoredForm, TheDirectFormReadsAndWritesTheHandLaidRecord)
{
    Animator* stored = CreateObjectFromCode<Animator>();
    DirectBinaryRead reader;
    reader.GetCursor().Init(kStoredAnimator.data.data(), kStoredAnimator.data.size());
    stored->Transfer(reader);
    EXPECT_EQ(reader.GetCursor().GetPosition(), kStoredAnimator.data.size());
    EXPECT_EQ(stored->GetCullingMode(), kCullCompletely);
    EXPECT_EQ(stored->GetUpdateMode(), kAnimatorUpdateAnimatePhysics);
    EXPECT_TRUE(stored->GetApplyRootMotion());
    EXPECT_FALSE(stored->GetLinearVelocityBlending());
    EXPECT_FALSE(stored->GetHasTransformHierarchy());
    EXPECT_TRUE(stored->GetAllowConstantClipSamplingOptimization());
    EXPECT_TRUE(stored->GetKeepStateOnDisable());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer(0);
    writer.GetCursor().InitWrite(bytes);
    stored->Transfer(writer);
    writer.GetCursor().CompleteWriting();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), kStoredAnimator.data);
    DeleteObjectInternal(stored);
}

TEST(AnimatorStoredForm, VersionTwoTakesItsUpdateModeFromAnimatePhysics)
{
    struct Case
    {
        bool present, animatePhysics;
        int32_t expected;
    };
    for (const Case& c : {Case{true, true, kAnimatorUpdateAnimatePhysics}, Case{true, false, kAnimatorUpdateNormal}, Case{false, false, kAnimatorUpdateNormal}})
    {
        Animator* animator = CreateObjectFromCode<Animator>();
        AnimatorVersion2 old;
        old.withAnimatePhysics = c.present;
        old.m_AnimatePhysics = c.animatePhysics;
        ReadOldForm(*animator, old);
        EXPECT_EQ(animator->GetUpdateMode(), c.expected) << c.present << c.animatePhysics;
        DeleteObjectInternal(animator);
    }
}

TEST(AnimatorStoredForm, TheTypeTreeMarksTheFlagsAsNotAnimatable)
{
    Animator* animator = CreateObjectFromCode<Animator>();
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, animator, sizeof(*animator));
    builder.Transfer(*animator, "Base");
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.NextSibling())
    {
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
        if (std::string(it.Type()) == "bool")
        {
            EXPECT_NE(it.GetNode()->m_MetaFlag & 0x800000u, 0u) << it.Name();
        }
    }
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>",
                                               "m_Enabled:UInt8",
                                               "m_Avatar:PPtr<Avatar>",
                                               "m_Controller:PPtr<RuntimeAnimatorController>",
                                               "m_CullingMode:int",
                                               "m_UpdateMode:int",
                                               "m_ApplyRootMotion:bool",
                                               "m_LinearVelocityBlending:bool",
                                               "m_HasTransformHierarchy:bool",
                                               "m_AllowConstantClipSamplingOptimization:bool",
                                               "m_KeepAnimatorControllerStateOnDisable:bool"};
    EXPECT_EQ(fields, expected);
    DeleteObjectInternal(animator);
}

// Started at x = 1: the clip's values put the root at 4t, root motion moves it by the clip's
// deltas from where it is, and "OnAnimatorMove" takes the move over.
TEST_F(AnimatorTest, TheRootTakesTheClipsPositionOrMovesByRootMotionUnlessOnAnimatorMoveTakesIt)
{
    MakeController({RootMoveClip()});
    struct Case
    {
        bool applyRootMotion, receiver;
        float x;
        int calls;
    };
    const float travelled = 4.0f * 3 * kFrame;
    for (const Case& c : {Case{false, false, travelled, 0}, Case{true, false, 1.0f + travelled, 0}, Case{true, true, 1.0f, 3}, Case{false, true, 1.0f, 3}})
    {
        AnimatorMoveReceiver::s_Calls = 0;
        const char* classes[] = {"Transform", "Animator", c.receiver ? "AnimatorMoveReceiver" : nullptr, nullptr};
        GameObject& go = CreateGameObject("Mover", classes);
        objects.push_back(&go);
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        Animator& a = *go.QueryComponent<Animator>();
        a.SetApplyRootMotion(c.applyRootMotion);
        a.SetRuntimeAnimatorController(controller);
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_NEAR(go.QueryComponent<Transform>()->GetLocalPosition().x, c.x, 1e-4f) << c.applyRootMotion << c.receiver;
        EXPECT_EQ(AnimatorMoveReceiver::s_Calls, c.calls) << "it replaces the built-in move";
        DestroyObjectHighLevel(&go);
        objects.pop_back();
    }
}

// The animator remembers its transform: a transform replaced by a rect transform between frames
// is the one the root curve moves from then on.
TEST_F(AnimatorTest, TheRootCurveMovesTheTransformThatReplacedTheOldOne)
{
    MakeController({RootMoveClip()});
    const char* classes[] = {"Transform", "Animator", nullptr};
    GameObject& go = CreateGameObject("Mover", classes);
    objects.push_back(&go);
    Animator& a = *go.QueryComponent<Animator>();
    a.SetRuntimeAnimatorController(controller);
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_NEAR(go.QueryComponent<Transform>()->GetLocalPosition().x, 4.0f * 3 * kFrame, 1e-4f);
    UI::RectTransform* rect = CreateObjectFromCode<UI::RectTransform>();
    go.ReplaceTransform(rect);
    ASSERT_EQ(go.QueryComponent<Transform>(), rect);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(&a.GetAvatarRoot(), rect);
    EXPECT_NEAR(rect->GetLocalPosition().x, 4.0f * 6 * kFrame, 1e-4f);
}

// Root motion is the clip's own root curves: a loop keeps adding its full travel past the end
// of each cycle, and a turn by an Euler curve turns the object by the frames' share of it.
TEST_F(AnimatorTest, RootMotionFollowsTheRootCurvesAcrossLoopsAndThroughEulerCurves)
{
    MakeController({RootMoveClip(true)});
    const char* classes[] = {"Transform", "Animator", nullptr};
    GameObject& walker = CreateGameObject("Walker", classes);
    objects.push_back(&walker);
    Animator& a = *walker.QueryComponent<Animator>();
    a.SetApplyRootMotion(true);
    a.SetRuntimeAnimatorController(controller);
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_NEAR(walker.QueryComponent<Transform>()->GetLocalPosition().x, 4.0f * 40 * kFrame, 1e-3f);

    AnimatorController* turning = NewController();
    MakeController({RootClip(Vector3f(0, 0, 90), true)});
    GameObject& turner = CreateGameObject("Turner", classes);
    objects.push_back(&turner);
    Animator& t = *turner.QueryComponent<Animator>();
    t.SetApplyRootMotion(true);
    t.SetRuntimeAnimatorController(controller);
    for (int i = 0; i < 6; ++i)
        Frame();
    const float half = 0.5f * 90.0f * 6 * kFrame * 0.017453292f;
    const Quaternionf q = turner.QueryComponent<Transform>()->GetLocalRotation();
    EXPECT_NEAR(std::fabs(q.z), std::sin(half), 1e-4f);
    EXPECT_NEAR(std::fabs(q.w), std::cos(half), 1e-4f);
    EXPECT_EQ(turner.QueryComponent<Transform>()->GetLocalPosition().x, 0.0f);
    DestroyObjectHighLevel(&turner);
    objects.pop_back();
    RestoreController(turning);
}

// An animator applying root motion over a 2D body hands the move to the body: a kinematic body
// is placed by it, and the transform waits for the physics step to follow.
TEST_F(AnimatorTest, RootMotionOverARigidbody2DMovesTheBodyNotTheTransform)
{
    Physics2DSettings* settings = CreateObjectFromCode<Physics2DSettings>();
    GetManagerContext().managers[kPhysics2DSettingsSlot] = settings;
    CreatePhysicsManager2D();
    GetPhysicsManager2D()->Initialize();
    MakeController({RootMoveClip()});
    // The clip's move along its own x is turned and scaled as the animator's transform is: a
    // quarter turn about z sends it along y, a scale of 2 doubles it.
    const float travelled = 4.0f * 3 * kFrame;
    struct Case
    {
        bool turned;
        float scale;
        float dx, dy;
    };
    for (const Case& c : {Case{false, 1.0f, travelled, 0.0f}, Case{true, 2.0f, 0.0f, 2.0f * travelled}})
    {
        const char* classes[] = {"Transform", "Rigidbody2D", "Animator", nullptr};
        GameObject& go = CreateGameObject("Mover", classes);
        Transform& t = *go.QueryComponent<Transform>();
        t.SetPosition(Vector3f(1.0f, 2.0f, 0.0f));
        if (c.turned)
            t.SetRotation(Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f));
        t.SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
        Rigidbody2D& body = *go.QueryComponent<Rigidbody2D>();
        body.SetBodyType(kRigidbodyKinematic);
        GetPhysicsManager2D()->SyncTransforms();
        Animator& a = *go.QueryComponent<Animator>();
        a.SetApplyRootMotion(true);
        a.SetRuntimeAnimatorController(controller);
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_NEAR(body.GetBody()->GetPosition().x, 1.0f + c.dx, 1e-4f) << (c.turned ? "turned" : "straight");
        EXPECT_NEAR(body.GetBody()->GetPosition().y, 2.0f + c.dy, 1e-4f) << (c.turned ? "turned" : "straight");
        EXPECT_EQ(t.GetPosition().x, 1.0f);
        DestroyObjectHighLevel(&go);
    }
    GetPhysicsManager2D()->Cleanup();
    DestroyPhysicsManager2D();
    GetManagerContext().managers[kPhysics2DSettingsSlot] = nullptr;
    DeleteObjectInternal(settings);
}

// The root-motion results other than the delta are turned and scaled as the animator's transform
// is: a quarter turn about z sends the clip's x along y, a scale of 2 doubles lengths.
TEST_F(AnimatorTest, RootMotionVelocitiesAndThePivotAreTurnedAndScaledByTheAnimatorsTransform)
{
    MakeController({RootMoveClip()});
    const char* classes[] = {"Transform", "Animator", nullptr};
    GameObject& mover = CreateGameObject("Mover", classes);
    objects.push_back(&mover);
    Transform& t = *mover.QueryComponent<Transform>();
    t.SetRotation(Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f));
    t.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Animator& a = *mover.QueryComponent<Animator>();
    a.SetApplyRootMotion(true);
    a.SetRuntimeAnimatorController(controller);
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_NE(a.GetAvatarMemory(), nullptr);
    // A pivot one unit along the avatar's x, as the feet leave it for a humanoid.
    a.GetAvatarMemory()->m_Pivot = float4(1, 0, 0, 0);
    Frame();
    const AnimatorRootMotion& r = a.GetRootMotion();
    // 4 units a second along the clip's x.
    EXPECT_NEAR(r.velocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(r.velocity.y, 8.0f, 1e-3f);
    const Vector3f at = t.GetPosition();
    EXPECT_NEAR(r.pivotPosition.x, at.x, 1e-4f);
    EXPECT_NEAR(r.pivotPosition.y, at.y + 2.0f, 1e-4f);
    EXPECT_NEAR(r.pivotPosition.z, at.z, 1e-4f);

    // 90 degrees a second about the clip's z, on an animator turned a quarter about x: about -y.
    AnimatorController* moving = NewController();
    MakeController({RootClip(Vector3f(0, 0, 90), true)});
    GameObject& turner = CreateGameObject("Turner", classes);
    objects.push_back(&turner);
    turner.QueryComponent<Transform>()->SetRotation(Quaternionf(0.70710678f, 0.0f, 0.0f, 0.70710678f));
    Animator& spin = *turner.QueryComponent<Animator>();
    spin.SetApplyRootMotion(true);
    spin.SetRuntimeAnimatorController(controller);
    for (int i = 0; i < 3; ++i)
        Frame();
    const float4 w = spin.GetRootMotion().angularVelocity;
    EXPECT_NEAR(w.x, 0.0f, 1e-3f);
    EXPECT_NEAR(w.y, -0.5f * 3.14159265f, 1e-3f);
    EXPECT_NEAR(w.z, 0.0f, 1e-3f);
    DestroyObjectHighLevel(&turner);
    objects.pop_back();
    RestoreController(moving);
}

struct AnimatorTestAccess
{
    static const AnimationPlayableEvaluationInput& Input(const Animator& a) { return a.m_EvaluationInput; }
    static const tessik::memory::ChainedAllocator& Block(const Animator& a) { return a.m_EvaluationBlock; }
    static const tessik::memory::ChainedAllocator& AvatarBlock(const Animator& a) { return a.m_AvatarBlock; }
    static std::vector<AnimationPlayable*> BlockPlayables(const Animator& a)
    {
        std::vector<AnimationPlayable*> list;
        for (uint32_t i = 0; i < a.m_BlockPlayableCount; ++i)
            list.push_back(AsAnimationPlayable(HandleTarget<Playable>(a.m_BlockPlayables[i])));
        return list;
    }
};

namespace
{
size_t BlockCount(const tessik::memory::ChainedAllocator& block)
{
    size_t count = 0;
    for (const tessik::memory::ChainedAllocator::Block* b = block.GetFirstBlock(); b != nullptr; b = b->next)
        ++count;
    return count;
}

// Whether `p` lies in the block's only payload.
bool InBlock(const tessik::memory::ChainedAllocator& block, const void* p)
{
    const auto* first = block.GetFirstBlock()->payload;
    const auto* b = static_cast<const uint8_t*>(p);
    return b >= first && b < first + block.GetFirstBlock()->capacity;
}

// The animator's evaluation records, each checked to lie in its one block, and every playable it
// bound there bound from it; the avatar's records in a block of their own.
void ExpectOneEvaluationBlock(const Animator& a, const char* when)
{
    const tessik::memory::ChainedAllocator& avatar = AnimatorTestAccess::AvatarBlock(a);
    ASSERT_EQ(BlockCount(avatar), 1u) << when;
    EXPECT_TRUE(InBlock(avatar, a.GetAvatarConstant())) << when << ": the generated avatar";
    EXPECT_TRUE(InBlock(avatar, a.GetAvatarMemory())) << when << ": avatar memory";
    EXPECT_TRUE(InBlock(avatar, a.GetAvatarInput())) << when << ": avatar input";
    EXPECT_TRUE(InBlock(avatar, a.GetAvatarWorkspace())) << when << ": avatar workspace";
    const tessik::memory::ChainedAllocator& block = AnimatorTestAccess::Block(a);
    ASSERT_EQ(BlockCount(block), 1u) << when;
    auto inside = [&](const void* p, const char* what) { EXPECT_TRUE(InBlock(block, p)) << when << ": " << what; };
    const AnimationNodeOutput* output = a.GetAvatarOutput();
    ASSERT_NE(output, nullptr) << when;
    inside(output, "output");
    inside(output->m_Values, "output values");
    inside(output->m_ValuesMask, "output mask");
    inside(output->m_MotionOutput, "output motion");
    inside(AnimatorTestAccess::Input(a).bindingMask, "evaluation input's mask");
    const AnimatorControllerPlayable* controller = a.GetControllerPlayable();
    ASSERT_NE(controller, nullptr) << when;
    inside(controller->GetParameterValuesInSetForm(), "controller's parameter values");
    // A lone layer keeps no copy of its output.
    const AnimationNodeOutput* layer = controller->GetLayerMixer()->GetLayerOutput(0);
    if (a.GetEvaluationConstant().loneInputs)
        EXPECT_EQ(layer, nullptr) << when;
    else
    {
        ASSERT_NE(layer, nullptr) << when;
        inside(layer, "layer output");
        inside(layer->m_Values, "layer values");
        inside(layer->m_ValuesMask, "layer mask");
    }
    // Controller, layer mixer, state-machine mixer, its two clips and its pose.
    const std::vector<AnimationPlayable*> bound = AnimatorTestAccess::BlockPlayables(a);
    EXPECT_GE(bound.size(), 4u) << when;
    EXPECT_EQ(bound.front(), controller) << when;
    for (AnimationPlayable* p : bound)
    {
        ASSERT_NE(p, nullptr) << when;
        EXPECT_TRUE(p->IsBound() && p->BindsFrom(block)) << when;
    }
}
} // namespace

// What a binding gives the passes to read and write each frame is laid out in one allocation:
// the output, the evaluation input and every playable's bindings; the avatar's records in one
// more. Unbinding frees them whole, with the playables let go of theirs; a re-enable and a
// controller change lay out new ones.
TEST_F(AnimatorTest, ABindingsEvaluationRecordsLieInOneBlockFreedWholeWhenUnbound)
{
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    a.SetKeepStateOnDisable(true);
    Frame();
    ExpectOneEvaluationBlock(a, "bound");
    const std::vector<AnimationPlayable*> before = AnimatorTestAccess::BlockPlayables(a);

    a.GetGameObject().SetActive(false);
    EXPECT_EQ(BlockCount(AnimatorTestAccess::Block(a)), 0u);
    EXPECT_EQ(BlockCount(AnimatorTestAccess::AvatarBlock(a)), 0u);
    EXPECT_EQ(a.GetAvatarMemory(), nullptr);
    EXPECT_EQ(a.GetAvatarOutput(), nullptr);
    EXPECT_EQ(AnimatorTestAccess::Input(a).bindingMask, nullptr);
    // The kept controller playable stays in its graph, with no bindings into the freed block.
    ASSERT_EQ(HandleTarget<Playable>(before.front()->GetHandle()), before.front());
    EXPECT_FALSE(before.front()->IsBound());
    EXPECT_FALSE(before.front()->BindsFrom(AnimatorTestAccess::Block(a)));
    a.GetGameObject().SetActive(true);
    Frame();
    ExpectOneEvaluationBlock(a, "re-enabled");
    EXPECT_EQ(a.GetControllerPlayable(), before.front()) << "the kept state's playable is bound again";

    AnimatorController* pad = NewController();
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Grow", kGrow)});
    a.SetRuntimeAnimatorController(controller);
    Frame();
    ExpectOneEvaluationBlock(a, "a new controller");
    a.SetRuntimeAnimatorController(pad);
    Frame();
    ExpectOneEvaluationBlock(a, "the first controller again");
    RestoreController(pad);
}

// An animator whose controller plays one clip lays out no mixing or pose records: its block is
// smaller than that of the same clip in a state that can transition into itself by at least
// the mixers' three work outputs, the three poses and the layer's copy, and both play the clip
// alike.
TEST_F(AnimatorTest, AOneClipAnimatorLaysOutNoMixingOrPoseRecords)
{
    MakeController({ScaleClip("Grow", kGrow, true)});
    Animator& slim = MakeAnimator("Slim");
    AnimationClip* grow = clips[0];
    AnimatorController* first = NewController();
    StateConstant* state = b->State("Idle", b->SingleLeaf(0), {b->Transition(0, {b->Condition(1, kDash)}, 0.25f)});
    controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(grow));
    controller->SetControllerConstant(b->Controller({b->Machine({state})}, {{kDash, kTriggerType}}), 1);
    controller->InitAfterLoad(0);
    Animator& full = MakeAnimator("Full");
    Frame();
    Frame();
    ExpectOneEvaluationBlock(slim, "one clip");
    ExpectOneEvaluationBlock(full, "a self-transition");
    EXPECT_TRUE(slim.GetEvaluationConstant().loneInputs);
    EXPECT_FALSE(full.GetEvaluationConstant().loneInputs);
    tessik::memory::SizingAllocator node;
    CreateAnimationNodeOutput(slim.GetEvaluationConstant().valuesConstant, false, false, node);
    const size_t slimBytes = AnimatorTestAccess::Block(slim).GetFirstBlock()->capacity;
    const size_t fullBytes = AnimatorTestAccess::Block(full).GetFirstBlock()->capacity;
    EXPECT_GE(fullBytes, slimBytes + 7 * node.GetSize()) << slimBytes << " against " << fullBytes;
    ASSERT_GT(PadScale(slim), 1.0f);
    EXPECT_EQ(PadScale(slim), PadScale(full));
    DestroyObjectHighLevel(&full.GetGameObject());
    objects.pop_back();
    RestoreController(first);
}

// The playables of a controller the animator no longer plays are freed with the graph's next
// operations, not left to the graph's end: swapping controllers holds the heap steady.
TEST_F(AnimatorTest, SwappingControllersFreesTheOldControllersPlayables)
{
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Grow", kGrow)});
    Animator& a = MakeAnimator();
    AnimatorController* pad = NewController();
    MakeController({ScaleClip("Rest", {{0, 1}, {1, 1}}), ScaleClip("Grow", kGrow)});
    AnimatorController* other = controller;
    // The first round makes what the heap keeps beyond it, such as the second controller's bindings.
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemAnimation);
    uint32_t live = 0;
    for (int round = 0; round < 4; ++round)
    {
        a.SetRuntimeAnimatorController(other);
        Frame();
        a.SetRuntimeAnimatorController(pad);
        Frame();
        if (round == 0)
            live = heap->GetAllocationCount();
        EXPECT_EQ(heap->GetAllocationCount(), live) << round;
    }
    RestoreController(pad);
}

namespace
{
// Every entry of the mask, with `on` for the three root slots and the gravity weight and `off`
// for the rest.
void ExpectPassMask(const ValueArrayMask& mask, const AnimationPlayableEvaluationConstant& c, bool on, bool off, const char* pass)
{
    auto expect = [&](const OffsetPtr<bool>& values, uint32_t count, std::initializer_list<int32_t> special, const char* kind) {
        for (uint32_t i = 0; i < count; ++i)
        {
            const bool isSpecial = std::find(special.begin(), special.end(), int32_t(i)) != special.end();
            EXPECT_EQ(values[i], isSpecial ? on : off) << pass << ", " << kind << " " << i;
        }
    };
    expect(mask.m_PositionValues, mask.m_PositionCount, {c.rootPositionIndex}, "position");
    expect(mask.m_QuaternionValues, mask.m_QuaternionCount, {c.rootRotationIndex}, "rotation");
    expect(mask.m_ScaleValues, mask.m_ScaleCount, {c.rootScaleIndex}, "scale");
    expect(mask.m_FloatValues, mask.m_FloatCount, {c.gravityWeightIndex}, "float");
    expect(mask.m_IntValues, mask.m_IntCount, {}, "int");
}
} // namespace

// The root-motion pass evaluates only the root values and the gravity weight, the animation pass
// everything else; the gravity weight a clip gives reaches the motion.
TEST_F(AnimatorTest, TheRootMotionPassTakesTheRootAndTheGravityWeightAndTheAnimationPassTheRest)
{
    AnimationClip* clip = ScaleClip("Fall", kGrow);
    AnimationCurveVec3 move;
    move.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    move.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(4, 0, 0)));
    move.SetAllLinearSlopes();
    clip->AddPositionCurve(move, "");
    AnimationCurve gravity;
    gravity.AddKey(Keyframe(0.0f, 0.25f));
    gravity.AddKey(Keyframe(1.0f, 0.25f));
    clip->AddFloatCurve(gravity, "", Animator::GetTypeStatic(), "GravityWeight", 0);
    clip->GenerateMuscleClip();
    MakeController({clip});
    Animator& a = MakeAnimator();
    a.SetApplyRootMotion(true);
    for (int i = 0; i < 2; ++i)
        Frame();
    const AnimationPlayableEvaluationConstant& c = a.GetEvaluationConstant();
    ASSERT_NE(c.gravityWeightIndex, -1);
    ASSERT_NE(c.rootPositionIndex, -1);
    // Without the clip's value a generic avatar with no root-motion bone has weight 1.
    EXPECT_FLOAT_EQ(a.GetAvatarOutput()->m_MotionOutput->m_GravityWeight, 0.25f);

    const TransformAccess access = a.GetGameObject().QueryComponent<Transform>()->GetTransformAccess();
    a.EvaluateRootMotionPass(access.hierarchy, access.index);
    EXPECT_TRUE(AnimatorTestAccess::Input(a).evaluateGenericValues);
    ExpectPassMask(*AnimatorTestAccess::Input(a).bindingMask, c, true, false, "root motion");
    a.EvaluateAnimationPass(access.hierarchy, access.index);
    EXPECT_FALSE(AnimatorTestAccess::Input(a).evaluateGenericValues);
    ExpectPassMask(*AnimatorTestAccess::Input(a).bindingMask, c, false, true, "animation");
}

TEST_F(AnimatorTest, TwoAnimatorsOfOneHierarchyAreWrittenInOneGroupAndBothApply)
{
    MakeController({ScaleClip("Grow", kGrow)});
    Animator& outer = MakeAnimator("Outer");
    Animator& inner = MakeAnimator("Inner");
    inner.GetGameObject().QueryComponent<Transform>()->SetParent(outer.GetGameObject().QueryComponent<Transform>());
    objects.pop_back(); // destroyed with its parent
    ASSERT_EQ(outer.GetGameObject().QueryComponent<Transform>()->GetHierarchyUnsynced(), inner.GetGameObject().QueryComponent<Transform>()->GetHierarchyUnsynced());
    for (int i = 0; i < 15; ++i)
        Frame();
    EXPECT_NEAR(PadScale(outer), 1.5f, 1e-4f);
    EXPECT_NEAR(PadScale(inner), 1.5f, 1e-4f);
}

// Flip-book animators, which write no transform, beside scale animators alone and in one
// hierarchy with a flip-book: every sprite and every scale follows its clip, and no write is
// left pending.
TEST_F(AnimatorTest, FlipBookAnimatorsBesideTransformWritersAllFollowTheirClips)
{
    TessikAnimation module;
    ScopedSlotInstall<IAnimation> install(gIAnimation, &module);
    UnregisterSpriteRendererAnimationBinding();
    RegisterSpriteRendererAnimationBinding();
    ASSERT_NE(GetSpriteRendererAnimationBinding(), nullptr);
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 3; ++i)
        sprites.push_back(CreateObjectFromCode<Sprite>());
    AnimationClip* flip = CreateObjectFromCode<AnimationClip>();
    flip->SetSampleRate(10.0f);
    dynamic_array<PPtrKeyframe> keys(kMemTempAlloc);
    for (size_t i = 0; i <= sprites.size(); ++i)
    {
        PPtrKeyframe& k = keys.emplace_back();
        k.time = 0.1f * float(i);
        k.value.SetInstanceID(sprites[i % sprites.size()]->GetInstanceID());
    }
    flip->AddPPtrCurve(keys, "Pad", SpriteRenderer::GetTypeStatic(), "m_Sprite", 0);
    flip->GetSettings().m_StopTime = 0.3f;
    flip->GetSettings().m_LoopTime = true;
    flip->GenerateMuscleClip();
    MakeController({flip});
    std::vector<Animator*> flipping = {&MakeAnimator("Flip"), &MakeAnimator("FlipAndGrow")};
    AnimatorController* flipper = NewController();
    MakeController({ScaleClip("Grow", kGrow)});
    std::vector<Animator*> growing = {&MakeAnimator("Grow")};
    Animator& inner = MakeAnimator("Inner");
    inner.GetGameObject().QueryComponent<Transform>()->SetParent(flipping[1]->GetGameObject().QueryComponent<Transform>());
    objects.pop_back(); // destroyed with its parent
    growing.push_back(&inner);

    // Steps that never land near a key: 100 k / 47 is whole only for k a multiple of 47.
    constexpr float kStep = 0.047f;
    for (int frame = 1; frame <= 20; ++frame)
    {
        Frame(kStep);
        const float t = float(frame) * kStep;
        const int shown = int(std::floor(t / 0.1f)) % 3;
        for (Animator* a : flipping)
            EXPECT_EQ(Pad(*a).GetGameObject().QueryComponent<SpriteRenderer>()->GetSpriteID(), sprites[size_t(shown)]->GetInstanceID())
                << a->GetGameObject().GetName() << " at frame " << frame;
        for (Animator* a : growing)
            EXPECT_NEAR(PadScale(*a), ScaleAt(kGrow, t), 1e-4f) << a->GetGameObject().GetName() << " at frame " << frame;
        for (Animator* a : flipping)
            EXPECT_FALSE(a->GetAvatarWorkspace()->m_WritePending);
        for (Animator* a : growing)
            EXPECT_FALSE(a->GetAvatarWorkspace()->m_WritePending);
    }

    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    objects.clear();
    RestoreController(flipper);
    for (Sprite* sprite : sprites)
        DeleteObjectInternal(sprite);
    RegisterCustomBinding(*GetAnimationBindingRegistry(), SpriteRenderer::GetTypeStatic(), kSpriteRendererBinding, nullptr);
    UnregisterSpriteRendererAnimationBinding();
}

// The same scene stepped with 1, 2 and 7 workers gives the same transforms, bit for bit.
TEST(AnimatorWorkers, ResultsDoNotDependOnTheNumberOfWorkers)
{
    std::vector<std::vector<float>> results;
    for (int workers : {1, 2, 7})
    {
        const bool started = GetJobQueue() == nullptr;
        if (started)
            InitializeJobSystem(workers);
        struct Run : AnimatorTest
        {
            void TestBody() override {}
            std::vector<float> Go()
            {
                SetUp();
                MakeController({ScaleClip("Grow", {{0.0f, 1.0f}, {0.37f, 2.5f}, {1.0f, 0.5f}}, true)});
                std::vector<Animator*> animators;
                for (int i = 0; i < 40; ++i)
                    animators.push_back(&MakeAnimator());
                for (int f = 0; f < 20; ++f)
                    Frame(kFrame * (1.0f + 0.01f * float(f)));
                std::vector<float> scales;
                for (Animator* a : animators)
                    scales.push_back(PadScale(*a));
                TearDown();
                return scales;
            }
        } run;
        results.push_back(run.Go());
        if (started)
            CleanupJobSystem();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_NE(results[0][0], 1.0f);
}

namespace
{
// A flip-book clip: sprite k from keys[k] on, over a clip of `length` seconds.
AnimationClip* FlipClip(const std::vector<Sprite*>& sprites, const std::vector<float>& keys, float length, bool loop)
{
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetSampleRate(30.0f);
    dynamic_array<PPtrKeyframe> frames(kMemTempAlloc);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        PPtrKeyframe& k = frames.emplace_back();
        k.time = keys[i];
        k.value.SetInstanceID(sprites[i % sprites.size()]->GetInstanceID());
    }
    clip->AddPPtrCurve(frames, "Pad", SpriteRenderer::GetTypeStatic(), "m_Sprite", 0);
    clip->GetSettings().m_StopTime = length;
    clip->GetSettings().m_LoopTime = loop;
    clip->GenerateMuscleClip();
    return clip;
}

enum class FlatMove
{
    kNone,
    kParameterSet,
    kStateQuery,
    kControllerChange,
    kDisableEnable,
};

struct FlatCase
{
    const char* name;
    std::vector<float> keys;
    float length;
    bool loop;
    float stateSpeed;
    float dt;
    FlatMove move;
    std::vector<int> moveFrames;
};

// What the general path reads of the graph next frame, read through the public calls, which
// take a flat animator's graph back first.
struct FlatReading
{
    double graphTime, graphPreviousTime, clipTime, clipPreviousTime;
    float normalizedTime;
    bool wasFlat;
};
} // namespace

class AnimatorFlatPathTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        install = new ScopedSlotInstall<IAnimation>(gIAnimation, &module);
        UnregisterSpriteRendererAnimationBinding();
        RegisterSpriteRendererAnimationBinding();
        for (int i = 0; i < 4; ++i)
            sprites.push_back(CreateObjectFromCode<Sprite>());
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        objects.clear();
        for (Sprite* sprite : sprites)
            DeleteObjectInternal(sprite);
        RegisterCustomBinding(*GetAnimationBindingRegistry(), SpriteRenderer::GetTypeStatic(), kSpriteRendererBinding, nullptr);
        UnregisterSpriteRendererAnimationBinding();
        delete install;
        SetAnimatorFlatPathEnabled(true);
        AnimatorTest::TearDown();
    }

    static int32_t Shown(Animator& a) { return Pad(a).GetGameObject().QueryComponent<SpriteRenderer>()->GetSpriteID(); }

    static FlatReading Read(Animator& a)
    {
        FlatReading r{};
        r.wasFlat = a.IsOnFlatPath();
        ScriptingExceptionPtr exception = nullptr;
        const HPlayable root = PlayableGraphBindings::GetRootPlayableInternal(a.GetGraphHandle(), 0, &exception);
        r.graphTime = PlayableHandleBindings::GetTime(root, &exception);
        r.graphPreviousTime = PlayableHandleBindings::GetPreviousTime(root, &exception);
        EXPECT_FALSE(a.IsOnFlatPath()) << "reaching the graph takes it back";
        AnimationClipPlayable* clip = a.GetControllerPlayable()->SteadyPlainClip();
        EXPECT_NE(clip, nullptr);
        if (clip != nullptr)
        {
            r.clipTime = PlayableHandleBindings::GetTime(clip->GetHandle(), &exception);
            r.clipPreviousTime = PlayableHandleBindings::GetPreviousTime(clip->GetHandle(), &exception);
        }
        AnimatorStateInfo info;
        a.GetAnimatorStateInfo(0, kCurrentState, info);
        r.normalizedTime = info.normalizedTime;
        EXPECT_EQ(exception, nullptr);
        return r;
    }

    // The sprite shown after every frame of the case, played on one path, with the readings
    // taken at each move and after the last frame; `flatFrames` counts the frames the animator
    // spent on the flat path.
    std::vector<int32_t> Play(const FlatCase& c, int moveFrame, bool flat, int& flatFrames, std::vector<FlatReading>& readings)
    {
        SetAnimatorFlatPathEnabled(flat);
        AnimatorController* first = controller;
        AnimationClip* clip = FlipClip(sprites, c.keys, c.length, c.loop);
        controller = CreateObjectFromCode<AnimatorController>();
        delete b;
        b = new ConstantBuilder(controller->GetAllocator());
        StateConstant* state = b->State("Idle", b->SingleLeaf(0));
        state->m_Speed = c.stateSpeed;
        controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(clip));
        controller->SetControllerConstant(b->Controller({b->Machine({state})}, {{kDash, kTriggerType}}), 1);
        controller->InitAfterLoad(0);
        Animator& a = MakeAnimator("Flip");
        std::vector<int32_t> shown;
        flatFrames = 0;
        for (int frame = 0; frame < 40; ++frame)
        {
            if (frame == moveFrame)
            {
                readings.push_back(Read(a));
                AnimatorStateInfo info;
                switch (c.move)
                {
                    case FlatMove::kNone: break;
                    case FlatMove::kParameterSet: a.SetTrigger(int32_t(kDash)); break;
                    case FlatMove::kStateQuery: a.GetAnimatorStateInfo(0, kCurrentState, info); break;
                    case FlatMove::kControllerChange:
                        a.SetRuntimeAnimatorController(nullptr);
                        a.SetRuntimeAnimatorController(controller);
                        break;
                    case FlatMove::kDisableEnable:
                        a.SetEnabled(false);
                        Frame(c.dt);
                        a.SetEnabled(true);
                        break;
                }
                EXPECT_FALSE(a.IsOnFlatPath()) << c.name;
            }
            Frame(c.dt);
            flatFrames += a.IsOnFlatPath() ? 1 : 0;
            shown.push_back(Shown(a));
        }
        readings.push_back(Read(a));
        DestroyObjectHighLevel(objects.back());
        objects.pop_back();
        DeleteObjectInternal(controller);
        controller = first;
        DeleteObjectInternal(clip);
        clips.clear();
        return shown;
    }

    TessikAnimation module;
    ScopedSlotInstall<IAnimation>* install = nullptr;
    std::vector<Sprite*> sprites;
};

// Every case is played on the flat path and on the general path alone: the sprite shown is the
// same after every frame, before and after each kind of move back at several frames, and so are
// the times the graph's walk advances (the graph's and the clip playable's, the state's
// normalized time) read when the animator moves back; the animator takes the flat path whenever
// nothing reaches it.
TEST_F(AnimatorFlatPathTest, FlatAndGeneralPathsShowTheSameSpriteEveryFrameAcrossEachMoveBack)
{
    const std::vector<float> even = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    const FlatCase cases[] = {
        {"even keys, looping", even, 0.4f, true, 1.0f, 1.0f / 60.0f, FlatMove::kNone, {}},
        {"uneven keys, off-grid steps", {0.0f, 0.05f, 0.25f, 0.27f}, 0.3f, true, 1.0f, 0.047f, FlatMove::kParameterSet, {9, 21, 33}},
        {"keys on the frame times", even, 0.4f, true, 1.0f, 0.1f, FlatMove::kStateQuery, {5, 17}},
        {"double speed", even, 0.4f, true, 2.0f, 1.0f / 30.0f, FlatMove::kControllerChange, {12, 26}},
        {"once, held at its end", even, 0.4f, false, 1.0f, 1.0f / 60.0f, FlatMove::kDisableEnable, {20, 31}},
        {"shorter than a frame", {0.0f, 0.004f, 0.008f}, 0.01f, true, 1.0f, 1.0f / 60.0f, FlatMove::kStateQuery, {8, 30}},
        {"first key late", {0.15f, 0.3f}, 0.4f, true, 1.0f, 0.02f, FlatMove::kParameterSet, {10, 25}},
        {"speed zero", even, 0.4f, true, 0.0f, 1.0f / 60.0f, FlatMove::kStateQuery, {7, 19}},
        {"backwards", even, 0.4f, true, -1.0f, 1.0f / 60.0f, FlatMove::kDisableEnable, {15, 27}},
    };
    for (const FlatCase& c : cases)
        for (int moveFrame : c.moveFrames.empty() ? std::vector<int>{-1} : c.moveFrames)
        {
            const std::string name = std::string(c.name) + ", move at frame " + std::to_string(moveFrame);
            int flatFrames = 0, generalFrames = 0;
            std::vector<FlatReading> flatReadings, generalReadings;
            const std::vector<int32_t> flat = Play(c, moveFrame, true, flatFrames, flatReadings);
            const std::vector<int32_t> general = Play(c, moveFrame, false, generalFrames, generalReadings);
            EXPECT_EQ(generalFrames, 0) << name;
            // The first frames settle the general path's first-evaluation flags, and each move
            // costs the frames until the animator is bound and settled again.
            EXPECT_GE(flatFrames, moveFrame < 0 ? 38 : moveFrame - 2) << name;
            ASSERT_EQ(flat.size(), general.size());
            for (size_t f = 0; f < flat.size(); ++f)
                EXPECT_EQ(flat[f], general[f]) << name << " at frame " << f;
            if (c.stateSpeed != 0.0f)
            {
                EXPECT_GT(std::set<int32_t>(general.begin(), general.end()).size(), 1u) << name;
            }
            // A reading at the move and one after the last frame, which follows the general
            // path's frames from the state the flat path handed it.
            ASSERT_EQ(flatReadings.size(), moveFrame < 0 ? 1u : 2u) << name;
            ASSERT_EQ(generalReadings.size(), flatReadings.size()) << name;
            EXPECT_TRUE(flatReadings[0].wasFlat) << name << ": the first reading follows frames of the flat path";
            for (size_t m = 0; m < flatReadings.size(); ++m)
            {
                const FlatReading& f = flatReadings[m];
                const FlatReading& g = generalReadings[m];
                EXPECT_EQ(f.graphTime, g.graphTime) << name << ", reading " << m;
                EXPECT_EQ(f.graphPreviousTime, g.graphPreviousTime) << name << ", reading " << m;
                EXPECT_EQ(f.clipTime, g.clipTime) << name << ", reading " << m;
                EXPECT_EQ(f.clipPreviousTime, g.clipPreviousTime) << name << ", reading " << m;
                EXPECT_EQ(f.normalizedTime, g.normalizedTime) << name << ", reading " << m;
                EXPECT_GT(g.graphTime, 0.0) << name << ", reading " << m;
            }
        }
}

// While an animator is on the flat path the director evaluates no graph of it, and the graph is
// evaluated again from the frame the animator moves back, its frame count where the director's
// own would be: beside it, an animator with a transition made in the same frame is evaluated
// every frame.
TEST_F(AnimatorFlatPathTest, TheDirectorLeavesAFlatAnimatorsGraphAlone)
{
    AnimationClip* flip = FlipClip(sprites, {0.0f, 0.1f, 0.2f}, 0.3f, true);
    MakeController({flip});
    Animator& a = MakeAnimator("Flip");
    AnimatorController* first = NewController();
    MakeController({flip, flip});
    Animator& general = MakeAnimator("Transition");
    const auto evaluatedBy = [](float dt) {
        const uint64_t before = GetPlayableManager().GraphsEvaluated();
        Frame(dt);
        return GetPlayableManager().GraphsEvaluated() - before;
    };
    EXPECT_EQ(evaluatedBy(kFrame), 2u);
    for (int frame = 0; frame < 4; ++frame)
        evaluatedBy(kFrame);
    ASSERT_TRUE(a.IsOnFlatPath());
    ASSERT_FALSE(general.IsOnFlatPath());
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(evaluatedBy(kFrame), 1u) << "frame " << frame;
    // Moved back between frames, before the director's next phase.
    GetPlayableManager().SampleTime(1.0f, kFrame, kFrame);
    a.SetTrigger(int32_t(kDash));
    EXPECT_FALSE(a.IsOnFlatPath());
    const PlayableGraph* flatGraph = HandleTarget<PlayableGraph>(a.GetGraphHandle());
    const PlayableGraph* generalGraph = HandleTarget<PlayableGraph>(general.GetGraphHandle());
    ASSERT_TRUE(flatGraph != nullptr && generalGraph != nullptr);
    EXPECT_EQ(flatGraph->frameId, generalGraph->frameId);
    const uint64_t before = GetPlayableManager().GraphsEvaluated();
    GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
    GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
    EXPECT_EQ(GetPlayableManager().GraphsEvaluated() - before, 2u);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(evaluatedBy(kFrame), 2u);
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    objects.clear();
    RestoreController(first);
    // The fixture deletes each clip once.
    clips.assign(1, flip);
}

// Animators that reach beyond one held value of one clip stay on the general path: a
// transition, a second layer, a transform curve, root motion, an "OnAnimatorMove" receiver and
// events; the lone flip-book beside them takes the flat path.
TEST_F(AnimatorFlatPathTest, AnAnimatorOutsideTheRulesNeverTakesTheFlatPath)
{
    AnimationClip* flip = FlipClip(sprites, {0.0f, 0.1f, 0.2f}, 0.3f, true);
    AnimationClip* flipWithEvent = FlipClip(sprites, {0.0f, 0.1f, 0.2f}, 0.3f, true);
    AnimationEvent event;
    event.time = 0.15f;
    event.functionName = "Step";
    flipWithEvent->SetEvents(&event, 1);
    controller->SetName("Plain");
    MakeController({flip});
    Animator& plain = MakeAnimator("Plain");
    Animator& rooted = MakeAnimator("Rooted");
    rooted.SetApplyRootMotion(true);
    Animator& receiver = MakeAnimator("Receiver", true);
    AnimatorController* plainController = NewController();
    MakeController({flip, flip});
    Animator& transition = MakeAnimator("Transition");
    AnimatorController* transitionController = NewController();
    MakeController({ScaleClip("Grow", kGrow, true)});
    Animator& transform = MakeAnimator("Transform");
    AnimatorController* transformController = NewController();
    MakeController({flipWithEvent});
    Animator& events = MakeAnimator("Events");
    AnimatorController* eventsController = NewController();
    {
        StateConstant* base = b->State("Idle", b->SingleLeaf(0));
        StateConstant* upper = b->State("Over", b->SingleLeaf(0));
        controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(flip));
        controller->SetControllerConstant(b->Controller({b->Machine({base}), b->Machine({upper})}, {}, {0, 1}), 1);
        controller->InitAfterLoad(0);
    }
    Animator& layers = MakeAnimator("TwoLayers");
    for (int frame = 0; frame < 12; ++frame)
    {
        Frame();
        for (Animator* a : {&rooted, &receiver, &transition, &transform, &events, &layers})
            EXPECT_FALSE(a->IsOnFlatPath()) << a->GetGameObject().GetName() << " at frame " << frame;
    }
    EXPECT_TRUE(plain.IsOnFlatPath());
    EXPECT_EQ(AnimatorsOnFlatPath(), 1u);
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    objects.clear();
    for (AnimatorController* c : {eventsController, transformController, transitionController})
        DeleteObjectInternal(c);
    RestoreController(plainController);
    EXPECT_EQ(AnimatorsOnFlatPath(), 0u);
    // The fixture deletes each clip once.
    std::sort(clips.begin(), clips.end());
    clips.erase(std::unique(clips.begin(), clips.end()), clips.end());
}
