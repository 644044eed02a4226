// Root motion and human poses from a compiled clip's samples, and what the clip's constant
// precomputes; expected values are worked out here from the inputs.
#include <gtest/gtest.h>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>
#include "Runtime/Animation/Evaluation/ClipMuscleEvaluation.h"
#include "Runtime/Animation/Evaluation/ClipMusclePrecompute.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"

namespace
{
constexpr float kTolerance = 1e-5f;

void ExpectNear(const float4& actual, const float4& expected, const char* what, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}
void ExpectIdentity(const xform& x, const char* what)
{
    ExpectNear(x.t, float4(0, 0, 0, 0), what);
    ExpectNear(x.q, float4(0, 0, 0, 1), what);
}

// A constant whose value array is `values` wide, the channels mapped to value indices.
struct MuscleFixture : testing::Test
{
    tessik::memory::HeapAllocator allocator{kMemAnimation};
    Clip* clip = CreateClip(allocator);
    ClipMuscleConstant* constant = nullptr;

    ~MuscleFixture() override
    {
        ReleaseConstant();
        if (clip->m_DenseClip.m_SampleArray.Get())
            allocator.Deallocate(clip->m_DenseClip.m_SampleArray.Get());
        DestroyClip(clip, allocator);
    }
    void ReleaseConstant()
    {
        if (!constant)
            return;
        if (constant->m_ValueArrayDelta.Get())
            allocator.Deallocate(constant->m_ValueArrayDelta.Get());
        allocator.Deallocate(constant);
        constant = nullptr;
    }
    // Channels first..first+count-1 read values at..at+count-1.
    void Map(int32_t first, int32_t count, int32_t at)
    {
        for (int32_t i = 0; i < count; ++i)
            constant->m_IndexArray[first + i] = at + i;
    }
    void Make(uint32_t valueCount)
    {
        ReleaseConstant();
        clip->m_ConstantClip.curveCount = valueCount;
        constant = CreateDefaultClipMuscleConstant(clip, allocator);
    }
    // Dense curves sampled at `rate` from time 0: frames of `curves` floats.
    void Dense(uint32_t curves, float rate, const std::vector<float>& frames)
    {
        clip->m_DenseClip.m_CurveCount = curves;
        clip->m_DenseClip.m_SampleRate = rate;
        clip->m_DenseClip.m_FrameCount = int32_t(frames.size() / curves);
        clip->m_DenseClip.m_SampleArraySize = uint32_t(frames.size());
        float* samples = static_cast<float*>(allocator.Allocate(sizeof(float) * frames.size(), 4));
        std::copy(frames.begin(), frames.end(), samples);
        if (clip->m_DenseClip.m_SampleArray.Get())
            allocator.Deallocate(clip->m_DenseClip.m_SampleArray.Get());
        clip->m_DenseClip.m_SampleArray.Set(samples);
        ReleaseConstant();
        constant = CreateDefaultClipMuscleConstant(clip, allocator);
    }
    void Evaluate(const ClipMuscleInput& input, const std::vector<float>& previous, const std::vector<float>& current, bool humanoid = false,
                  const GenericRootValues* root = nullptr)
    {
        EvaluateClipMuscle(*constant, input, previous.data(), current.data(), root, output, motion, humanoid, false);
    }
    static ClipMuscleInput Input(float previous, float time, float speed = 1.0f)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = previous;
        input.m_Time = time;
        input.m_Speed = speed;
        return input;
    }
    MotionOutput output;
    ClipMotionX motion;
};
using ClipMuscleTest = MuscleFixture;

// Seven values of a transform: position then rotation.
std::vector<float> TQ(float x, float y, float z, float qx = 0, float qy = 0, float qz = 0, float qw = 1) { return {x, y, z, qx, qy, qz, qw}; }
} // namespace

TEST_F(ClipMuscleTest, WithoutMotionRootOrGenericRootTheOutputsStayReset)
{
    Make(7);
    Map(14, 7, 0); // only a foot goal
    output.m_DT = 5;
    motion.m_HasPosition = 1;
    Evaluate(Input(0.2f, 0.7f), TQ(1, 2, 3), TQ(4, 5, 6), true);
    EXPECT_EQ(output.m_DT, 0.0f);
    ExpectNear(output.m_DX, float4(), "delta");
    ExpectNear(output.m_DQ, kQuatIdentity, "delta rotation");
    ExpectIdentity(motion.m_MotionX, "motion");
    EXPECT_EQ(motion.m_HasPosition, 0);
    EXPECT_EQ(motion.m_HasRotation, 0);
}

TEST_F(ClipMuscleTest, MotionCurvesGiveTheDeltaBetweenTheTwoSamplesAndItsTime)
{
    Make(7);
    Map(0, 7, 0);
    constant->m_StopTime = 2.0f;
    Evaluate(Input(0.25f, 0.25f), TQ(0.2f, 0, 0), TQ(0.5f, 0, 0));
    ExpectNear(output.m_DX, float4(), "the same time: no delta");

    Evaluate(Input(0.25f, 0.5f, 2.0f), TQ(0.2f, 0, 1), TQ(0.5f, 0, 1));
    ExpectNear(output.m_DX, float4(0.3f, 0, 0, 0), "delta");
    EXPECT_NEAR(output.m_DT, 0.25f * 2.0f / 2.0f, kTolerance);
    ExpectNear(motion.m_MotionX.t, float4(0.5f, 0, 1, 0), "motion");
    EXPECT_EQ(motion.m_HasPosition, 1);
    EXPECT_EQ(output.m_GroundFollowWeight, 0.0f) << "not from root curves";

    // A rotation whose w is negative comes back with w positive: cos 120, sin 120 about y.
    Evaluate(Input(0.0f, 0.5f), TQ(0, 0, 0), TQ(0, 0, 0, 0, 0.8660254f, 0, -0.5f));
    ExpectNear(output.m_DQ, float4(0, -0.8660254f, 0, 0.5f), "canonical rotation");
}

TEST_F(ClipMuscleTest, ALoopingStepOverTheStopCarriesTheMotionOnFromTheStart)
{
    // The motion walks one metre along x per loop: start 0, stop 1.
    Make(7);
    Map(0, 7, 0);
    constant->m_LoopTime = true;
    ValueDelta* deltas = constant->m_ValueArrayDelta.Get();
    deltas[0] = ValueDelta{0.0f, 1.0f};
    deltas[6] = ValueDelta{1.0f, 1.0f};
    // Samples at the wrapped times 0.9 and 0.1.
    Evaluate(Input(0.9f, 1.1f), TQ(0.9f, 0, 0), TQ(0.1f, 0, 0));
    ExpectNear(output.m_DX, float4(0.2f, 0, 0, 0), "0.9 -> stop, start -> 0.1");
    EXPECT_NEAR(output.m_DT, 0.2f, kTolerance);

    ClipMuscleInput across = Input(0.9f, 1.1f);
    across.m_MotionAcrossCycles = 1;
    Evaluate(across, TQ(0.9f, 0, 0), TQ(0.1f, 0, 0));
    ExpectNear(motion.m_MotionX.t, float4(1.1f, 0, 0, 0), "one whole loop added");
    ExpectNear(motion.m_CurrentMotion.t, float4(0.1f, 0, 0, 0), "as sampled");

    ClipMuscleInput fromStart = Input(0.0f, 0.0f);
    fromStart.m_RemoveStartOffset = 1;
    Evaluate(fromStart, TQ(0, 0, 0), TQ(0, 0, 0));
    ExpectIdentity(motion.m_MotionX, "the start itself");
}

TEST_F(ClipMuscleTest, NegativeTimesSplitTowardZeroWhenCountingCycles)
{
    // One metre along x per loop, as above.
    Make(7);
    Map(0, 7, 0);
    constant->m_LoopTime = true;
    ValueDelta* deltas = constant->m_ValueArrayDelta.Get();
    deltas[0] = ValueDelta{0.0f, 1.0f};
    deltas[6] = ValueDelta{1.0f, 1.0f};
    // 0.1 back to -0.25: -0.25 is part 0 of cycle -0, so no loop is crossed.
    Evaluate(Input(0.1f, -0.25f), TQ(0.1f, 0, 0), TQ(0.75f, 0, 0));
    ExpectNear(output.m_DX, float4(0.65f, 0, 0, 0), "no cycle");
    // -0.9 to -1.1 crosses into cycle -1: the sample at 0.9 is carried one loop back.
    Evaluate(Input(-0.9f, -1.1f), TQ(0.1f, 0, 0), TQ(0.9f, 0, 0));
    ExpectNear(output.m_DX, float4(-0.2f, 0, 0, 0), "one cycle back");
}

TEST(ClipMuscleCycles, TheCycleDisplacementFollowsTheSignsOfCountAndSpeed)
{
    const xform start = XformIdentity();
    xform stop = XformIdentity();
    stop.t = float4(1, 0, 0, 0);
    const xform x{float4(0.5f, 0, 0, 0), kQuatIdentity, kScaleOne};
    const struct
    {
        int32_t cycles;
        float speed;
        float x;
    } cases[] = {{0, 1, 0.5f}, {1, 1, 1.5f}, {1, -1, -0.5f}, {-1, 1, -0.5f}, {-1, -1, 1.5f}, {3, 1, 3.5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(ComputeCycleX(x, start, stop, c.cycles, c.speed).t.x, c.x, kTolerance) << c.cycles << " " << c.speed;

    // Two quarter turns about y make a half turn.
    xform turn = XformIdentity();
    turn.q = float4(0, 0.70710678f, 0, 0.70710678f);
    ExpectNear(XFormPower(turn, 2).q, float4(0, 1, 0, 0), "half turn");
    ExpectIdentity(XFormPower(turn, 0), "no power");
}

TEST(ClipMuscleOffsets, TheOrientationOffsetIsARotationAboutY)
{
    const float h = 0.70710678f;
    const struct
    {
        float degrees;
        float4 q;
    } cases[] = {{0, float4(0, 0, 0, 1)}, {90, float4(0, h, 0, h)}, {270, float4(0, -h, 0, h)}, {-90, float4(0, -h, 0, h)}, {45, float4(0, 0.38268343f, 0, 0.92387953f)}};
    for (const auto& c : cases)
        ExpectNear(OrientationOffsetY(c.degrees), c.q, "offset", 2e-5f);

    // The yaw keeps the turn about y of a rotation that also tilts: 30 about x after 60 about y.
    const float4 yaw60(0, 0.5f, 0, 0.8660254f), tilt30(0.25881905f, 0, 0, 0.96592583f);
    ExpectNear(YawOf(quatMul(yaw60, tilt30)), yaw60, "yaw");
}

// Concatenated samples of the given transforms, seven values each.
std::vector<float> Channels(std::initializer_list<std::vector<float>> transforms)
{
    std::vector<float> all;
    for (const std::vector<float>& x : transforms)
        all.insert(all.end(), x.begin(), x.end());
    return all;
}

TEST_F(ClipMuscleTest, TheLoopPoseTurnsAndMovesTheRootInItsOwnFrameByTheLoopsFraction)
{
    // Motion from x 0 at the start to x 1 at the stop; the root sits at (0, 1, 0) over the start
    // and at (1, 1, 0.5) turned 90 degrees about y over the stop. The correction d takes the
    // stop's root-in-motion pose (0, 1, 0.5), turned, onto the start's (0, 1, 0): d.t is
    // (0, 0, -0.5) seen from the turned frame, (0.5, 0, 0); d.q turns back by 90 degrees.
    const float h = 0.70710678f;
    Make(14);
    Map(0, 7, 0);
    Map(7, 7, 7);
    constant->m_LoopTime = true;
    constant->m_LoopBlend = true;
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 1.0f;
    ValueDelta* deltas = constant->m_ValueArrayDelta.Get();
    deltas[0] = ValueDelta{0.0f, 1.0f};
    deltas[6] = ValueDelta{1.0f, 1.0f};
    constant->m_StartX = xform{float4(0, 1, 0, 0), kQuatIdentity, float4(1, 1, 1, 1)};
    constant->m_StopX = xform{float4(1, 1, 0.5f, 0), float4(0, h, 0, h), float4(1, 1, 1, 1)};
    struct Case
    {
        float time, speed;
        float t1; // the loop's fraction: 1 - time for a reversed speed, -0 included
    };
    for (const Case& c : {Case{0.5f, 1.0f, 0.5f}, Case{0.25f, 0.0f, 0.25f}, Case{0.25f, -0.0f, 0.75f}, Case{0.25f, -1.0f, 0.75f}})
    {
        // The root at (time, 1, 0) turned 90 degrees about z: (0, 1, 0) in the motion frame.
        const std::vector<float> sample = Channels({TQ(c.time, 0, 0), TQ(c.time, 1, 0, 0, 0, h, h)});
        Evaluate(Input(0.0f, c.time, c.speed), sample, sample);
        // e = scaled(d, t1): t (0.5 t1, 0, 0), q (0, -t1 h, 0, h) normalised. The root's turn
        // about z carries e.t onto y; the rotation is Rz(90) e.q.
        const float n = 1.0f / std::sqrt(1.0f + c.t1 * c.t1);
        const float ey = -c.t1 * n, ew = n;
        const std::string what = "time " + std::to_string(c.time) + " speed " + std::to_string(c.speed) + (std::signbit(c.speed) ? " (sign set)" : "");
        ExpectNear(motion.m_RootX.t, float4(0, 1 + 0.5f * c.t1, 0, 0), ("root position, " + what).c_str());
        ExpectNear(motion.m_RootX.q, float4(-h * ey, h * ey, h * ew, h * ew), ("root rotation, " + what).c_str());
    }
}

TEST_F(ClipMuscleTest, TheLoopPoseMovesTheFeetByTheDeltaPoseAndThePreviousFrameByItsOwnFraction)
{
    // Motion, root and both foot goals, translations only. The root sits at height 1 over the
    // start and at (1, 1, 0.5) over the stop: d = (0, 0, -0.5). The delta pose moves the left
    // foot by (0, 0, 0.4) and the right foot by (0, 0, -0.2) over a loop.
    Make(28);
    Map(0, 28, 0);
    constant->m_LoopTime = true;
    constant->m_LoopBlend = true;
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 1.0f;
    ValueDelta* deltas = constant->m_ValueArrayDelta.Get();
    deltas[0] = ValueDelta{0.0f, 1.0f};
    deltas[6] = ValueDelta{1.0f, 1.0f};
    constant->m_StartX = xform{float4(0, 1, 0, 0), kQuatIdentity, float4(1, 1, 1, 1)};
    constant->m_StopX = xform{float4(1, 1, 0.5f, 0), kQuatIdentity, float4(1, 1, 1, 1)};
    constant->m_DeltaPose.m_GoalArray[0].m_X = xform{float4(0, 0, 0.4f, 0), kQuatIdentity, float4(1, 1, 1, 1)};
    constant->m_DeltaPose.m_GoalArray[1].m_X = xform{float4(0, 0, -0.2f, 0), kQuatIdentity, float4(1, 1, 1, 1)};
    const std::vector<float> previous = Channels({TQ(0.25f, 0, 0), TQ(0.25f, 1, 0), TQ(0.1f, -1, 0.05f), TQ(-0.1f, -1, 0)});
    const std::vector<float> current = Channels({TQ(0.5f, 0, 0), TQ(0.5f, 1, 0), TQ(0.1f, -1, 0), TQ(-0.1f, -1, 0)});
    struct Case
    {
        float previousTime, time;
        float t0, t1;
    };
    // 0.1 then -0.25: the previous fraction takes the +1 of the negative current time, 1.1.
    for (const Case& c : {Case{0.25f, 0.5f, 0.25f, 0.5f}, Case{0.1f, -0.25f, 1.1f, 0.75f}})
    {
        Evaluate(Input(c.previousTime, c.time), previous, current, true);
        const std::string what = std::to_string(c.previousTime) + " -> " + std::to_string(c.time);
        // Each foot: its goal plus the delta pose's move times the fraction, then carried by the
        // corrected root (0, 1, -0.5 t) into motion space.
        const float4 leftCur(0.1f, 0, 0.4f * c.t1 - 0.5f * c.t1, 0), rightCur(-0.1f, 0, -0.2f * c.t1 - 0.5f * c.t1, 0);
        const float4 leftPrev(0.1f, 0, 0.05f + 0.4f * c.t0 - 0.5f * c.t0, 0);
        ExpectNear(output.m_LeftFootX.t, leftCur, ("left foot, " + what).c_str());
        ExpectNear(output.m_RightFootX.t, rightCur, ("right foot, " + what).c_str());
        // The motion moves by (0.25, 0, 0) (no loop is crossed); the left foot's delta is that
        // move of the current foot seen from the previous one.
        ExpectNear(output.m_LeftFootDeltaX.t, float4(0.25f, 0, 0, 0) + leftCur - leftPrev, ("left foot delta, " + what).c_str());
    }
}

TEST_F(ClipMuscleTest, RootOnlyClipsProjectOnTheGroundAndTheLoopLocksClearTheirParts)
{
    Make(7);
    Map(7, 7, 0);
    const float s = 0.38268343f, cq = 0.92387953f; // 45 degrees about y
    const struct
    {
        bool y, xz, orientation;
        float4 dx, dq;
        float groundFollow;
    } cases[] = {
        {false, false, false, float4(1, 0.5f, 2, 0), float4(0, s, 0, cq), 1},
        {true, false, false, float4(1, 0, 2, 0), float4(0, s, 0, cq), 1},
        {false, true, false, float4(0, 0.5f, 0, 0), float4(0, s, 0, cq), 0},
        {false, false, true, float4(1, 0.5f, 2, 0), float4(0, 0, 0, 1), 1},
    };
    for (const auto& c : cases)
    {
        constant->m_KeepOriginalPositionY = false;
        constant->m_LoopBlendPositionY = c.y;
        constant->m_LoopBlendPositionXZ = c.xz;
        constant->m_LoopBlendOrientation = c.orientation;
        Evaluate(Input(0.0f, 0.5f), TQ(0, 0, 0), TQ(1, 0.5f, 2, 0, s, 0, cq));
        ExpectNear(output.m_DX, c.dx, "delta");
        ExpectNear(output.m_DQ, c.dq, "delta rotation");
        EXPECT_EQ(output.m_GroundFollowWeight, c.groundFollow);
    }
}

TEST_F(ClipMuscleTest, MirroringSwapsTheFeetOfHumanoidsOnlyAndGenericRootsKeepTheirFlags)
{
    Make(21);
    Map(0, 7, 0);
    Map(14, 7, 7);
    Map(21, 7, 14);
    std::vector<float> values = TQ(0, 0, 0);
    for (float v : TQ(0.1f, 0, 0))
        values.push_back(v);
    for (float v : TQ(-0.2f, 0, 0.3f, 0, 0.38268343f, 0, 0.92387953f))
        values.push_back(v);
    ClipMuscleInput input = Input(0.0f, 0.5f);
    input.m_Mirror = 1;
    Evaluate(input, values, values, true);
    // The old right foot with x negated, its rotation's y and z negated, then times (0, 1, 0, 0).
    ExpectNear(output.m_LeftFootX.t, float4(0.2f, 0, 0.3f, 0), "left from right");
    ExpectNear(output.m_LeftFootX.q, float4(0, 0.92387953f, 0, 0.38268343f), "left from right");
    ExpectNear(output.m_RightFootX.t, float4(-0.1f, 0, 0, 0), "right from left");
    ExpectNear(output.m_RightFootX.q, float4(0, 1, 0, 0), "right from left");

    Evaluate(input, values, values, false);
    ExpectIdentity(output.m_LeftFootX, "a generic evaluation has no feet");

    GenericRootValues root;
    GenericRootValuesReset(root);
    root.current.t = float4(0, 0, 3, 0);
    root.positionBound = 1;
    Make(1);
    Evaluate(Input(0.0f, 0.5f), {0}, {0}, false, &root);
    ExpectNear(output.m_DX, float4(0, 0, 3, 0), "from the bound root");
    EXPECT_EQ(motion.m_HasPosition, 1);
    EXPECT_EQ(motion.m_HasRotation, 0);
}

TEST_F(ClipMuscleTest, AHumanPoseReadsItsChannelsAndTakesItsRootFromTheMotion)
{
    Make(4);
    Map(14, 3, 0);     // the left foot's translation only
    Map(42 + 5, 1, 3); // one muscle
    HumanPose pose;
    const float values[] = {0.1f, 0.2f, 0.3f, 0.75f};
    ClipMotionX motion;
    motion.m_RootX.t = float4(0, 1, 0, 0);
    EvaluateClipHumanPose(*constant, Input(0, 0.5f), values, motion, pose);
    ExpectNear(pose.m_RootX.t, float4(0, 1, 0, 0), "root from the motion");
    ExpectNear(pose.m_GoalArray[0].m_X.t, float4(0.1f, 1.2f, 0.3f, 0), "goal in motion space");
    ExpectNear(pose.m_GoalArray[0].m_X.q, kQuatIdentity, "no rotation channels");
    ExpectNear(pose.m_GoalArray[1].m_X.t, float4(0, 1, 0, 0), "absent goal");
    EXPECT_EQ(pose.m_DoFArray[5], 0.75f);
    EXPECT_EQ(pose.m_DoFArray[4], 0.0f);
}

// Fingers (channels 97 and 117 on), translation degrees of freedom (137 on, three each) and
// muscles (42 on) by their channels; the loop blend adds the delta pose by the clip's time; a
// mirror (the input's against the clip's) swaps the hands and negates x before the root comes
// from the motion.
TEST_F(ClipMuscleTest, AHumanPoseReadsFingersAndTranslationsLoopBlendsAndMirrorsBeforeTakingItsRoot)
{
    Make(6);
    Map(97 + 2, 1, 0);  // the left hand's third finger value
    Map(117, 1, 1);     // the right hand's first
    Map(137 + 3, 3, 2); // translation degree of freedom 1
    Map(42, 1, 5);      // muscle 0
    const float values[] = {0.3f, 0.4f, 1.0f, 2.0f, 3.0f, 0.5f};
    ClipMotionX motion;
    motion.m_RootX.t = float4(1, 0, 0, 0);
    struct Case
    {
        bool inputMirror, clipMirror, loopBlend;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, false}, Case{false, false, true}})
    {
        constant->m_Mirror = c.clipMirror;
        constant->m_LoopTime = constant->m_LoopBlend = c.loopBlend;
        constant->m_DeltaPose.m_DoFArray[0] = 0.2f;
        ClipMuscleInput input = Input(0.0f, 0.25f);
        input.m_Mirror = c.inputMirror ? 1 : 0;
        HumanPose pose;
        EvaluateClipHumanPose(*constant, input, values, motion, pose);
        const bool mirrored = c.inputMirror != c.clipMirror;
        const std::string what = std::string(mirrored ? "mirrored" : "plain") + (c.loopBlend ? ", loop blend" : "");
        EXPECT_FLOAT_EQ(pose.m_LeftHandPose.m_DoFArray[mirrored ? 0 : 2], mirrored ? 0.4f : 0.3f) << what;
        EXPECT_FLOAT_EQ(pose.m_RightHandPose.m_DoFArray[mirrored ? 2 : 0], mirrored ? 0.3f : 0.4f) << what;
        ExpectNear(pose.m_TDoFArray[1], float4(mirrored ? -1.0f : 1.0f, 2, 3, 0), what.c_str());
        ExpectNear(pose.m_RootX.t, float4(1, 0, 0, 0), ("root, " + what).c_str());
        if (!mirrored)
        {
            // 0.2 of delta at a quarter of the loop
            EXPECT_FLOAT_EQ(pose.m_DoFArray[0], c.loopBlend ? 0.55f : 0.5f) << what;
        }
    }
}

TEST_F(ClipMuscleTest, AverageSpeedsOfAStraightWalkAndATurn)
{
    // MotionT over one second at one frame a second: (0, 0, 0) to (1, 0, 2).
    Dense(3, 1.0f, {0, 0, 0, 1, 0, 2});
    Map(0, 3, 0);
    const struct
    {
        bool xz, mirror;
        float4 speed;
    } cases[] = {{false, false, float4(1, 0, 2, 0)}, {true, false, float4(0, 0, 0, 0)}, {false, true, float4(-1, 0, 2, 0)}};
    for (const auto& c : cases)
    {
        constant->m_LoopBlendPositionXZ = c.xz;
        constant->m_Mirror = c.mirror;
        ComputeClipAverageSpeed(*constant, 20);
        ExpectNear(constant->m_AverageSpeed, c.speed, "average speed", 1e-4f);
        EXPECT_NEAR(constant->m_AverageAngularSpeed, 0.0f, 1e-5f);
    }
}

TEST_F(ClipMuscleTest, AQuarterTurnASecondIsHalfPiRadiansASecond)
{
    // MotionQ.y and MotionQ.w at 20 frames a second over one second.
    std::vector<float> frames;
    for (int f = 0; f <= 20; ++f)
    {
        const float half = 0.5f * 1.5707963f * float(f) / 20.0f;
        frames.push_back(std::sin(half));
        frames.push_back(std::cos(half));
    }
    Dense(2, 20.0f, frames);
    constant->m_IndexArray[4] = 0;
    constant->m_IndexArray[6] = 1;
    ComputeClipAverageSpeed(*constant, 20);
    EXPECT_NEAR(constant->m_AverageAngularSpeed, 1.5707963f, 1e-4f);
}

// Without motion curves the root is measured under its yaw: a root turned a quarter about y that
// moves along z walks along -x in its own frame, or along z once the original orientation is
// kept; a turning root turns nothing when the loop blends its orientation to the start's.
TEST_F(ClipMuscleTest, AverageSpeedsOfTheRootKeepTheOriginalOrientationOrTheStartsYawWhenAsked)
{
    const float s45 = std::sin(0.25f * 3.14159265f), c45 = std::cos(0.25f * 3.14159265f);
    struct Case
    {
        bool turning, keepOriginal, loopOrientation;
        float4 speed;
        float angular;
    };
    for (const Case& c : {Case{false, false, false, float4(-1, 0, 0, 0), 0.0f}, Case{false, true, false, float4(0, 0, 1, 0), 0.0f},
                          Case{true, false, false, float4(0, 0, 0, 0), 1.5707963f}, Case{true, false, true, float4(0, 0, 0, 0), 0.0f}})
    {
        // RootT and RootQ at 20 frames a second over one second.
        std::vector<float> frames;
        for (int f = 0; f <= 20; ++f)
        {
            const float t = float(f) / 20.0f;
            const float half = 0.5f * 1.5707963f * t;
            const std::vector<float> x = c.turning ? TQ(0, 0, 0, 0, std::sin(half), 0, std::cos(half)) : TQ(0, 0, t, 0, s45, 0, c45);
            frames.insert(frames.end(), x.begin(), x.end());
        }
        Dense(7, 20.0f, frames);
        Map(7, 7, 0);
        constant->m_KeepOriginalOrientation = c.keepOriginal;
        constant->m_LoopBlendOrientation = c.loopOrientation;
        ComputeClipDeltaValues(*constant, false);
        ComputeClipAverageSpeed(*constant, 20);
        const std::string what = std::string(c.turning ? "turning" : "walking") + (c.keepOriginal ? ", original kept" : "") + (c.loopOrientation ? ", loop orientation" : "");
        ExpectNear(constant->m_AverageSpeed, c.speed, what.c_str(), 1e-4f);
        EXPECT_NEAR(constant->m_AverageAngularSpeed, c.angular, 1e-4f) << what;
    }
}

TEST_F(ClipMuscleTest, DeltaValuesHoldEachCurveAtStartAndStop)
{
    Make(3);
    float* constants = static_cast<float*>(allocator.Allocate(sizeof(float) * 3, 4));
    constants[0] = 0.25f, constants[1] = 0.5f, constants[2] = 2.0f;
    clip->m_ConstantClip.data.Set(constants);
    Map(7, 3, 0); // RootT
    constant->m_DeltaPose.m_DoFArray[0] = 7.0f;
    constant->m_LeftFootStartX.t.x = 9.0f;
    ComputeClipDeltaValues(*constant, false);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(constant->m_ValueArrayDelta.Get()[i].m_Start, constants[i]);
        EXPECT_EQ(constant->m_ValueArrayDelta.Get()[i].m_Stop, constants[i]);
    }
    ExpectNear(constant->m_StartX.t, float4(0.25f, 0.5f, 2.0f, 0), "root at the start");
    EXPECT_EQ(constant->m_DeltaPose.m_DoFArray[0], 7.0f) << "not humanoid";
    EXPECT_EQ(constant->m_LeftFootStartX.t.x, 9.0f) << "not humanoid";
    allocator.Deallocate(constants);
    clip->m_ConstantClip.data.Set(nullptr);
}

TEST_F(ClipMuscleTest, CurveCountAndHumanChannels)
{
    clip->m_StreamedClip.curveCount = 3;
    Make(5);
    EXPECT_EQ(GetClipCurveCount(*constant), 8u);
    Map(0, 14, 0);
    EXPECT_FALSE(HasHumanCurves(*constant)) << "motion and root only";
    EXPECT_TRUE(HasMotionCurves(*constant));
    EXPECT_TRUE(HasRootCurves(*constant));
    constant->m_IndexArray[199] = 1;
    EXPECT_TRUE(HasHumanCurves(*constant));
    constant->m_IndexArray[199] = -1;
    constant->m_IndexArray[14] = 1;
    EXPECT_TRUE(HasHumanCurves(*constant)) << "the left foot goal is the first human channel";
}

// A humanoid clip's delta pose is the start pose less the stop pose, and its feet start where the
// start pose has them.
TEST_F(ClipMuscleTest, AHumanoidsDeltaPoseIsStartLessStopAndItsFeetStartAtTheStart)
{
    // Muscle 0 goes 0.2 -> 0.6 and the left foot goal's x 1 -> 3 over the second.
    Dense(2, 1.0f, {0.2f, 1.0f, 0.6f, 3.0f});
    Map(42, 1, 0);
    Map(14, 1, 1);
    ComputeClipDeltaValues(*constant, true);
    EXPECT_FLOAT_EQ(constant->m_DeltaPose.m_DoFArray[0], 0.2f - 0.6f);
    ExpectNear(constant->m_DeltaPose.m_GoalArray[0].m_X.t, float4(-2, 0, 0, 0), "the foot's start from its stop");
    ExpectNear(constant->m_LeftFootStartX.t, float4(1, 0, 0, 0), "left foot at the start");
    ExpectNear(constant->m_RightFootStartX.t, float4(0, 0, 0, 0), "right foot");
}
