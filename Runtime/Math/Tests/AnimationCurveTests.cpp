#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Math/AnimationCurve.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int32_t pre = kInternalWrapModeClamp, int32_t post = kInternalWrapModeClamp)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    curve.m_PreInfinity = pre;
    curve.m_PostInfinity = post;
    return curve;
}
} // namespace

TEST(AnimationCurve, NewCurveAndKeyDefaults)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.m_PreInfinity, kInternalWrapModeClamp);
    EXPECT_EQ(curve.m_PostInfinity, kInternalWrapModeClamp);
    EXPECT_EQ(curve.m_RotationOrder, 4);
    EXPECT_EQ(curve.m_Cache.time, kInf);
    EXPECT_EQ(curve.Evaluate(3.0f), 0.0f);
    float begin, end;
    curve.GetRange(begin, end);
    EXPECT_EQ(begin, kInf);
    EXPECT_EQ(end, -kInf);

    KeyframeQuat grown;
    EXPECT_EQ(grown.value.w, 0.0f);
    EXPECT_EQ(grown.inWeight.w, kDefaultKeyWeight);
    EXPECT_EQ(kDefaultKeyWeight, 0.33333334f);
}

TEST(AnimationCurve, OneKeyAnswersItsValueEverywhere)
{
    for (int32_t mode : {0, 1, 2, 3})
    {
        AnimationCurve curve = MakeCurve({Key(2.0f, 7.0f)}, mode, mode);
        for (float t : {-100.0f, 2.0f, 5.0f})
        {
            EXPECT_EQ(curve.Evaluate(t), 7.0f);
            EXPECT_EQ(curve.EvaluateClamp(t), 7.0f);
            EXPECT_EQ(curve.EvaluateWithoutCache(t), 7.0f);
        }
        EXPECT_EQ(curve.m_Cache.time, kInf) << "one key touches no cache";
    }
}

TEST(AnimationCurve, HermiteSegmentAndClampEnds)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(curve.EvaluateWithoutCache(0.5f), 0.5f);
    EXPECT_EQ(curve.Evaluate(-5.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(7.0f), 1.0f);

    // Cubic segment: cached and uncached paths agree.
    AnimationCurve cubic = MakeCurve({Key(0, 0, 0, 3), Key(2, 1, -1, 0), Key(3, 4, 2, 2)});
    for (float t = 0.0f; t < 3.0f; t += 0.125f)
        EXPECT_NEAR(cubic.Evaluate(t), cubic.EvaluateWithoutCache(t), 1e-5f) << t;
}

TEST(AnimationCurve, ClampCacheBelowRangeIsReused)
{
    AnimationCurve curve = MakeCurve({Key(0, 2, 0, 0), Key(1, 3, 0, 0)});
    EXPECT_EQ(curve.Evaluate(-5.0f), 2.0f);
    EXPECT_EQ(curve.m_Cache.time, -1005.0f);
    EXPECT_EQ(curve.m_Cache.timeEnd, 0.0f);
    // A hit: poison the constant to prove the cache answered.
    curve.m_Cache.coeff[3] = 42.0f;
    EXPECT_EQ(curve.Evaluate(-500.0f), 42.0f);
    EXPECT_EQ(curve.Evaluate(-1006.0f), 2.0f) << "outside the cached range: recomputed";
}

TEST(AnimationCurve, RepeatAndDefaultAtTheLastKey)
{
    AnimationCurve repeat = MakeCurve({Key(0, 0, 0, 0), Key(1, 5, 0, 0), Key(2, 10, 0, 0)}, kInternalWrapModeRepeat, kInternalWrapModeRepeat);
    EXPECT_EQ(repeat.Evaluate(2.0f), 0.0f) << "t == end takes the post branch and wraps to the start";
    EXPECT_NEAR(repeat.Evaluate(3.0f), repeat.Evaluate(1.0f), 1e-6f);
    EXPECT_NEAR(repeat.Evaluate(-1.0f), repeat.Evaluate(1.0f), 1e-6f);
    EXPECT_NEAR(repeat.Evaluate(2.5f), repeat.EvaluateWithoutCache(2.5f), 1e-5f);

    AnimationCurve byDefault = MakeCurve({Key(0, 0, 0, 0), Key(1, 5, 0, 0), Key(2, 10, 0, 0)}, kInternalWrapModeDefault, kInternalWrapModeDefault);
    EXPECT_EQ(byDefault.Evaluate(2.0f), 10.0f) << "the uncached path leaves t == end unwrapped";
    EXPECT_NEAR(byDefault.Evaluate(3.0f), 5.0f, 1e-6f);
}

TEST(AnimationCurve, PingPongMirrorsBothEnds)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 0, 4), Key(1, 1, 0, 0)}, kInternalWrapModePingPong, kInternalWrapModePingPong);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.25f), curve.Evaluate(0.75f));
    EXPECT_FLOAT_EQ(curve.Evaluate(-0.25f), curve.Evaluate(0.25f));
    EXPECT_FLOAT_EQ(curve.WrapTime(2.5f), 0.5f);
}

TEST(AnimationCurve, SteppedSegmentsAndInfiniteSlopes)
{
    AnimationCurve stepped = MakeCurve({Key(0, 3, 0, kInf), Key(1, 9, 0, 0)});
    EXPECT_EQ(stepped.Evaluate(0.5f), 3.0f);
    EXPECT_EQ(stepped.EvaluateWithoutCache(0.99f), 3.0f);
    EXPECT_EQ(stepped.Evaluate(1.0f), 9.0f);

    AnimationCurve minusInf = MakeCurve({Key(0, 3, 0, -kInf), Key(1, 9, 0, 0)});
    EXPECT_NE(minusInf.EvaluateWithoutCache(0.5f), 3.0f) << "-inf is an ordinary slope";

    // Vector curves step per component, quaternion curves all together.
    AnimationCurveVec3 vec;
    KeyframeVec3 a(0.0f, Vector3f(1, 1, 1)), b(1.0f, Vector3f(3, 3, 3));
    a.outSlope = Vector3f(kInf, 0, 0);
    vec.AddKey(a);
    vec.AddKey(b);
    const Vector3f v = vec.Evaluate(0.5f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(vec.EvaluateWithoutCache(0.5f).y, 2.0f);
    EXPECT_EQ(vec.EvaluateWithoutCache(0.5f).x, 1.0f);

    AnimationCurveQuat quat;
    KeyframeQuat qa(0.0f, Quaternionf(0, 0, 0, 1)), qb(1.0f, Quaternionf(1, 1, 1, 0));
    qa.outSlope.z = kInf;
    quat.AddKey(qa);
    quat.AddKey(qb);
    EXPECT_EQ(quat.Evaluate(0.5f).x, 0.0f);
    EXPECT_EQ(quat.EvaluateWithoutCache(0.5f).x, 0.0f);
    EXPECT_EQ(quat.EvaluateWithoutCache(0.5f).w, 1.0f);
}

TEST(AnimationCurve, EqualKeyTimes)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 2), Key(1, 6), Key(2, 6)});
    // Uncached Hermite over a zero-length segment gives the left key.
    const Keyframe& left = curve.GetKey(1);
    EXPECT_EQ(InterpolateKeyframe(left, curve.GetKey(2), 1.0f), left.value);
    // The cached path divides by 0.0001 and stays finite.
    AnimationCurve::Cache cache;
    curve.FillCache(cache, 1, 2, 0.0f);
    EXPECT_TRUE(std::isfinite(cache.coeff[0]));

    // A segment shorter than 0.0001 is shaped as one of that length: with flat slopes a quarter
    // of 0.0001 in, the value is 3u^2 - 2u^3 of the rise at u = 0.25, not at u = 0.5.
    AnimationCurve shortSegment = MakeCurve({Key(0, 0), Key(0.00005f, 1)});
    EXPECT_FLOAT_EQ(shortSegment.Evaluate(0.000025f), 3 * 0.0625f - 2 * 0.015625f);
}

TEST(AnimationCurve, WrappingOverKeysAtOneTimeStaysAtThatTime)
{
    for (int32_t mode : {kInternalWrapModeRepeat, kInternalWrapModePingPong, kInternalWrapModeDefault})
    {
        SCOPED_TRACE(mode);
        AnimationCurve curve = MakeCurve({Key(1, 4), Key(1, 4)}, mode, mode);
        for (float t : {-2.5f, 1.0f, 3.0f})
        {
            EXPECT_EQ(curve.WrapTime(t), 1.0f) << t;
            EXPECT_EQ(curve.EvaluateWithoutCache(t), 4.0f) << t;
            curve.InvalidateCache();
            EXPECT_EQ(curve.Evaluate(t), 4.0f) << t;
        }
    }
}

TEST(AnimationCurve, NonFiniteEnds)
{
    AnimationCurve curve;
    curve.m_Curve.push_back(Key(0, 1));
    curve.m_Curve.push_back(Key(kInf, 2));
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(curve.m_Cache.time, kInf);
}

TEST(AnimationCurve, WeightedSegments)
{
    // Weights of 1/3 reproduce the Hermite segment.
    AnimationCurve plain = MakeCurve({Key(0, 0, 0, 2), Key(2, 1, -1, 0)});
    AnimationCurve weighted = plain;
    weighted.GetKey(0).weightedMode = kOutWeighted;
    weighted.GetKey(1).weightedMode = kInWeighted;
    weighted.InvalidateCache();
    for (float t : {0.1f, 0.5f, 1.0f, 1.7f})
        EXPECT_NEAR(weighted.Evaluate(t), plain.Evaluate(t), 1e-4f) << t;
    EXPECT_EQ(weighted.m_Cache.time, kInf) << "weighted segments are never cached";

    // Heavier weights: still a monotone Bezier parameter in range.
    weighted.GetKey(0).outWeight = 0.9f;
    weighted.GetKey(1).inWeight = 0.05f;
    for (float u = 0.0f; u <= 1.0f; u += 0.0625f)
    {
        const float s = FindBezierParameter(u, 0.9f, 0.95f);
        EXPECT_GE(s, 0.0f);
        EXPECT_LE(s, 1.0f);
    }
    EXPECT_FLOAT_EQ(FindBezierParameter(0.3f, kDefaultKeyWeight, 1.0f - kDefaultKeyWeight), 0.3f);
}

TEST(AnimationCurve, EvaluateClampEnds)
{
    AnimationCurve curve = MakeCurve({Key(0, 1, 0, 0), Key(1, 4, 0, 0)}, kInternalWrapModeRepeat, kInternalWrapModeRepeat);
    EXPECT_EQ(curve.EvaluateClamp(1.0f), 4.0f);
    EXPECT_EQ(curve.m_ClampCache.timeEnd, 1.0f) << "exactly the last key uses the segment search";
    EXPECT_EQ(curve.EvaluateClamp(3.0f), 4.0f);
    EXPECT_EQ(curve.m_ClampCache.timeEnd, kInf);
    EXPECT_EQ(curve.EvaluateClamp(-3.0f), 1.0f);
    EXPECT_EQ(curve.m_Cache.time, kInf) << "the clamp evaluator keeps to its own cache";
}

TEST(AnimationCurve, FindIndexHintsAndSearch)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(4, 0), Key(5, 0), Key(6, 0)});
    AnimationCurve::Cache cache;
    int lhs, rhs;
    const struct
    {
        int hint;
        float t;
        int lhs, rhs;
    } cases[] = {{0, 2.5f, 2, 3}, {5, 3.5f, 3, 4}, {0, 5.5f, 5, 6}, {-1, 6.0f, 6, 6}, {3, 0.0f, 0, 1}, {40, 1.5f, 1, 2}};
    for (const auto& c : cases)
    {
        cache.index = c.hint;
        curve.FindIndex(cache, c.t, lhs, rhs);
        EXPECT_EQ(lhs, c.lhs) << c.t;
        EXPECT_EQ(rhs, c.rhs) << c.t;
    }
}

TEST(AnimationCurve, EditingOperations)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(Key(1, 1)), 0);
    EXPECT_EQ(curve.AddKey(Key(3, 3)), 1);
    EXPECT_EQ(curve.AddKey(Key(2, 2)), 1);
    EXPECT_EQ(curve.AddKey(Key(2, 9)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).value, 2.0f);

    const Keyframe keys[] = {Key(3, 3), Key(1, std::nanf("")), Key(0, 0), Key(kInf, 1), Key(2, 2)};
    curve.Assign(keys, keys + 5);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    EXPECT_EQ(curve.GetKey(2).time, 3.0f);

    curve.GetKey(1).inSlope = 4.0f;
    curve.ScaleTime(2.0f);
    EXPECT_EQ(curve.GetKey(1).time, 4.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);

    curve.Evaluate(1.0f);
    curve.RemoveKeys(0, 1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.m_Cache.time, kInf);
}

TEST(AnimationCurve, WrapModeConversions)
{
    const int scripting[] = {0, 1, 2, 3, 4, 8, -1};
    const int32_t stored[] = {3, 2, 1, 2, 0, 2, 2};
    AnimationCurve curve;
    for (int i = 0; i < 7; ++i)
    {
        curve.SetPreInfinity(scripting[i]);
        EXPECT_EQ(curve.m_PreInfinity, stored[i]);
    }
    const int back[] = {4, 2, 8, 0, 8};
    for (int32_t s = 0; s < 5; ++s)
    {
        curve.m_PostInfinity = s;
        EXPECT_EQ(curve.GetPostInfinity(), back[s]);
    }
}

TEST(AnimationCurve, LinearSlopesAndWeightedKeys)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 2), Key(3, 2)});
    curve.SetAllLinearSlopes();
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, 0.0f);
    EXPECT_EQ(curve.GetKey(2).inSlope, 0.0f);

    AnimationCurve one;
    Keyframe w(0, 0);
    w.weightedMode = kBothWeighted;
    one.AddKey(w);
    EXPECT_FALSE(one.HasWeightedKeys());
    AnimationCurve two = MakeCurve({Key(0, 0), Key(1, 1)});
    EXPECT_FALSE(two.HasWeightedKeys());
    two.GetKey(1).weightedMode = kInWeighted;
    EXPECT_TRUE(two.HasWeightedKeys());
}

TEST(AnimationCurve, BakeWeightedSegments)
{
    AnimationCurve source = MakeCurve({Key(0, 0, 0, 0), Key(1, 1, 0, 3), Key(2, 0, 0, 0), Key(3, 5, 0, 0)});
    source.GetKey(1).weightedMode = kOutWeighted;
    source.GetKey(1).outWeight = 0.8f;
    AnimationCurve baked;
    ASSERT_TRUE(source.BakeWeightedSegments(baked, 4.0f));
    // Keys 0 and 1, three samples at 1.25, 1.5, 1.75, then keys 2 and 3.
    ASSERT_EQ(baked.GetKeyCount(), 7);
    EXPECT_EQ(baked.GetKey(0).time, 0.0f);
    EXPECT_EQ(baked.GetKey(1).weightedMode, kNotWeighted);
    EXPECT_EQ(baked.GetKey(2).time, 1.25f);
    EXPECT_FLOAT_EQ(baked.GetKey(3).value, source.EvaluateWithoutCache(1.5f));
    EXPECT_EQ(baked.GetKey(5).time, 2.0f);
    EXPECT_FLOAT_EQ(baked.GetKey(1).outSlope, (baked.GetKey(2).value - 1.0f) / 0.25f);
    EXPECT_FALSE(baked.HasWeightedKeys());
    EXPECT_EQ(source.m_Cache.time, kInf) << "baking leaves the source's cache alone";

    AnimationCurve plain = MakeCurve({Key(0, 0), Key(1, 1)});
    EXPECT_FALSE(plain.BakeWeightedSegments(baked, 4.0f));
    EXPECT_EQ(baked.GetKeyCount(), 0);
}

TEST(AnimationCurve, BakeSamplesOnlyFramesStrictlyBetweenTheKeysRoundedFrames)
{
    // Ends off the frame grid round to the nearest frame: 0.26 s is frame 3 (not 2) and
    // 0.66 s frame 7 (not 6) at 10 frames a second, so the samples are frames 4, 5 and 6.
    AnimationCurve source = MakeCurve({Key(0.26f, 0, 0, 0), Key(0.66f, 1, 0, 0)});
    source.GetKey(0).weightedMode = kOutWeighted;
    AnimationCurve baked;
    ASSERT_TRUE(source.BakeWeightedSegments(baked, 10.0f));
    ASSERT_EQ(baked.GetKeyCount(), 5);
    EXPECT_EQ(baked.GetKey(0).time, 0.26f);
    EXPECT_FLOAT_EQ(baked.GetKey(1).time, 0.4f);
    EXPECT_FLOAT_EQ(baked.GetKey(3).time, 0.6f);
    EXPECT_EQ(baked.GetKey(4).time, 0.66f);
}

TEST(AnimationCurve, BakeCountsFramesPastFloatPrecisionAndRefusesEndlessSampling)
{
    // Frames from 2^24 on: a float frame counter would never get past the first.
    AnimationCurve late = MakeCurve({Key(16777216.0f, 0), Key(16777226.0f, 1)});
    late.GetKey(0).weightedMode = kOutWeighted;
    AnimationCurve baked;
    ASSERT_TRUE(late.BakeWeightedSegments(baked, 1.0f));
    EXPECT_EQ(baked.GetKeyCount(), 2 + 9);
    EXPECT_EQ(baked.GetKey(10).time, 16777226.0f);

    // 10^8 samples: refused, the weighted source plays as it is.
    AnimationCurve longCurve = MakeCurve({Key(0, 0), Key(10000000.0f, 1)});
    longCurve.GetKey(1).weightedMode = kInWeighted;
    EXPECT_FALSE(longCurve.BakeWeightedSegments(baked, 10.0f));
    EXPECT_EQ(baked.GetKeyCount(), 0);
    AnimationCurve huge = MakeCurve({Key(0, 0), Key(1, 1)});
    huge.GetKey(0).weightedMode = kOutWeighted;
    EXPECT_FALSE(huge.BakeWeightedSegments(baked, std::numeric_limits<float>::max()));
    EXPECT_EQ(baked.GetKeyCount(), 0);
}

TEST(AnimationCurve, EqualityAndBindings)
{
    AnimationCurve a = MakeCurve({Key(0, 0), Key(1, 1)});
    AnimationCurve b = a;
    EXPECT_TRUE(a == b);
    b.m_RotationOrder = 0;
    EXPECT_FALSE(a == b);

    const Keyframe keys[] = {Key(1, 1), Key(0, 0)};
    AnimationCurve* created = AnimationCurveBindings::Internal_Create(keys, 2);
    EXPECT_TRUE(AnimationCurveBindings::Internal_Equals(created, &a));
    EXPECT_TRUE(AnimationCurveBindings::Internal_Equals(created, created));
    EXPECT_FALSE(AnimationCurveBindings::Internal_Equals(created, nullptr));
    const char* failure = nullptr;
    EXPECT_EQ(AnimationCurveBindings::GetKey(*created, 1, &failure).time, 1.0f);
    EXPECT_EQ(failure, nullptr);
    const Keyframe missing = AnimationCurveBindings::GetKey(*created, 2, &failure);
    EXPECT_STREQ(failure, "GetKey");
    EXPECT_EQ(missing.inWeight, kDefaultKeyWeight);
    EXPECT_EQ(AnimationCurveBindings::GetKeys(*created).count, 2u);
    AnimationCurveBindings::Internal_Destroy(created);
    AnimationCurveBindings::Internal_Destroy(nullptr);
}
