// Compiling clips: which store each curve goes to, the streamed and dense stores as laid out
// by hand from their records, and the clip assembled from its buckets.
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Evaluation/ClipBuilders.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ClipMuscleEvaluation.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/MuscleClipBuilder.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
AnimationCurve FloatKeys(int count, float spacing, float slope = 1.0f)
{
    AnimationCurve curve;
    for (int i = 0; i < count; ++i)
    {
        Keyframe key(float(i) * spacing, float(i));
        key.inSlope = key.outSlope = slope;
        curve.AddKey(key);
    }
    return curve;
}

AnimationCurveVec3 VectorKeys(const std::vector<float>& times, const std::vector<Vector3f>& values)
{
    AnimationCurveVec3 curve;
    for (size_t i = 0; i < times.size(); ++i)
        curve.AddKey(KeyframeTpl<Vector3f>(times[i], values[i]));
    return curve;
}

MuscleClipBuilder OneSecondAt30()
{
    MuscleClipBuilder builder;
    InitMuscleClipBuilder(builder);
    builder.startTime = 0.0f;
    builder.stopTime = 1.0f;
    builder.sampleRate = 30.0f;
    return builder;
}

GenericBinding Float(const char* attribute)
{
    GenericBinding b;
    b.attribute = ComputeCrc32(attribute, std::strlen(attribute));
    b.typeID = 23;
    return b;
}

std::vector<uint32_t> Words(std::initializer_list<float> values)
{
    std::vector<uint32_t> out;
    for (float v : values)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        out.push_back(w);
    }
    return out;
}
std::vector<uint32_t> Frame(float time, uint32_t keys)
{
    std::vector<uint32_t> out = Words({time});
    out.push_back(keys);
    return out;
}
std::vector<uint32_t> Key(uint32_t curve, float c0, float c1, float c2, float c3)
{
    std::vector<uint32_t> out{curve};
    for (uint32_t w : Words({c0, c1, c2, c3}))
        out.push_back(w);
    return out;
}
std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace

TEST(MuscleClipClassification, FloatCurvesByKeyCountAndSpacing)
{
    const struct
    {
        int keys;
        float spacing;
        int bucket;
    } cases[] = {
        {2, 1.0f, kStreamedBucket},       // 2 x 28 = 56 < 1 x 30 x 4 = 120
        {40, 1.0f / 39, kStreamedBucket}, // 1120 >= 120 but gaps of 0.0256 s are under a frame
        {10, 0.1f, kDenseBucket},         // 280 >= 120 and gaps of 0.1 s
    };
    for (const auto& c : cases)
    {
        MuscleClipBuilder builder = OneSecondAt30();
        const AnimationCurve curve = FloatKeys(c.keys, c.spacing);
        EXPECT_EQ(AddFloatCurve(curve, Float("m_Alpha"), builder, false), c.bucket) << c.keys;
        EXPECT_EQ(builder.buckets[c.bucket].floats.size(), 1u);
    }
    MuscleClipBuilder builder = OneSecondAt30();
    const AnimationCurve flat = FloatKeys(5, 0.25f, 0.0f);
    AnimationCurve still;
    still.AddKey(Keyframe(0, 2));
    still.AddKey(Keyframe(1, 2));
    EXPECT_EQ(AddFloatCurve(still, Float("m_Alpha"), builder, true), kConstantBucket) << "whatever the quality";
    EXPECT_EQ(AddFloatCurve(flat, Float("m_Beta"), builder, false), kDenseBucket) << "zero slopes, changing values";
    EXPECT_EQ(AddFloatCurve(AnimationCurve(), Float("m_Gamma"), builder, false), kDroppedCurve) << "no key to hold";

    GenericBinding onTransform;
    CreateTransformBinding("a", 7, onTransform);
    ScopedLogCapture log;
    EXPECT_EQ(AddFloatCurve(FloatKeys(2, 1), onTransform, builder, false), kDroppedCurve);
    EXPECT_EQ(log.Count("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported."), 1);
}

TEST(MuscleClipClassification, TransformCurves)
{
    MuscleClipBuilder builder = OneSecondAt30();
    const Vector3f p(1, 2, 3);
    EXPECT_EQ(AddPositionCurve(VectorKeys({0, 0.5f, 1}, {p, p, p}), "a", builder, true), kConstantBucket);
    // Sixty keys a frame apart are dense; one pair closer than a frame makes the curve streamed.
    std::vector<float> times;
    std::vector<Vector3f> values;
    for (int i = 0; i < 31; ++i)
    {
        times.push_back(float(i) / 30.0f);
        values.push_back(Vector3f(float(i), 0, 0));
    }
    EXPECT_EQ(AddScaleCurve(VectorKeys(times, values), "b", builder, false), kDenseBucket);
    times[5] = times[4] + 0.02f;
    EXPECT_EQ(AddEulerCurve(VectorKeys(times, values), "c", 4, builder, false), kStreamedBucket);
    EXPECT_EQ(builder.buckets[kStreamedBucket].bindings.back().customType, 4) << "the rotation order";
    EXPECT_EQ(AddPositionCurve(VectorKeys({0, INFINITY}, {p, p}), "d", builder, false), kDroppedCurve);

    // A rotation that alternates between q and -q is one rotation held.
    AnimationCurveQuat turns;
    const Quaternionf q(0, 0.6f, 0, 0.8f), minus(0, -0.6f, 0, -0.8f);
    for (int i = 0; i < 4; ++i)
    {
        KeyframeTpl<Quaternionf> key(float(i) * 0.25f, i % 2 ? minus : q);
        key.inSlope = key.outSlope = Quaternionf(0, 0, 0, 0);
        turns.AddKey(key);
    }
    EXPECT_EQ(AddRotationCurve(turns, "", builder, false), kConstantBucket);
    EXPECT_EQ(builder.buckets[kConstantBucket].bindings.back().path, 0u) << "the root";
}

TEST(MuscleClipClassification, QualitySlopesAndTheRotationSizeTestDecideBetweenStreamedAndDense)
{
    // One second at 30 frames per second; 31 keys a frame apart pass the size test of every
    // kind, so each curve below would be dense but for the rule it breaks.
    std::vector<float> times;
    std::vector<Vector3f> values;
    for (int i = 0; i < 31; ++i)
    {
        times.push_back(float(i) / 30.0f);
        values.push_back(Vector3f(float(i), 0, 0));
    }
    MuscleClipBuilder builder = OneSecondAt30();
    EXPECT_EQ(AddScaleCurve(VectorKeys(times, values), "a", builder, true), kStreamedBucket) << "high quality streams";
    AnimationCurveVec3 steep = VectorKeys(times, values);
    steep.GetKey(0).inSlope = Vector3f(INFINITY, 0, 0);
    EXPECT_EQ(AddPositionCurve(steep, "b", builder, false), kStreamedBucket) << "a first key with an infinite slope";

    // Equal values, but an out slope: not held. 3 x 60 = 180 < 1 x 30 x 12 = 360: streamed.
    const Vector3f p(1, 2, 3);
    AnimationCurveVec3 leaving = VectorKeys({0, 0.5f, 1}, {p, p, p});
    leaving.GetKey(1).outSlope = Vector3f(0, 0.1f, 0);
    EXPECT_EQ(AddPositionCurve(leaving, "c", builder, false), kStreamedBucket);

    AnimationCurve floats = FloatKeys(10, 0.1f);
    floats.GetKey(0).outSlope = NAN;
    EXPECT_EQ(AddFloatCurve(floats, Float("m_Alpha"), builder, false), kStreamedBucket) << "a first key with a slope that is not a number";
    AnimationCurve almost;
    almost.AddKey(Keyframe(0, 2));
    almost.AddKey(Keyframe(1, 2.00001f));
    EXPECT_EQ(AddFloatCurve(almost, Float("m_Beta"), builder, false), kStreamedBucket) << "1e-5 apart is not held";

    // Rotations: 7 keys x 76 = 532 >= 1 x 30 x 16 = 480 is dense; 6 x 76 = 456 streams.
    for (const auto& [keys, bucket] : {std::pair{7, kDenseBucket}, std::pair{6, kStreamedBucket}})
    {
        AnimationCurveQuat turn;
        for (int i = 0; i < keys; ++i)
        {
            const float a = 0.1f * float(i);
            turn.AddKey(KeyframeTpl<Quaternionf>(float(i) / 6.0f, Quaternionf(0, std::sin(a), 0, std::cos(a))));
        }
        EXPECT_EQ(AddRotationCurve(turn, "d", builder, false), bucket) << keys;
    }
}

TEST(StreamedClipBuilder, TwoKeysGiveThreeSegmentsAndTheStreamEndsAtInfinity)
{
    tessik::memory::HeapAllocator allocator(kMemAnimation);
    StreamedClipBuilder* builder = CreateStreamedBuilder(2, 8);
    // value 0 -> 1 over one second with slopes 1: the cubic is t.
    AnimationCurve line = FloatKeys(2, 1.0f);
    AddStreamedFloatCurve(*builder, 1, line);
    AddStreamedFloatCurve(*builder, 0, line);
    EXPECT_EQ(builder->keys.size(), 6u);
    StreamedClip out;
    FinishStreamedClip(*builder, out, allocator);
    DestroyStreamedBuilder(builder);
    const std::vector<uint32_t> expected =
        Join({Frame(-FLT_MAX, 2), Key(0, 0, 0, 0, 0), Key(1, 0, 0, 0, 0), Frame(0, 2), Key(0, 0, 0, 1, 0), Key(1, 0, 0, 1, 0), Frame(1, 2),
              Key(0, 0, 0, 0, 1), Key(1, 0, 0, 0, 1), Frame(std::numeric_limits<float>::infinity(), 0)});
    ASSERT_EQ(out.dataSize, expected.size());
    EXPECT_EQ(std::vector<uint32_t>(out.data.Get(), out.data.Get() + out.dataSize), expected);
    EXPECT_EQ(out.curveCount, 2u);
    allocator.Deallocate(out.data.Get());

    // A curve that starts at the lowest time needs no constant before it.
    StreamedClipBuilder* early = CreateStreamedBuilder(1, 4);
    AnimationCurve flat;
    flat.AddKey(Keyframe(-FLT_MAX, 5.0f));
    flat.AddKey(Keyframe(0.0f, 5.0f));
    AddStreamedFloatCurve(*early, 0, flat);
    ASSERT_EQ(early->keys.size(), 2u) << "the segment and the trailing constant";
    EXPECT_EQ(early->keys[0].time, -FLT_MAX);
    EXPECT_EQ(early->keys[1].time, 0.0f);
    DestroyStreamedBuilder(early);
}

TEST(StreamedClipBuilder, AKeyAtANotANumberTimeIsAFrameOfItsOwn)
{
    tessik::memory::HeapAllocator allocator(kMemAnimation);
    StreamedClipBuilder* builder = CreateStreamedBuilder(1, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float times[] = {0.0f, nan, nan};
    const float values[] = {1.0f, 2.0f, 3.0f};
    AddStreamedStepCurve(*builder, 0, times, values, 3);
    StreamedClip out;
    FinishStreamedClip(*builder, out, allocator);
    DestroyStreamedBuilder(builder);
    const std::vector<uint32_t> expected = Join({Frame(-FLT_MAX, 1), Key(0, 0, 0, 0, 1), Frame(nan, 1), Key(0, 0, 0, 0, 2), Frame(nan, 1), Key(0, 0, 0, 0, 3),
                                                 Frame(std::numeric_limits<float>::infinity(), 0)});
    ASSERT_EQ(out.dataSize, expected.size());
    EXPECT_EQ(std::vector<uint32_t>(out.data.Get(), out.data.Get() + out.dataSize), expected);
    allocator.Deallocate(out.data.Get());
}

TEST(DenseClipBuilder, FrameCountsRoundUpAndSamplesFollowTheCurve)
{
    tessik::memory::HeapAllocator allocator(kMemAnimation);
    const struct
    {
        float begin, stop, rate;
        int32_t frames;
    } cases[] = {
        {0.0f, 1.0f, 30.0f, 32},
        {0.0f, 0.5f, 61.0f, 32},
        {0.0f, 0.0f, 30.0f, 2},
        // What a damaged file or an empty clip can ask for: the two frames of an empty range.
        {INFINITY, -INFINITY, 30.0f, 2},
        {0.0f, std::numeric_limits<float>::quiet_NaN(), 30.0f, 2},
        {0.0f, 1e30f, 30.0f, 2},
    };
    for (const auto& c : cases)
    {
        DenseClip dense;
        CreateDenseClip(dense, 2, allocator, c.begin, c.stop, c.rate);
        EXPECT_EQ(dense.m_FrameCount, c.frames) << c.begin << " " << c.stop << " " << c.rate;
        EXPECT_EQ(dense.m_SampleArraySize, uint32_t(c.frames) * 2);
        allocator.Deallocate(dense.m_SampleArray.Get());
    }
    {
        // Without curves the count still has to fit its field.
        DenseClip empty;
        CreateDenseClip(empty, 0, allocator, 0.0f, 1e30f, 30.0f);
        EXPECT_EQ(empty.m_FrameCount, 2);
        EXPECT_EQ(empty.m_SampleArraySize, 0u);
    }
    DenseClip dense;
    CreateDenseClip(dense, 2, allocator, 0.0f, 1.0f, 4.0f);
    AnimationCurve line = FloatKeys(2, 1.0f);
    AddDenseFloatCurve(dense, 1, line);
    for (int32_t f = 0; f < dense.m_FrameCount; ++f)
    {
        EXPECT_EQ(dense.m_SampleArray.Get()[f * 2], 0.0f);
        EXPECT_FLOAT_EQ(dense.m_SampleArray.Get()[f * 2 + 1], std::min(float(f) / 4.0f, 1.0f)) << f;
    }
    allocator.Deallocate(dense.m_SampleArray.Get());
}

TEST(MuscleClipBuild, BucketsAreLaidOutStreamedDenseConstantWithTheAnimatorChannelsIndexed)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation, 4096);
    MuscleClipBuilder builder = OneSecondAt30();
    // The builder keeps the curves by address until the clip is built.
    const Vector3f p(1, 2, 3);
    const AnimationCurveVec3 held = VectorKeys({0, 1}, {p, p});
    AddPositionCurve(held, "a", builder, true);
    AnimationCurveQuat spin;
    spin.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    spin.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 1, 0, 0)));
    AddRotationCurve(spin, "", builder, true);
    GenericBinding motionY;
    motionY.typeID = kAnimatorClassID;
    motionY.customType = kBindAnimatorAttribute;
    motionY.attribute = 1; // MotionT.y
    const AnimationCurve rise = FloatKeys(2, 1.0f);
    AddFloatCurve(rise, motionY, builder, true);
    PPtrCurve frames;
    frames.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>(11)});
    frames.curve.push_back(PPtrKeyframe{0.5f, PPtr<Object>(12)});
    GenericBinding sprite = Float("m_Sprite");
    sprite.isPPtrCurve = 1;
    AddPPtrCurve(frames, sprite, builder);
    ASSERT_TRUE(CountMuscleClipCurves(builder));
    EXPECT_EQ(builder.totalCurveCount, 9u);
    EXPECT_EQ(builder.buckets[kStreamedBucket].curveCount, 6u);
    EXPECT_EQ(builder.muscleIndexArray[1], 4) << "after the four rotation curves";

    dynamic_array<GenericBinding> bindings(kMemTempAlloc);
    dynamic_array<PPtr<Object>> table(kMemTempAlloc);
    ClipMuscleConstant* constant = BuildMuscleClip(builder, bindings, table, allocator);
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].attribute, uint32_t(kBindTransformRotation));
    EXPECT_EQ(bindings[1].attribute, 1u);
    EXPECT_EQ(bindings[2].isPPtrCurve, 1);
    EXPECT_EQ(bindings[3].attribute, uint32_t(kBindTransformPosition));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].GetInstanceID(), 12);
    EXPECT_EQ(constant->m_ValueArrayCount, 9u);
    EXPECT_EQ(constant->m_IndexArray[1], 4);
    EXPECT_EQ(ValidateClipMuscleConstant(*constant), "");

    // Sampled at 0.75: the spin's halfway keys, MotionT.y 0.75, the second frame's table position, the held position.
    tessik::memory::HeapAllocator scratch(kMemTempAlloc);
    const Clip& clip = *constant->m_Clip;
    ClipMemory* memory = CreateClipMemory(clip, scratch);
    ClipOutput* output = CreateClipOutput(clip, scratch);
    EvaluateClip(clip, 0.75f, *memory, *output);
    EXPECT_NEAR(output->m_Values[4], 0.75f, 1e-5f);
    EXPECT_EQ(output->m_Values[5], 1.0f);
    EXPECT_EQ(std::vector<float>(output->m_Values + 6, output->m_Values + 9), (std::vector<float>{1, 2, 3}));
    DestroyClipOutput(output, scratch);
    DestroyClipMemory(memory, scratch);

    MuscleClipBuilder empty = OneSecondAt30();
    EXPECT_FALSE(CountMuscleClipCurves(empty));
}
