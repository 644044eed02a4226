#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/AnimationSetBindingNames.h"
#include "Runtime/Animation/Evaluation/Tests/ClipMuscleConstantBytes.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Animation/Tests/OldFormReading.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
struct ClipFixture : ::testing::Test
{
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    ~ClipFixture() override { DeleteObjectInternal(clip); }

    AnimationClip* Fresh() { return CreateObjectFromCode<AnimationClip>(); }

    static AnimationCurve TwoKeys(float a, float b)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(a, 0.0f));
        curve.AddKey(Keyframe(b, 1.0f));
        return curve;
    }
    static AnimationEvent Event(float time, const char* name = "Step")
    {
        AnimationEvent e;
        e.time = time;
        e.functionName = name;
        return e;
    }
    // A compiled clip over no curves, from `start` to `stop`.
    void GiveMuscleClip(float start, float stop, bool loop)
    {
        ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(nullptr, clip->GetMuscleClipAllocator());
        constant->m_StartTime = start;
        constant->m_StopTime = stop;
        constant->m_LoopTime = loop;
        clip->SetMuscleClip(constant);
    }
    std::vector<uint32_t> Fired(float from, float to, bool timeZeroInLastCycle = false, float speed = 1.0f)
    {
        AnimationClipEventInfo info;
        info.previousTime = from;
        info.time = to;
        info.speed = speed;
        info.fireTimeZeroInLastCycle = timeZeroInLastCycle;
        dynamic_array<uint32_t> fired(kMemTempAlloc);
        clip->CollectFiredEvents(info, fired);
        return std::vector<uint32_t>(fired.begin(), fired.end());
    }
};
} // namespace

using AnimationClipTest = ClipFixture;

TEST_F(AnimationClipTest, ANewClipIsAnEmptySecondAtSixtyFrames)
{
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(clip->GetLength(), 1.0f);
    EXPECT_EQ(clip->GetSampleRate(), 60.0f);
    EXPECT_TRUE(clip->IsEmpty());
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_FALSE(clip->IsLegacy());
    EXPECT_FALSE(clip->HasRootMotion());
    EXPECT_EQ(clip->GetAverageDuration(), 0.0f);
    EXPECT_EQ(clip->GetAnimationClipIDs().size(), 1u);
    EXPECT_EQ(clip->GetAnimationClipIDs()[0], clip->GetInstanceID());
}

TEST_F(AnimationClipTest, ListenerNodesAreUnlinkedWhenTheirClipGoes)
{
    AnimationClip* going = Fresh();
    AnimationClipListenerNode a, b, c;
    going->AddListener(a);
    going->AddListener(b);
    going->AddListener(c);
    b.Unlink(); // a listener may leave on its own
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.prev, &a);
    clip->AddListener(c); // and move to another clip, leaving the first
    EXPECT_EQ(a.next->next, &a) << "a is alone in its ring with the head";
    DestroyObjectHighLevel(going);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(a.prev, nullptr);
    EXPECT_TRUE(c.IsLinked()) << "the other clip keeps its own";
    c.Unlink();
}

TEST_F(AnimationClipTest, RangeSpansCurvesEventsAndTheMuscleClip)
{
    clip->AddFloatCurve(TwoKeys(0.0f, 2.0f), "", nullptr, "m_Alpha", 0);
    const AnimationEvent events[] = {Event(3.0f)};
    clip->SetEvents(events, 1);
    clip->SetLegacy(true);
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 3.0f));
    EXPECT_EQ(clip->GetLength(), 3.0f);

    clip->SetLegacy(false);
    GiveMuscleClip(0.0f, 2.0f, false);
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 3.0f));

    // Keys from 2 to 5: the length is the stop, not the span.
    AnimationClip* late = Fresh();
    late->AddFloatCurve(TwoKeys(2.0f, 5.0f), "", nullptr, "m_Alpha", 0);
    EXPECT_EQ(late->GetLength(), 5.0f);
    // Events at +infinity or NaN do not widen the range.
    const AnimationEvent odd[] = {Event(std::numeric_limits<float>::quiet_NaN()), Event(std::numeric_limits<float>::infinity())};
    late->SetEvents(odd, 2);
    EXPECT_EQ(late->GetRange(), std::make_pair(2.0f, 5.0f));
    DeleteObjectInternal(late);
}

// A build marks motion float curves by the animator's first seven channels, and a root
// transform by a position, rotation or Euler curve on the root; a scale curve never does.
TEST_F(AnimationClipTest, ABuildMarksMotionFloatCurvesAndTheRootTransformFromTheCurves)
{
    if (GetAnimationSetBindingNames().empty())
        BuildAnimationSetBindingNames();
    const RuntimeTypeInfo* animator = GetTypeByPersistentTypeIDOrPlaceholder(CLASS_Animator);
    const std::pair<const char*, bool> cases[] = {{"MotionT.y", true}, {"MotionQ.w", true}, {"RootT.y", false}, {"Speed", false}};
    for (const auto& [attribute, motion] : cases)
    {
        AnimationClip* built = Fresh();
        built->AddFloatCurve(TwoKeys(0.0f, 1.0f), "", animator, attribute, 0);
        built->GenerateMuscleClip();
        EXPECT_EQ(built->HasMotionFloatCurves(), motion) << attribute;
        EXPECT_FALSE(built->HasGenericRootTransform()) << attribute;
        DeleteObjectInternal(built);
    }

    AnimationCurveVec3 line;
    line.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    line.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 1.0f, 1.0f)));
    clip->AddScaleCurve(line, "");
    clip->AddPositionCurve(line, "child");
    clip->GenerateMuscleClip();
    ASSERT_TRUE(clip->HasValidMuscleClip());
    EXPECT_FALSE(clip->HasGenericRootTransform());
    AnimationCurveQuat turn;
    turn.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    turn.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 1.0f, 0.0f)));
    clip->AddRotationCurve(turn, "");
    clip->GenerateMuscleClip();
    EXPECT_TRUE(clip->HasGenericRootTransform());
    EXPECT_FALSE(clip->HasMotionFloatCurves());
}

// A build hands the clip's settings to its muscle clip, each to the field of the same name.
TEST_F(AnimationClipTest, ABuildCopiesTheClipSettingsIntoTheMuscleClip)
{
    clip->AddFloatCurve(TwoKeys(0.0f, 1.0f), "", nullptr, "m_Alpha", 0);
    AnimationClipSettings& s = clip->GetSettings();
    s.m_StartTime = 0.25f;
    s.m_StopTime = 0.75f;
    s.m_OrientationOffsetY = 0.5f;
    s.m_Level = 0.125f;
    s.m_CycleOffset = 0.375f;
    // Every flag the other way from its default.
    s.m_LoopTime = s.m_LoopBlend = s.m_LoopBlendOrientation = s.m_LoopBlendPositionY = s.m_LoopBlendPositionXZ = true;
    s.m_KeepOriginalOrientation = s.m_KeepOriginalPositionXZ = s.m_HeightFromFeet = s.m_Mirror = true;
    s.m_KeepOriginalPositionY = false;
    clip->GenerateMuscleClip();
    const ClipMuscleConstant* m = clip->GetMuscleClip();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_StartTime, 0.25f);
    EXPECT_EQ(m->m_StopTime, 0.75f);
    EXPECT_EQ(m->m_OrientationOffsetY, 0.5f);
    EXPECT_EQ(m->m_Level, 0.125f);
    EXPECT_EQ(m->m_CycleOffset, 0.375f);
    const std::pair<bool, const char*> flags[] = {{m->m_LoopTime, "loop time"},
                                                  {m->m_LoopBlend, "loop blend"},
                                                  {m->m_LoopBlendOrientation, "loop blend orientation"},
                                                  {m->m_LoopBlendPositionY, "loop blend position y"},
                                                  {m->m_LoopBlendPositionXZ, "loop blend position xz"},
                                                  {m->m_KeepOriginalOrientation, "keep orientation"},
                                                  {!m->m_KeepOriginalPositionY, "keep position y"},
                                                  {m->m_KeepOriginalPositionXZ, "keep position xz"},
                                                  {m->m_HeightFromFeet, "height from feet"},
                                                  {m->m_Mirror, "mirror"}};
    for (const auto& [set, name] : flags)
        EXPECT_TRUE(set) << name;
}

TEST_F(AnimationClipTest, AnObjectReferenceKeyHoldsForOneFrame)
{
    dynamic_array<PPtrKeyframe> keys(kMemTempAlloc);
    keys.resize_initialized(2);
    keys[0].time = 0.0f;
    keys[1].time = 1.0f;
    clip->AddPPtrCurve(keys, "Sprite", nullptr, "m_Sprite", 0);
    EXPECT_FLOAT_EQ(clip->GetRange().second, 1.0f + 1.0f / 60.0f);
    EXPECT_EQ(clip->GetRange().first, 0.0f);
}

TEST_F(AnimationClipTest, EventsFireInsideTheWindowAcrossLoops)
{
    const AnimationEvent events[] = {Event(0.0f), Event(0.5f), Event(0.95f)};
    clip->SetEvents(events, 3);
    GiveMuscleClip(0.0f, 1.0f, true);
    // 0.9 to 1.1 crosses the loop: the second cycle's time-zero event waits for the flag.
    EXPECT_EQ(Fired(0.9f, 1.1f), (std::vector<uint32_t>{2}));
    EXPECT_EQ(Fired(0.9f, 1.1f, true), (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(Fired(0.2f, 0.6f), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(Fired(0.6f, 0.6f).empty());
    EXPECT_TRUE(Fired(0.2f, 0.6f, false, -1.0f).empty()) << "forward time with a negative speed";
    // Backward: last to first, T1 <= time < T0.
    EXPECT_EQ(Fired(0.96f, 0.0f), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(Fired(0.6f, 0.5f), (std::vector<uint32_t>{1}));
    // The window's ends: forward (T0, T1], backward [T1, T0).
    EXPECT_EQ(Fired(0.5f, 0.95f), (std::vector<uint32_t>{2}));
    EXPECT_EQ(Fired(0.95f, 0.5f), (std::vector<uint32_t>{1}));
    // Reaching the duration exactly is already the second cycle.
    EXPECT_EQ(Fired(0.9f, 1.0f, true), (std::vector<uint32_t>{2, 0}));

    // Without looping one cycle: nothing after the end.
    ClipMuscleConstant* constant = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    constant->m_LoopTime = false;
    EXPECT_TRUE(Fired(0.96f, 1.5f).empty());
    // A looping clip of duration 0 counts one cycle.
    constant->m_LoopTime = true;
    constant->m_StopTime = 0.0f;
    EXPECT_EQ(Fired(0.4f, 1.5f), (std::vector<uint32_t>{1, 2}));
}

TEST_F(AnimationClipTest, CompressedRotationCurvesStoreTimesInHundredths)
{
    ScopedLogCapture log;
    AnimationCurveQuat curve;
    for (float t : {-1.0f, 0.123f, 0.5f})
    {
        KeyframeQuat key;
        key.time = t;
        key.value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        curve.AddKey(key);
    }
    clip->AddRotationCurve(curve, "Arm");
    clip->AddRotationCurve(curve, "Leg");
    clip->SetCompressed(true);
    const std::vector<uint8_t> stored = WriteObject(*clip);
    EXPECT_EQ(log.Count("contains negative time keys"), 1) << "once per write, not per curve";

    // Name, three flags and padding, then no plain rotation curves, then two compressed ones.
    const size_t after = 4 + 4;
    ASSERT_GT(stored.size(), after + 8);
    EXPECT_EQ(stored[4], 0); // m_Legacy
    EXPECT_EQ(stored[5], 1); // m_Compressed
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + after, stored.begin() + after + 8), (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0}));

    AnimationClip* copy = Fresh();
    ASSERT_EQ(ReadObject(*copy, stored), stored.size());
    ASSERT_EQ(copy->GetRotationCurves().size(), 2u);
    const AnimationCurveQuat& back = copy->GetRotationCurves()[1].curve;
    EXPECT_EQ(copy->GetRotationCurves()[1].path, "Leg");
    ASSERT_EQ(back.GetKeyCount(), 3);
    // From the earliest key: 0, 1.12 (truncated), 1.5; the negative start is not restored.
    EXPECT_FLOAT_EQ(back.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(back.GetKey(1).time, 1.12f);
    EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.5f);
    DeleteObjectInternal(copy);

    // Under the option that leaves them out there are none to read back.
    const std::vector<uint8_t> without = WriteObject(*clip, 0x2000000);
    EXPECT_LT(without.size(), stored.size());
    AnimationClip* bare = Fresh();
    ASSERT_EQ(ReadObject(*bare, without, 0x2000000), without.size());
    EXPECT_TRUE(bare->GetRotationCurves().empty());
    DeleteObjectInternal(bare);
}

TEST_F(AnimationClipTest, CurveClassesReadBackAsRuntimeTypes)
{
    clip->AddFloatCurve(TwoKeys(0, 1), "", nullptr, "none", 0);
    clip->AddFloatCurve(TwoKeys(0, 1), "", GetTypeByPersistentTypeIDOrPlaceholder(987654), "unknown", 0);
    clip->AddFloatCurve(TwoKeys(0, 1), "", AnimationClip::GetTypeStatic(), "known", 0);
    const std::vector<uint8_t> stored = WriteObject(*clip);
    AnimationClip* copy = Fresh();
    ASSERT_EQ(ReadObject(*copy, stored), stored.size());
    ASSERT_EQ(copy->GetFloatCurves().size(), 3u);
    EXPECT_EQ(copy->GetFloatCurves()[0].type, nullptr);
    ASSERT_NE(copy->GetFloatCurves()[1].type, nullptr);
    EXPECT_EQ(copy->GetFloatCurves()[1].type->persistentTypeID, 987654);
    EXPECT_EQ(copy->GetFloatCurves()[2].type, AnimationClip::GetTypeStatic());
    DeleteObjectInternal(copy);
}

namespace
{
// An older stored clip: only the fields the upgrades read.
struct OldClipForm
{
    int version = 4;
    bool writeAnimationType = false;
    int32_t animationType = 2;
    dynamic_array<FloatCurve> curves{kMemTempAlloc};
    static const char* GetTypeString() { return "AnimationClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        core::string name("Old");
        transfer.Transfer(name, "m_Name");
        if (writeAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
        transfer.Transfer(curves, "m_FloatCurves");
    }
};

} // namespace

TEST_F(AnimationClipTest, OlderVersionsMoveGenericMotionCurvesToTheRootAndDecideLegacy)
{
    for (int version : {4, 6})
    {
        OldClipForm form;
        form.version = version;
        FloatCurve curve;
        curve.attribute = "MotionT.x";
        curve.type = GetTypeByPersistentTypeIDOrPlaceholder(CLASS_Animator);
        form.curves.push_back(curve);
        AnimationClip* old = Fresh();
        ReadOldForm(*old, form);
        ASSERT_EQ(old->GetFloatCurves().size(), 1u);
        EXPECT_EQ(old->GetFloatCurves()[0].attribute, version == 4 ? "RootT.x" : "MotionT.x") << version;
        DeleteObjectInternal(old);
    }
    for (auto [write, type, legacy] : {std::tuple{false, 0, true}, std::tuple{true, 2, false}, std::tuple{true, 1, true}})
    {
        OldClipForm form;
        form.version = 5;
        form.writeAnimationType = write;
        form.animationType = type;
        AnimationClip* old = Fresh();
        ReadOldForm(*old, form);
        EXPECT_EQ(old->IsLegacy(), legacy) << write << " " << type;
        DeleteObjectInternal(old);
    }
}

TEST_F(AnimationClipTest, ADamagedMuscleClipIsDroppedWithOneErrorNamingTheClip)
{
    GiveMuscleClip(0.0f, 1.0f, false);
    const_cast<ClipMuscleConstant*>(clip->GetMuscleClip())->m_IndexArray[3] = 7; // no such value
    clip->SetName("Broken");
    const std::vector<uint8_t> stored = WriteObject(*clip);
    ScopedLogCapture log;
    AnimationClip* copy = Fresh();
    ASSERT_EQ(ReadObject(*copy, stored), stored.size());
    EXPECT_NE(copy->GetMuscleClip(), nullptr);
    copy->InitAfterLoad(0);
    EXPECT_EQ(copy->GetMuscleClip(), nullptr);
    EXPECT_TRUE(copy->IsEmpty());
    EXPECT_EQ(log.Count("AnimationClip 'Broken' is damaged and plays nothing: animator curve 3 indexes value 7"), 1);
    DeleteObjectInternal(copy);
}

TEST_F(AnimationClipTest, AStoredMuscleClipSizeIsReservedOnlyWithinTheBytesLeft)
{
    GiveMuscleClip(0.0f, 2.0f, true);
    std::vector<uint8_t> stored = WriteObject(*clip);
    // m_MuscleClipSize sits after the name, flags, seven empty curve lists, rate, wrap mode and bounds.
    const size_t sizeAt = 4 + 4 + 7 * 4 + 4 + 4 + 24;
    uint32_t size;
    std::memcpy(&size, &stored[sizeAt], 4);
    EXPECT_EQ(size, 2400u);
    for (uint32_t damaged : {0xFFFFFFFFu, 4u})
    {
        std::memcpy(&stored[sizeAt], &damaged, 4);
        AnimationClip* copy = Fresh();
        ASSERT_EQ(ReadObject(*copy, stored), stored.size());
        ASSERT_NE(copy->GetMuscleClip(), nullptr);
        EXPECT_TRUE(copy->IsLooping());
        EXPECT_EQ(copy->GetAverageDuration(), 2.0f);
        EXPECT_LT(copy->GetMuscleClipAllocator().GetFirstBlock()->capacity, stored.size() + 4096);
        DeleteObjectInternal(copy);
    }
}

namespace
{
// A stored clip laid by hand from its field table: "Walk", high-quality curves, one position
// curve on "Hips" of two keys, a binding for it, a wrap mode and bounds, the default muscle clip
// and one event.
animtests::MuscleBytes StoredWalk(uint32_t muscleClipSize)
{
    animtests::MuscleBytes b;
    b.Text("Walk");
    b.u8(0).u8(0).u8(1).Align(); // m_Legacy, m_Compressed, m_UseHighQualityCurve
    b.u32(0).u32(0).u32(0);      // rotation, compressed rotation and Euler curves
    b.u32(1).u32(2);             // one position curve of two keys
    for (float t : {0.0f, 1.0f})
        b.f32(t).f32(t * 2).f32(0).f32(0).floats(3).floats(3).u32(0).floats(3, 1.0f / 3).floats(3, 1.0f / 3);
    b.u32(2).u32(2).u32(4).Text("Hips"); // pre- and post-infinity, rotation order, path
    b.u32(0).u32(0).u32(0);              // scale, float and object-reference curves
    b.f32(30.0f).u32(2);                 // m_SampleRate, m_WrapMode
    b.f32(1).f32(2).f32(3).f32(0.5f).f32(0.5f).f32(0.5f);
    b.u32(muscleClipSize);
    const std::vector<uint8_t> muscle = animtests::RecordBytes().data;
    b.data.insert(b.data.end(), muscle.begin(), muscle.end());
    b.u32(1).u32(ComputeCrc32("Hips", 4)).u32(1).u32(0).u32(0).u32(0).u32(4).u8(0).u8(0).Align(); // the position binding on a Transform (4)
    b.u32(0);                                                                                     // pptrCurveMapping
    b.u8(0).u8(0).Align();                                                                        // generic root, motion float curves
    b.u32(1).f32(0.5f).Text("Step");
    b.Text("left");
    b.u32(0).u32(0).u32(0).f32(1.5f).u32(7).u32(0); // no object (file 0, path 0), 1.5, 7, options 0
    return b;
}
} // namespace

TEST_F(AnimationClipTest, TheHandLaidStoredFormReadsIntoItsFieldsAndWritesBackTheSame)
{
    const std::vector<uint8_t> stored = StoredWalk(0).data;
    ASSERT_EQ(ReadObject(*clip, stored), stored.size());
    EXPECT_STREQ(clip->GetName(), "Walk");
    EXPECT_FALSE(clip->IsLegacy());
    EXPECT_EQ(clip->GetSampleRate(), 30.0f);
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
    EXPECT_EQ(clip->GetPositionCurves()[0].path, "Hips");
    const AnimationCurveVec3& curve = clip->GetPositionCurves()[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).value, Vector3f(2, 0, 0));
    const AnimationClipBindingConstant& bindings = clip->GetBindingConstant();
    ASSERT_EQ(bindings.genericBindings.size(), 1u);
    EXPECT_EQ(bindings.genericBindings[0].path, ComputeCrc32("Hips", 4));
    EXPECT_EQ(bindings.genericBindings[0].typeID, 4);
    ASSERT_NE(clip->GetMuscleClip(), nullptr);
    EXPECT_EQ(clip->GetMuscleClip()->m_StopTime, 1.0f);
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    const AnimationEvent& e = clip->GetEvents()[0];
    EXPECT_EQ(e.time, 0.5f);
    EXPECT_EQ(e.functionName, "Step");
    EXPECT_EQ(e.data, "left");
    EXPECT_EQ(e.floatParameter, 1.5f);
    EXPECT_EQ(e.intParameter, 7);

    // Written back, the same bytes but for the muscle clip's size, which the writer measures.
    const std::vector<uint8_t> written = WriteObject(*clip);
    const size_t sizeAt = 4 + 4 + 4 + 3 * 4 + 4 + 4 + 2 * 68 + 12 + 8 + 3 * 4 + 4 + 4 + 24;
    ASSERT_GE(written.size(), sizeAt + 4);
    uint32_t size;
    std::memcpy(&size, &written[sizeAt], 4);
    const std::vector<uint8_t> expected = StoredWalk(size).data;
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "byte " << i;

    // A new clip is stored as not legacy, not compressed, with high-quality curves, in that order.
    AnimationClip* fresh = Fresh();
    const std::vector<uint8_t> plain = WriteObject(*fresh);
    ASSERT_GE(plain.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 4, plain.begin() + 8), (std::vector<uint8_t>{0, 0, 1, 0}));
    DeleteObjectInternal(fresh);
}

namespace
{
struct ReferencePoseTest : ClipFixture
{
    AnimationClip* reference = Fresh();
    ~ReferencePoseTest() override { DeleteObjectInternal(reference); }

    static AnimationCurveVec3 Held(const Vector3f& v)
    {
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, v));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f, v));
        return curve;
    }
    static AnimationCurveQuat Held(const Quaternionf& q)
    {
        AnimationCurveQuat curve;
        curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
        curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, q));
        return curve;
    }
    static AnimationCurve Held(float v)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, v));
        curve.AddKey(Keyframe(1.0f, v));
        return curve;
    }
    // Where the values of the curve on `path` start in the clip's value array.
    static int32_t ValueIndex(AnimationClip& c, const char* path)
    {
        const uint32_t hash = ComputeCrc32(path, std::strlen(path));
        int32_t index = 0;
        for (const GenericBinding& b : c.GetBindingConstant().genericBindings)
        {
            if (b.path == hash)
                return index;
            index += int32_t(GetBindingCurveCount(b.attribute));
        }
        return -1;
    }
    void NameReference(AnimationClip* other)
    {
        AnimationClipSettings& s = clip->GetSettings();
        s.m_HasReferencePose = true;
        s.m_ReferencePoseClip = other ? other->GetInstanceID() : 0;
        s.m_ReferencePoseTime = 0.5f;
    }
};
} // namespace

// Each value the two clips share takes the reference clip's value at the reference time,
// an Euler rotation meeting a quaternion one converted between the two (Euler in degrees);
// a value the reference clip lacks stays 0.
TEST_F(ReferencePoseTest, SharedValuesComeFromTheReferenceClipAndTheRestStayZero)
{
    const float h = std::sqrt(0.5f);
    clip->AddPositionCurve(Held(Vector3f(9.0f, 9.0f, 9.0f)), "both");
    clip->AddRotationCurve(Held(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)), "quaternions");
    clip->AddEulerCurve(Held(Vector3f(5.0f, 5.0f, 5.0f)), "euler here");
    clip->AddRotationCurve(Held(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)), "euler there");
    clip->AddFloatCurve(Held(4.0f), "float", nullptr, "m_Alpha", 0);
    clip->AddPositionCurve(Held(Vector3f(7.0f, 7.0f, 7.0f)), "only here");
    reference->AddPositionCurve(Held(Vector3f(1.0f, 2.0f, 3.0f)), "both");
    reference->AddRotationCurve(Held(Quaternionf(0.0f, 0.0f, h, h)), "quaternions");
    // 60 degrees about y: the same angles in any order.
    reference->AddRotationCurve(Held(Quaternionf(0.0f, 0.5f, 0.0f, std::sqrt(0.75f))), "euler here");
    // 90 degrees about z.
    reference->AddEulerCurve(Held(Vector3f(0.0f, 0.0f, 90.0f)), "euler there");
    reference->AddFloatCurve(Held(0.625f), "float", nullptr, "m_Alpha", 0);
    reference->AddPositionCurve(Held(Vector3f(6.0f, 6.0f, 6.0f)), "only there");
    NameReference(reference);
    clip->GenerateMuscleClip();
    const ClipMuscleConstant* m = clip->GetMuscleClip();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(reference->HasValidMuscleClip()) << "the reference clip is built on the way";
    ASSERT_EQ(m->m_ValueArrayReferencePoseCount, m->m_ValueArrayCount);
    ASSERT_EQ(m->m_ValueArrayCount, 3u + 4u + 3u + 4u + 1u + 3u);
    const float* pose = m->m_ValueArrayReferencePose.Get();
    const struct
    {
        const char* path;
        std::vector<float> expected;
    } cases[] = {{"both", {1.0f, 2.0f, 3.0f}}, {"quaternions", {0.0f, 0.0f, h, h}}, {"euler here", {0.0f, 60.0f, 0.0f}}, {"euler there", {0.0f, 0.0f, h, h}}, {"float", {0.625f}}, {"only here", {0.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        const int32_t at = ValueIndex(*clip, c.path);
        ASSERT_GE(at, 0) << c.path;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(pose[at + int32_t(i)], c.expected[i], 1e-4f) << c.path << " value " << i;
    }
}

// A reference that names no clip, or a clip that never gets a muscle clip, leaves no reference pose.
TEST_F(ReferencePoseTest, AMissingOrUncompiledReferenceClipLeavesNoReferencePose)
{
    clip->AddPositionCurve(Held(Vector3f(1.0f, 1.0f, 1.0f)), "both");
    reference->AddPositionCurve(Held(Vector3f(2.0f, 2.0f, 2.0f)), "both");
    reference->SetLegacy(true);
    for (AnimationClip* other : {static_cast<AnimationClip*>(nullptr), reference})
    {
        NameReference(other);
        clip->GenerateMuscleClip();
        ASSERT_TRUE(clip->HasValidMuscleClip());
        EXPECT_EQ(clip->GetMuscleClip()->m_ValueArrayReferencePoseCount, 0u) << (other ? "legacy clip" : "no clip");
    }
}

// Two clips that name each other build once each.
TEST_F(ReferencePoseTest, TwoClipsNamingEachOtherBothBuild)
{
    clip->AddPositionCurve(Held(Vector3f(1.0f, 2.0f, 3.0f)), "both");
    reference->AddPositionCurve(Held(Vector3f(4.0f, 5.0f, 6.0f)), "both");
    NameReference(reference);
    reference->GetSettings().m_HasReferencePose = true;
    reference->GetSettings().m_ReferencePoseClip = clip->GetInstanceID();
    clip->GenerateMuscleClip();
    ASSERT_TRUE(reference->HasValidMuscleClip());
    const ClipMuscleConstant* m = clip->GetMuscleClip();
    ASSERT_EQ(m->m_ValueArrayReferencePoseCount, 3u);
    EXPECT_EQ(m->m_ValueArrayReferencePose[0], 4.0f);
    EXPECT_EQ(m->m_ValueArrayReferencePose[2], 6.0f);
    // The reference clip was built while this one was being built: its pose is this clip's values.
    const ClipMuscleConstant* back = reference->GetMuscleClip();
    ASSERT_EQ(back->m_ValueArrayReferencePoseCount, 3u);
    EXPECT_EQ(back->m_ValueArrayReferencePose[0], 1.0f);
}
