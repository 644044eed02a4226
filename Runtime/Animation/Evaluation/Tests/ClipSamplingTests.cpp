#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/EulerAngles.h"

namespace
{
struct Words
{
    std::vector<uint32_t> w;
    Words& u(uint32_t v)
    {
        w.push_back(v);
        return *this;
    }
    Words& f(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u(bits);
    }
    Words& frame(float time, uint32_t keys) { return f(time).u(keys); }
    Words& key(uint32_t curve, float c0, float c1, float c2, float c3) { return u(curve).f(c0).f(c1).f(c2).f(c3); }
};

// Curve 0 rises as t over [0, 1) and falls as 1 - (t - 1) after; curve 1 stays 5.
Words TwoCurveStream()
{
    Words s;
    s.frame(0.0f, 2).key(0, 0, 0, 1, 0).key(1, 0, 0, 0, 5);
    s.frame(1.0f, 1).key(0, 0, 0, -1, 1);
    s.frame(INFINITY, 0);
    return s;
}

template <class T>
T* Copy(tessik::memory::ChainedAllocator& allocator, const std::vector<T>& values)
{
    T* out = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), 16));
    std::memcpy(out, values.data(), sizeof(T) * values.size());
    return out;
}

struct Fixture
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    Clip* clip = CreateClip(allocator);

    void Streamed(const Words& words, uint32_t curves)
    {
        clip->m_StreamedClip.data.Set(Copy(allocator, words.w));
        clip->m_StreamedClip.dataSize = uint32_t(words.w.size());
        clip->m_StreamedClip.curveCount = curves;
    }
    void Dense(int32_t frames, uint32_t curves, const std::vector<float>& samples)
    {
        clip->m_DenseClip.m_FrameCount = frames;
        clip->m_DenseClip.m_CurveCount = curves;
        clip->m_DenseClip.m_SampleRate = 1.0f;
        clip->m_DenseClip.m_SampleArray.Set(Copy(allocator, samples));
        clip->m_DenseClip.m_SampleArraySize = uint32_t(samples.size());
    }
    std::vector<float> Sample(ClipMemory& memory, float time)
    {
        ClipOutput* output = CreateClipOutput(*clip, allocator);
        EvaluateClip(*clip, time, memory, *output);
        return std::vector<float>(output->m_Values, output->m_Values + output->m_Count);
    }
};
} // namespace

TEST(ClipSampling, StreamedCurvesFollowTheirSegmentsAndRewind)
{
    Fixture f;
    f.Streamed(TwoCurveStream(), 2);
    ClipMemory* memory = CreateClipMemory(*f.clip, f.allocator);
    EXPECT_EQ(f.Sample(*memory, 0.5f), (std::vector<float>{0.5f, 5.0f}));
    EXPECT_EQ(f.Sample(*memory, 1.5f), (std::vector<float>{0.5f, 5.0f}));
    const int32_t cursor = memory->m_Cursor;
    EXPECT_EQ(cursor, 4 * (2 + 10 + 2 + 5));

    // Sampling the same time reads no frame: a change to the stream is not seen...
    f.clip->m_StreamedClip.data[4] = 0x40000000; // curve 0's quadratic coefficient of the first frame: 2
    EXPECT_EQ(f.Sample(*memory, 1.5f), (std::vector<float>{0.5f, 5.0f}));
    EXPECT_EQ(memory->m_Cursor, cursor);
    // ...until an earlier time walks it again from the start.
    EXPECT_EQ(f.Sample(*memory, 0.5f), (std::vector<float>{1.0f, 5.0f}));
    ClipMemory* fresh = CreateClipMemory(*f.clip, f.allocator);
    EXPECT_EQ(f.Sample(*fresh, 0.5f), f.Sample(*memory, 0.5f));
    // Past every frame the cursor stops before the closing frame's end, even at +infinity.
    f.Sample(*memory, INFINITY);
    EXPECT_LE(size_t(memory->m_Cursor), size_t(f.clip->m_StreamedClip.dataSize) * 4);
}

TEST(ClipSampling, DenseFramesClampAndExtrapolateBeforeTheFirst)
{
    Fixture f;
    f.Dense(3, 1, {10.0f, 20.0f, 40.0f});
    ClipMemory* memory = CreateClipMemory(*f.clip, f.allocator);
    EXPECT_EQ(f.Sample(*memory, -0.5f)[0], 5.0f);  // 10 - 0.5 x (20 - 10)
    EXPECT_EQ(f.Sample(*memory, -1.5f)[0], 10.0f); // frame 0
    EXPECT_EQ(f.Sample(*memory, 1.25f)[0], 25.0f);
    EXPECT_EQ(f.Sample(*memory, 5.0f)[0], 40.0f); // the last frame
}

// Dense curves are blended eight, then four at a time, then one by one: each curve between
// its own two frames.
TEST(ClipSampling, ManyDenseCurvesEachBlendTheirOwnFrames)
{
    constexpr int kCurves = 15;
    Fixture f;
    std::vector<float> samples;
    for (int frame = 0; frame < 2; ++frame)
        for (int c = 0; c < kCurves; ++c)
            samples.push_back(frame == 0 ? float(c) : float(10 * c + 3));
    f.Dense(2, kCurves, samples);
    ClipMemory* memory = CreateClipMemory(*f.clip, f.allocator);
    const std::vector<float> out = f.Sample(*memory, 0.25f);
    ASSERT_EQ(out.size(), size_t(kCurves));
    for (int c = 0; c < kCurves; ++c)
        EXPECT_EQ(out[size_t(c)], float(c) + 0.25f * (float(10 * c + 3) - float(c))) << "curve " << c;
}

TEST(ClipSampling, OutputsRunStreamedThenDenseThenConstant)
{
    Fixture f;
    f.Streamed(TwoCurveStream(), 2);
    f.Dense(2, 1, {1.0f, 3.0f});
    InitConstantCurves(f.clip->m_ConstantClip, 2, f.allocator);
    f.clip->m_ConstantClip.data[0] = 7.0f;
    f.clip->m_ConstantClip.data[1] = 8.0f;
    ClipMemory* all = CreateClipMemory(*f.clip, f.allocator);
    EXPECT_EQ(f.Sample(*all, 0.5f), (std::vector<float>{0.5f, 5.0f, 2.0f, 7.0f, 8.0f}));
    ClipMemory* bound = CreateClipMemoryForCount(*f.clip, 4, f.allocator);
    EXPECT_EQ(bound->m_ConstantCount, 1u);
    EXPECT_EQ(f.Sample(*bound, 0.5f), (std::vector<float>{0.5f, 5.0f, 2.0f, 7.0f, 0.0f}));
}

TEST(ClipSampling, ValuesFromClipMapCurvesToValues)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    float out[] = {0, 0, 0, 0, 2.7f, 2.0f, 9.0f, 0.0f, 90.0f, 0.0f};
    ClipOutput output{out, 10};
    float4 quats[2], defaultQuats[2] = {float4(1, 2, 3, 4), float4(5, 6, 7, 8)};
    int32_t ints[3] = {}, defaultInts[3] = {-5, -6, -7};
    bool quatWritten[2] = {}, intWritten[3] = {};
    ValueArray values, defaults;
    ValueArrayMask written;
    values.m_QuaternionCount = defaults.m_QuaternionCount = written.m_QuaternionCount = 2;
    values.m_QuaternionValues.Set(quats);
    defaults.m_QuaternionValues.Set(defaultQuats);
    written.m_QuaternionValues.Set(quatWritten);
    values.m_IntCount = defaults.m_IntCount = written.m_IntCount = 3;
    values.m_IntValues.Set(ints);
    defaults.m_IntValues.Set(defaultInts);
    written.m_IntValues.Set(intWritten);

    const int16_t quatIndex[2] = {0, -1}, eulerIndex[2] = {-1, 7}, order[2] = {0, 0};
    const int16_t intIndex[3] = {4, 5, 6};
    const uint16_t isReference[3] = {0, 1, 1};
    const int32_t table[3] = {100, 200, 300};
    ClipBindings bindings;
    bindings.m_QuaternionIndex = quatIndex;
    bindings.m_QuaternionEulerIndex = eulerIndex;
    bindings.m_QuaternionRotationOrder = order;
    bindings.m_IntIndex = intIndex;
    bindings.m_IntIsObjectReference = isReference;
    bindings.m_ObjectReferences = table;
    bindings.m_ObjectReferenceCount = 3;
    ValuesFromClip(defaults, output, bindings, 4, values, written, false, nullptr);

    EXPECT_EQ(quats[0].w, 1.0f) << "a zero quaternion reads as the identity";
    EXPECT_EQ(quats[0].x, 0.0f);
    // 90 degrees about y.
    EXPECT_NEAR(quats[1].y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(quats[1].w, std::sqrt(0.5f), 1e-5f);
    EXPECT_TRUE(quatWritten[0] && quatWritten[1]);
    EXPECT_EQ(ints[0], 2);   // 2.7 truncated
    EXPECT_EQ(ints[1], 300); // entry 2 x stride 4
    EXPECT_EQ(ints[2], 0) << "an entry past the table reads no object";
    EXPECT_TRUE(intWritten[2]);

    // Animated by both, a value takes its quaternion curve (the identity) over its Euler curve.
    const int16_t bothEuler[2] = {7, 7};
    bindings.m_QuaternionEulerIndex = bothEuler;
    ValuesFromClip(defaults, output, bindings, 4, values, written, false, nullptr);
    EXPECT_EQ(quats[0].y, 0.0f);
    EXPECT_EQ(quats[0].w, 1.0f);

    // A value the clip does not animate takes the default and the default-written flag.
    const int16_t none[2] = {-1, -1};
    bindings.m_QuaternionIndex = none;
    bindings.m_QuaternionEulerIndex = none;
    ValuesFromClip(defaults, output, bindings, 4, values, written, false, nullptr);
    EXPECT_EQ(quats[1].x, 5.0f);
    EXPECT_FALSE(quatWritten[1]);
}

// A root slot past the set's arrays (loaded bindings may name one) writes nothing; the
// buffers run on past each count with a sentinel where the slot would land.
TEST(ClipSampling, RootSlotsPastTheSetAreLeftAlone)
{
    float out[] = {1, 2, 3, 0, 0, 0, 1, 4, 5, 6};
    const ClipOutput output{out, 10};
    const float4 sentinel(-9, -9, -9, -9);
    float4 positions[3] = {float4(), sentinel, sentinel}, rotations[3] = {float4(), sentinel, sentinel}, scales[3] = {float4(), sentinel, sentinel};
    float4 defaultPositions[3] = {}, defaultRotations[3] = {}, defaultScales[3] = {};
    bool positionWritten[3] = {}, rotationWritten[3] = {}, scaleWritten[3] = {};
    ValueArray values, defaults;
    ValueArrayMask written;
    values.m_PositionCount = defaults.m_PositionCount = written.m_PositionCount = 1;
    values.m_QuaternionCount = defaults.m_QuaternionCount = written.m_QuaternionCount = 1;
    values.m_ScaleCount = defaults.m_ScaleCount = written.m_ScaleCount = 1;
    values.m_PositionValues.Set(positions);
    values.m_QuaternionValues.Set(rotations);
    values.m_ScaleValues.Set(scales);
    defaults.m_PositionValues.Set(defaultPositions);
    defaults.m_QuaternionValues.Set(defaultRotations);
    defaults.m_ScaleValues.Set(defaultScales);
    written.m_PositionValues.Set(positionWritten);
    written.m_QuaternionValues.Set(rotationWritten);
    written.m_ScaleValues.Set(scaleWritten);
    const int16_t position[3] = {0, 0, 0}, rotation[3] = {3, 3, 3}, scale[3] = {7, 7, 7};
    ClipBindings bindings;
    bindings.m_PositionIndex = position;
    bindings.m_QuaternionIndex = rotation;
    bindings.m_ScaleIndex = scale;

    struct Case
    {
        int32_t slot;
        bool within;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{0, true}})
    {
        RootValuesFromClip(c.slot, c.slot, c.slot, defaults, output, bindings, values, written, false);
        for (int32_t i = 1; i < 3; ++i)
        {
            EXPECT_EQ(positions[i].x, -9.0f) << "slot " << c.slot;
            EXPECT_EQ(rotations[i].w, -9.0f) << "slot " << c.slot;
            EXPECT_EQ(scales[i].x, -9.0f) << "slot " << c.slot;
            EXPECT_FALSE(positionWritten[i] || rotationWritten[i] || scaleWritten[i]) << "slot " << c.slot;
        }
        EXPECT_EQ(positionWritten[0] && rotationWritten[0] && scaleWritten[0], c.within) << "slot " << c.slot;
    }
    // The slot inside the set reads its curves.
    EXPECT_EQ(positions[0].x, 1.0f);
    EXPECT_EQ(positions[0].z, 3.0f);
    EXPECT_EQ(rotations[0].w, 1.0f);
    EXPECT_EQ(scales[0].y, 5.0f);
}

// Floats bound to the curves in order are read as one run; any gap, reordering or unselected
// value reads value by value. Both give each value its own curve or its default.
TEST(ClipSampling, FloatValuesReadTheirOwnCurvesInAndOutOfOrder)
{
    float out[] = {10, 11, 12, 13, 14, 15};
    const ClipOutput output{out, 6};
    const struct
    {
        const char* name;
        int16_t map[3];
        bool selected[3];
        float expected[3];
        bool written[3];
    } cases[] = {
        {"in order from curve 2", {2, 3, 4}, {true, true, true}, {12, 13, 14}, {true, true, true}},
        {"in order from curve 0", {0, 1, 2}, {true, true, true}, {10, 11, 12}, {true, true, true}},
        {"a gap", {2, 4, 5}, {true, true, true}, {12, 14, 15}, {true, true, true}},
        {"reordered", {3, 2, 1}, {true, true, true}, {13, 12, 11}, {true, true, true}},
        {"an unbound value", {2, 3, -1}, {true, true, true}, {12, 13, -3}, {true, true, false}},
        {"an unselected value", {2, 3, 4}, {true, false, true}, {12, 99, 14}, {true, false, true}},
    };
    for (const auto& c : cases)
    {
        float values[3] = {99, 99, 99}, defaults[3] = {-1, -2, -3};
        bool written[3] = {}, selected[3];
        std::copy(c.selected, c.selected + 3, selected);
        ValueArray valueArray, defaultArray;
        ValueArrayMask writtenMask, selection;
        valueArray.m_FloatCount = defaultArray.m_FloatCount = writtenMask.m_FloatCount = selection.m_FloatCount = 3;
        valueArray.m_FloatValues.Set(values);
        defaultArray.m_FloatValues.Set(defaults);
        writtenMask.m_FloatValues.Set(written);
        selection.m_FloatValues.Set(selected);
        ClipBindings bindings;
        bindings.m_FloatIndex = c.map;
        FloatValuesFromClip(defaultArray, output, bindings, valueArray, writtenMask, false, &selection);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(values[i], c.expected[i]) << c.name << " value " << i;
            EXPECT_EQ(written[i], c.written[i]) << c.name << " value " << i;
        }
    }
}

// Longer runs are checked eight entries at a time and then one by one: a break in either part
// still reads each value's own curve.
TEST(ClipSampling, LongFloatRunsReadTheirOwnCurvesWhereverTheRunBreaks)
{
    float out[16];
    for (int i = 0; i < 16; ++i)
        out[i] = float(100 + i);
    const ClipOutput output{out, 16};
    for (int broken : {-1, 5, 10})
    {
        int16_t map[11];
        for (int i = 0; i < 11; ++i)
            map[i] = int16_t(i + 1);
        if (broken >= 0)
            map[broken] = 15;
        float values[11] = {}, defaults[11] = {};
        bool written[11] = {};
        ValueArray valueArray, defaultArray;
        ValueArrayMask writtenMask;
        valueArray.m_FloatCount = defaultArray.m_FloatCount = writtenMask.m_FloatCount = 11;
        valueArray.m_FloatValues.Set(values);
        defaultArray.m_FloatValues.Set(defaults);
        writtenMask.m_FloatValues.Set(written);
        ClipBindings bindings;
        bindings.m_FloatIndex = map;
        FloatValuesFromClip(defaultArray, output, bindings, valueArray, writtenMask, false, nullptr);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_EQ(values[i], float(100 + map[i])) << "break at " << broken << ", value " << i;
            EXPECT_TRUE(written[i]) << "break at " << broken << ", value " << i;
        }
    }
}

TEST(ClipSampling, ValidationNamesTheFirstFault)
{
    struct Case
    {
        const char* name;
        Words stream;
        uint32_t curves;
        const char* fault; // null: sound
    };
    const Case cases[] = {
        {"sound", TwoCurveStream(), 2, nullptr},
        {"key of a curve past the count", TwoCurveStream(), 1, "streamed key for curve 1 of 1 curves"},
        {"no closing frame", Words().frame(0, 1).key(0, 0, 0, 0, 1), 1, "the stream does not end with a closing frame"},
        {"keys past the end", Words().frame(0, 3).key(0, 0, 0, 0, 1), 1, "streamed frame at word 0 holds 3 keys past the end of the stream"},
        {"cut frame header", Words().frame(INFINITY, 0).u(0), 1, "streamed frame at word 2 runs past the 3 words of the stream"},
        {"curves without a stream", Words(), 1, "streamed frame at word 0 runs past the 0 words of the stream"},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        if (!c.stream.w.empty())
            f.Streamed(c.stream, c.curves);
        f.clip->m_StreamedClip.curveCount = c.curves;
        ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(f.clip, f.allocator);
        const core::string fault = ValidateClipMuscleConstant(*constant);
        EXPECT_STREQ(fault.c_str(), c.fault ? c.fault : "") << c.name;
    }

    Fixture f;
    f.Dense(2, 2, {1.0f, 2.0f, 3.0f});
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(f.clip, f.allocator);
    EXPECT_STREQ(ValidateClipMuscleConstant(*constant).c_str(), "dense samples (3) are not frames x curves");
    f.Dense(2, 2, {1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_STREQ(ValidateClipMuscleConstant(*constant).c_str(), "");
    constant->m_IndexArray[20] = 2;
    EXPECT_STREQ(ValidateClipMuscleConstant(*constant).c_str(), "animator curve 20 indexes value 2");
    constant->m_IndexArray[20] = 1;
    constant->m_ValueArrayCount = 3;
    EXPECT_STREQ(ValidateClipMuscleConstant(*constant).c_str(), "value count 3 differs from the clip's 2 curves");
}

TEST(ClipSampling, AStreamOfACurvesSegmentsFollowsTheCurve)
{
    AnimationCurve curve;
    for (int k = 0; k < 5; ++k)
    {
        Keyframe key(0.5f * float(k), std::sin(float(k)));
        key.inSlope = key.outSlope = std::cos(float(k) * 1.7f);
        curve.AddKey(key);
    }
    Words stream;
    for (int k = 0; k + 1 < curve.GetKeyCount(); ++k)
    {
        AnimationCurve::Cache cache;
        curve.FillCache(cache, k, k + 1, 0.0f);
        stream.frame(curve.GetKey(k).time, 1).key(0, cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]);
    }
    stream.frame(INFINITY, 0);
    Fixture f;
    f.Streamed(stream, 1);
    ClipMemory* memory = CreateClipMemory(*f.clip, f.allocator);
    for (float t = 0.0f; t < 2.0f; t += 0.07f)
        EXPECT_NEAR(f.Sample(*memory, t)[0], curve.EvaluateWithoutCache(t), 1e-5f) << t;
}

namespace
{
// A muscle constant of `count` constant curves whose start and stop values `delta` gives.
template <class Delta>
ClipMuscleConstant* ConstantWithDeltas(tessik::memory::ChainedAllocator& allocator, uint32_t count, Delta delta)
{
    Clip* clip = CreateClip(allocator);
    InitConstantCurves(clip->m_ConstantClip, count, allocator);
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(clip, allocator);
    for (uint32_t c = 0; c < count; ++c)
        constant->m_ValueArrayDelta[c] = delta(c);
    return constant;
}
} // namespace

TEST(ClipSampling, StartStopAndRootValuesFollowTheValueDeltas)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    // Curves 0-2 a position, curve 3 a float; start i, stop 10 + i.
    ClipMuscleConstant* constant = ConstantWithDeltas(allocator, 4, [](uint32_t c) { return ValueDelta{float(c), 10.0f + float(c)}; });
    const int16_t position[1] = {0}, floats[1] = {3};
    ClipBindings bindings;
    bindings.m_PositionIndex = position;
    bindings.m_FloatIndex = floats;
    float4 starts[1], stops[1], references[1];
    float startFloat = -1, stopFloat = -1, referenceFloat = -1;
    bool on[1] = {true};
    ValueArray start, stop, reference;
    ValueArrayMask mask;
    for (ValueArray* v : {&start, &stop, &reference})
        v->m_PositionCount = v->m_FloatCount = 1;
    start.m_PositionValues.Set(starts);
    stop.m_PositionValues.Set(stops);
    reference.m_PositionValues.Set(references);
    start.m_FloatValues.Set(&startFloat);
    stop.m_FloatValues.Set(&stopFloat);
    reference.m_FloatValues.Set(&referenceFloat);
    mask.m_PositionCount = mask.m_FloatCount = 1;
    mask.m_PositionValues.Set(on);
    mask.m_FloatValues.Set(on);

    ClipStartStopFloats(*constant, bindings, mask, start, stop, reference);
    EXPECT_EQ(startFloat, 3.0f);
    EXPECT_EQ(stopFloat, 13.0f);
    EXPECT_EQ(referenceFloat, 3.0f) << "without a reference pose the start stands in";
    EXPECT_EQ(starts[0].y, 0.0f) << "floats only";
    ClipStartStopValues(*constant, bindings, mask, start, stop, reference);
    EXPECT_EQ(stops[0].x, 10.0f);
    EXPECT_EQ(stops[0].z, 12.0f);
    // A reference pose, when the clip has one, gives the reference values instead of the start.
    float pose[4] = {20.0f, 21.0f, 22.0f, 23.0f};
    constant->m_ValueArrayReferencePose.Set(pose);
    constant->m_ValueArrayReferencePoseCount = 4;
    ClipStartStopValues(*constant, bindings, mask, start, stop, reference);
    EXPECT_EQ(referenceFloat, 23.0f);
    EXPECT_EQ(references[0].x, 20.0f);
    EXPECT_EQ(references[0].z, 22.0f);
    EXPECT_EQ(starts[0].x, 0.0f);
    constant->m_ValueArrayReferencePose.Set(nullptr);
    constant->m_ValueArrayReferencePoseCount = 0;

    xform a, b, r;
    ClipRootStartStop(0, -1, -1, *constant, bindings, mask, a, b, r);
    EXPECT_EQ(b.t.y, 11.0f);
    EXPECT_EQ(b.q.w, 1.0f);
    EXPECT_EQ(b.s.x, 1.0f);
    on[0] = false;
    ClipRootStartStop(0, -1, -1, *constant, bindings, mask, a, b, r);
    EXPECT_EQ(b.t.y, 0.0f) << "a masked-out kind is the identity";
}

// Curves 0-2 the root's position, 3-5 its Euler rotation in degrees (z only), 6-9 a quaternion:
// two samples and the clip's start and stop values make the four root transforms.
TEST(ClipSampling, GenericRootValuesComeFromTheRootsCurvesOrStayIdentity)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = ConstantWithDeltas(allocator, 10, [](uint32_t) { return ValueDelta{0.0f, 0.0f}; });
    constant->m_ValueArrayDelta[0].m_Stop = 4.0f;
    constant->m_ValueArrayDelta[5].m_Stop = 90.0f;
    constant->m_ValueArrayDelta[9].m_Start = constant->m_ValueArrayDelta[9].m_Stop = 2.0f; // stored unnormalised
    float first[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, second[10] = {2, 1, 0, 0, 0, 60, 0, 0, 3, 4};
    ClipOutput a{first, 10}, b{second, 10};
    const int16_t position[1] = {0}, none[1] = {-1}, euler[1] = {3}, quaternion[1] = {6}, order[1] = {int16_t(kOrderZXY)};
    ClipBindings bindings;
    bindings.m_PositionIndex = position;
    bindings.m_QuaternionIndex = none;
    bindings.m_QuaternionEulerIndex = euler;
    bindings.m_QuaternionRotationOrder = order;

    GenericRootValues root;
    FillGenericRootValues(0, 0, *constant, a, b, bindings, root);
    EXPECT_EQ(root.positionBound, 1);
    EXPECT_EQ(root.rotationBound, 1);
    EXPECT_EQ(root.previous.t.x, 1.0f);
    EXPECT_EQ(root.current.t.y, 1.0f);
    EXPECT_EQ(root.stop.t.x, 4.0f);
    EXPECT_EQ(root.start.t.x, 0.0f);
    EXPECT_EQ(root.current.t.w, 0.0f);
    // 60 and 90 degrees about z.
    EXPECT_NEAR(root.current.q.z, 0.5f, 1e-6f);
    EXPECT_NEAR(root.current.q.w, std::sqrt(0.75f), 1e-6f);
    EXPECT_NEAR(root.stop.q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(root.previous.q.w, 1.0f);
    EXPECT_EQ(root.current.s.x, 1.0f);

    // A quaternion curve: samples normalised, start and stop as stored.
    bindings.m_QuaternionIndex = quaternion;
    FillGenericRootValues(-1, 0, *constant, a, b, bindings, root);
    EXPECT_EQ(root.positionBound, 0);
    EXPECT_EQ(root.current.t.x, 0.0f) << "an unbound position is zero";
    EXPECT_NEAR(root.current.q.z, 0.6f, 1e-6f);
    EXPECT_NEAR(root.current.q.w, 0.8f, 1e-6f);
    EXPECT_EQ(root.start.q.w, 2.0f);

    // A clip without root curves.
    ClipBindings unbound;
    FillGenericRootValues(0, 0, *constant, a, b, unbound, root);
    EXPECT_EQ(root.positionBound, 0);
    EXPECT_EQ(root.rotationBound, 0);
    EXPECT_EQ(root.current.t.x, 0.0f);
    EXPECT_EQ(root.stop.q.w, 1.0f);
}
