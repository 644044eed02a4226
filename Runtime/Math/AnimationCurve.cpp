#include "Runtime/Math/AnimationCurve.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Component access: the vector curves run the scalar rules per component.
template <class T>
struct CurveValue
{
    static constexpr int kCount = sizeof(T) / sizeof(float);
    static float* Ptr(T& v) { return reinterpret_cast<float*>(&v); }
    static const float* Ptr(const T& v) { return reinterpret_cast<const float*>(&v); }
    static T Fill(float f)
    {
        T v;
        for (int i = 0; i < kCount; ++i)
            Ptr(v)[i] = f;
        return v;
    }
    // Quaternions step all four components together.
    static constexpr bool kStepAllComponents = kCount == 4;
};

inline bool IsFinite(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

template <class T>
bool IsFiniteValue(const T& v)
{
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
        if (!IsFinite(CurveValue<T>::Ptr(v)[c]))
            return false;
    return true;
}

template <class T>
bool AnyStepped(const KeyframeTpl<T>& k0, const KeyframeTpl<T>& k1)
{
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
        if (CurveValue<T>::Ptr(k0.outSlope)[c] == kInfinity || CurveValue<T>::Ptr(k1.inSlope)[c] == kInfinity)
            return true;
    return false;
}

inline bool IsSegmentWeighted(int32_t lhsMode, int32_t rhsMode) { return (lhsMode & kOutWeighted) != 0 || (rhsMode & kInWeighted) != 0; }

// sign(x) * exp(ln|x| / 3) with the logarithm in single precision.
float CubeRoot(float x)
{
    const float l = std::log(std::fabs(x));
    const float r = float(std::exp(double(l) / 3.0));
    return x < 0.0f ? -r : r;
}

inline bool InUnitRange(float s) { return s >= 0.0f && s <= 1.0f; }

// Keys that all sit at one time leave no range to wrap over: every time maps to it.
inline float RepeatTime(float t, float begin, float length)
{
    if (length == 0.0f)
        return begin;
    const float x = t - begin;
    return begin + (x - length * std::floor(x / length));
}

inline float PingPongTime(float t, float begin, float length)
{
    if (length == 0.0f)
        return begin;
    const float x = t - begin;
    const float r = x - 2.0f * length * std::floor(x / (2.0f * length)) - length;
    return begin + (length - std::fabs(r));
}

// More samples than this would exhaust memory rather than speed up playback.
constexpr double kMaxBakedSamples = double(1 << 20);

float HermiteInterpolate(float t, float t0, float v0, float out0, float t1, float v1, float in1)
{
    const float dx = t1 - t0;
    float u, m1, m2;
    if (dx == 0.0f)
    {
        u = 0.0f;
        m1 = m2 = 0.0f;
    }
    else
    {
        u = (t - t0) / dx;
        m1 = dx * out0;
        m2 = dx * in1;
    }
    const float u2 = u * u;
    const float u3 = u * u2;
    return (2.0f * u3 - 3.0f * u2 + 1.0f) * v0 + (u3 - 2.0f * u2 + u) * m1 + (u3 - u2) * m2 + (3.0f * u2 - 2.0f * u3) * v1;
}

float BezierInterpolate(float u, float v0, float m1, float w1, float v1, float m2, float w2)
{
    const float s = FindBezierParameter(u, w1, 1.0f - w2);
    const float c1 = v0 + m1 * w1;
    const float c2 = v1 - m2 * w2;
    const float is = 1.0f - s;
    return is * is * is * v0 + 3.0f * s * is * is * c1 + 3.0f * s * s * is * c2 + s * s * s * v1;
}
} // namespace

float FindBezierParameter(float u, float x1, float x2)
{
    const float A = 3.0f * x1 - 3.0f * x2 + 1.0f;
    const float B = 3.0f * x2 - 6.0f * x1;
    const float C = 3.0f * x1;
    if (std::fabs(A) > 0.001f)
    {
        const float e = -B / (3.0f * A);
        const float q = e * e * e + (C * B + 3.0f * A * u) / (6.0f * A * A);
        const float p = C / (3.0f * A) - e * e;
        const float D = q * q + p * p * p;
        if (D >= 0.0f)
        {
            const float sd = std::sqrt(D);
            const float s = e + CubeRoot(q + sd) + CubeRoot(q - sd);
            if (InUnitRange(s))
                return s;
        }
        else
        {
            const float r = std::sqrt(q * q - D);
            const float theta = std::atan2(std::sqrt(-D), q);
            const float m = 2.0f * CubeRoot(r);
            const float candidates[3] = {e + m * std::cos(theta / 3.0f), e + m * std::cos(theta / 3.0f + 2.0943952f),
                                         e + m * std::cos(theta / 3.0f - 2.0943952f)};
            for (float s : candidates)
                if (InUnitRange(s))
                    return s;
        }
    }
    else if (std::fabs(B) > 0.001f)
    {
        const float D = C * C + 4.0f * B * u;
        const float sd = std::sqrt(D);
        const float s0 = (-C - sd) / (2.0f * B);
        if (InUnitRange(s0))
            return s0;
        const float s1 = (sd - C) / (2.0f * B);
        if (InUnitRange(s1))
            return s1;
    }
    else
        return std::fabs(C) > 0.001f ? u / C : 0.0f;
    return u < 0.5f ? 0.0f : 1.0f;
}

template <class T>
T InterpolateKeyframe(const KeyframeTpl<T>& k0, const KeyframeTpl<T>& k1, float t)
{
    typedef CurveValue<T> V;
    T result;
    const bool weighted = IsSegmentWeighted(k0.weightedMode, k1.weightedMode);
    const float dx = k1.time - k0.time;
    if (weighted && dx == 0.0f)
        return k0.value;
    for (int c = 0; c < V::kCount; ++c)
    {
        const float v0 = V::Ptr(k0.value)[c], v1 = V::Ptr(k1.value)[c];
        const float out0 = V::Ptr(k0.outSlope)[c], in1 = V::Ptr(k1.inSlope)[c];
        float value;
        if (weighted)
        {
            const float w1 = (k0.weightedMode & kOutWeighted) ? V::Ptr(k0.outWeight)[c] : kDefaultKeyWeight;
            const float w2 = (k1.weightedMode & kInWeighted) ? V::Ptr(k1.inWeight)[c] : kDefaultKeyWeight;
            value = BezierInterpolate((t - k0.time) / dx, v0, dx * out0, w1, v1, dx * in1, w2);
        }
        else
            value = HermiteInterpolate(t, k0.time, v0, out0, k1.time, v1, in1);
        if (!V::kStepAllComponents && (out0 == kInfinity || in1 == kInfinity))
            value = v0;
        V::Ptr(result)[c] = value;
    }
    if (V::kStepAllComponents && AnyStepped(k0, k1))
        return k0.value;
    return result;
}

template <class T>
KeyframeTpl<T>::KeyframeTpl()
    : time(0.0f), value(CurveValue<T>::Fill(0.0f)), inSlope(CurveValue<T>::Fill(0.0f)), outSlope(CurveValue<T>::Fill(0.0f)),
      weightedMode(kNotWeighted), inWeight(CurveValue<T>::Fill(kDefaultKeyWeight)), outWeight(CurveValue<T>::Fill(kDefaultKeyWeight))
{
}

template <class T>
void KeyframeTpl<T>::Init(float t, const T& v)
{
    time = t;
    value = v;
    inSlope = outSlope = CurveValue<T>::Fill(0.0f);
    weightedMode = kNotWeighted;
    inWeight = outWeight = CurveValue<T>::Fill(kDefaultKeyWeight);
}

template <class T>
AnimationCurveTpl<T>::Cache::Cache() : index(0), time(kInfinity), timeEnd(0.0f)
{
    for (T& c : coeff)
        c = CurveValue<T>::Fill(0.0f);
}

template <class T>
void AnimationCurveTpl<T>::Cache::Invalidate()
{
    index = 0;
    time = kInfinity;
}

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemDynamicArray), m_PreInfinity(kInternalWrapModeClamp), m_PostInfinity(kInternalWrapModeClamp), m_RotationOrder(4)
{
}

namespace
{
template <class T>
inline T EvaluateCache(const typename AnimationCurveTpl<T>::Cache& cache, float t)
{
    typedef CurveValue<T> V;
    const float dt = t - cache.time;
    T r;
    for (int c = 0; c < V::kCount; ++c)
    {
        const float a = V::Ptr(cache.coeff[0])[c], b = V::Ptr(cache.coeff[1])[c], cc = V::Ptr(cache.coeff[2])[c], d = V::Ptr(cache.coeff[3])[c];
        V::Ptr(r)[c] = ((a * dt + b) * dt + cc) * dt + d;
    }
    return r;
}

template <class T>
inline void SetConstantCache(typename AnimationCurveTpl<T>::Cache& cache, float time, float timeEnd, const T& value)
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveValue<T>::Fill(0.0f);
    cache.coeff[3] = value;
}
} // namespace

template <class T>
void AnimationCurveTpl<T>::FindIndex(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = int(m_Curve.size());
    const KeyframeType* k = m_Curve.data();
    const int h = cache.index;
    // A caller's cache may come from a longer curve; its hint is then ignored.
    if (h != -1 && h >= 0 && h < n)
    {
        if (k[h].time < t)
        {
            for (int s = 0; s < 3; ++s)
                if (h + 1 + s < n && k[h + 1 + s].time > t)
                {
                    lhs = h + s;
                    rhs = std::min(h + s + 1, n - 1);
                    return;
                }
        }
        else
        {
            for (int s = 0; s < 3; ++s)
                if (h - s >= 0 && k[h - s].time <= t)
                {
                    lhs = h - s;
                    rhs = std::min(h - s + 1, n - 1);
                    return;
                }
        }
    }
    int lo = 0, count = n;
    while (count > 0)
    {
        const int step = count / 2;
        if (!(t < k[lo + step].time))
        {
            lo += step + 1;
            count -= step + 1;
        }
        else
            count = step;
    }
    // A time before the first key (only from rounding) still names a real key.
    lhs = std::max(lo - 1, 0);
    rhs = std::min(lo, n - 1);
}

template <class T>
void AnimationCurveTpl<T>::FillCache(Cache& cache, int i, int j, float offset) const
{
    typedef CurveValue<T> V;
    const KeyframeType& k0 = m_Curve[i];
    const KeyframeType& k1 = m_Curve[j];
    cache.index = i;
    cache.time = k0.time + offset;
    cache.timeEnd = k1.time + offset;
    const float dx = std::max(k1.time - k0.time, 0.0001f);
    const bool stepAll = V::kStepAllComponents && AnyStepped(k0, k1);
    for (int c = 0; c < V::kCount; ++c)
    {
        const float v0 = V::Ptr(k0.value)[c];
        const float dy = V::Ptr(k1.value)[c] - v0;
        const float m1 = V::Ptr(k0.outSlope)[c];
        const float m2 = V::Ptr(k1.inSlope)[c];
        float a, b, cc;
        if (stepAll || m1 == kInfinity || m2 == kInfinity)
            a = b = cc = 0.0f;
        else
        {
            a = (m1 * dx + m2 * dx - 2.0f * dy) / (dx * dx * dx);
            b = (3.0f * dy - 2.0f * m1 * dx - m2 * dx) / (dx * dx);
            cc = m1;
        }
        V::Ptr(cache.coeff[0])[c] = a;
        V::Ptr(cache.coeff[1])[c] = b;
        V::Ptr(cache.coeff[2])[c] = cc;
        V::Ptr(cache.coeff[3])[c] = v0;
    }
}

template <class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float begin = m_Curve[0].time;
    const float end = m_Curve[m_Curve.size() - 1].time;
    int mode;
    if (t < begin)
        mode = m_PreInfinity;
    else if (t > end)
        mode = m_PostInfinity;
    else
        return t;
    if (mode == kInternalWrapModeClamp)
        return t < begin ? begin : end;
    if (mode == kInternalWrapModePingPong)
        return PingPongTime(t, begin, end - begin);
    return RepeatTime(t, begin, end - begin);
}

template <class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const
{
    const size_t n = m_Curve.size();
    if (n == 0)
        return CurveValue<T>::Fill(0.0f);
    if (n == 1)
        return m_Curve[0].value;
    const float w = WrapTime(t);
    int i, j;
    FindIndex(m_Cache, w, i, j);
    return InterpolateKeyframe(m_Curve[i], m_Curve[j], w);
}

template <class T>
T AnimationCurveTpl<T>::Evaluate(float t, Cache* cache)
{
    const int n = int(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    Cache& C = cache != nullptr ? *cache : m_Cache;
    if (C.time <= t && t < C.timeEnd)
        return EvaluateCache<T>(C, t);
    if (n == 0)
        return CurveValue<T>::Fill(0.0f);
    const float begin = m_Curve[0].time;
    const float end = m_Curve[n - 1].time;
    if (!IsFinite(begin) || !IsFinite(end))
        return CurveValue<T>::Fill(0.0f);

    float w = t, offset = 0.0f;
    if (t >= end)
    {
        if (m_PostInfinity == kInternalWrapModeClamp)
        {
            SetConstantCache<T>(C, end, kInfinity, m_Curve[n - 1].value);
            return C.coeff[3];
        }
        if (m_PostInfinity != kInternalWrapModeRepeat)
            return EvaluateWithoutCache(t);
        w = std::min(std::max(RepeatTime(t, begin, end - begin), begin), end);
        offset = t - w;
    }
    else if (t < begin)
    {
        if (m_PreInfinity == kInternalWrapModeClamp)
        {
            SetConstantCache<T>(C, t - 1000.0f, begin, m_Curve[0].value);
            return C.coeff[3];
        }
        if (m_PreInfinity != kInternalWrapModeRepeat)
            return EvaluateWithoutCache(t);
        w = RepeatTime(t, begin, end - begin);
        offset = t - w;
    }

    int i, j;
    FindIndex(C, w, i, j);
    if (IsSegmentWeighted(m_Curve[i].weightedMode, m_Curve[j].weightedMode))
        return EvaluateWithoutCache(t);
    FillCache(C, i, j, offset);
    return EvaluateCache<T>(C, t);
}

template <class T>
T AnimationCurveTpl<T>::EvaluateClamp(float t, Cache* cache)
{
    const int n = int(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    if (n == 0)
        return CurveValue<T>::Fill(0.0f);
    Cache& C = cache != nullptr ? *cache : m_ClampCache;
    if (C.time <= t && t < C.timeEnd)
        return EvaluateCache<T>(C, t);
    const float begin = m_Curve[0].time;
    const float end = m_Curve[n - 1].time;
    if (t > end)
        SetConstantCache<T>(C, end, kInfinity, m_Curve[n - 1].value);
    else if (t < begin)
        SetConstantCache<T>(C, t - 1000.0f, begin, m_Curve[0].value);
    else
    {
        int i, j;
        FindIndex(C, t, i, j);
        if (IsSegmentWeighted(m_Curve[i].weightedMode, m_Curve[j].weightedMode))
            return EvaluateWithoutCache(t);
        FillCache(C, i, j, 0.0f);
    }
    return EvaluateCache<T>(C, t);
}

template <class T>
void AnimationCurveTpl<T>::GetRange(float& begin, float& end) const
{
    if (m_Curve.empty())
    {
        begin = kInfinity;
        end = -kInfinity;
        return;
    }
    begin = m_Curve[0].time;
    end = m_Curve[m_Curve.size() - 1].time;
}

template <class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template <class T>
int AnimationCurveTpl<T>::AddKey(const KeyframeType& key)
{
    InvalidateCache();
    KeyframeType* it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key, [](const KeyframeType& a, const KeyframeType& b) { return a.time < b.time; });
    if (it != m_Curve.end() && !(key.time < it->time))
        return -1;
    const size_t index = size_t(it - m_Curve.begin());
    m_Curve.insert(it, key);
    return int(index);
}

template <class T>
void AnimationCurveTpl<T>::RemoveKeys(size_t first, size_t last)
{
    last = std::min(last, m_Curve.size());
    if (first < last)
        m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::Assign(const KeyframeType* first, const KeyframeType* last)
{
    m_Curve.assign(first, last);
    RemoveNonFiniteKeys();
    InvalidateCache();
    Sort();
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::RemoveNonFiniteKeys()
{
    KeyframeType* end = std::remove_if(m_Curve.begin(), m_Curve.end(), [](const KeyframeType& k) { return !IsFinite(k.time) || !IsFiniteValue(k.value); });
    m_Curve.erase(end, m_Curve.end());
}

template <class T>
void AnimationCurveTpl<T>::Sort()
{
    std::sort(m_Curve.begin(), m_Curve.end(), [](const KeyframeType& a, const KeyframeType& b) { return a.time < b.time; });
}

template <class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    typedef CurveValue<T> V;
    for (KeyframeType& k : m_Curve)
    {
        k.time *= factor;
        for (int c = 0; c < V::kCount; ++c)
        {
            V::Ptr(k.inSlope)[c] /= factor;
            V::Ptr(k.outSlope)[c] /= factor;
        }
    }
    InvalidateCache();
}

int32_t ScriptingWrapModeToInternal(int scriptingMode)
{
    static const int32_t kTable[5] = {kInternalWrapModeDefault, kInternalWrapModeClamp, kInternalWrapModeRepeat, kInternalWrapModeClamp, kInternalWrapModePingPong};
    return scriptingMode >= 0 && scriptingMode < 5 ? kTable[scriptingMode] : kInternalWrapModeClamp;
}

int InternalWrapModeToScripting(int32_t internalMode)
{
    static const int kTable[4] = {4, 2, 8, 0};
    return internalMode >= 0 && internalMode < 4 ? kTable[internalMode] : 8;
}

template <class T>
void AnimationCurveTpl<T>::SetPreInfinity(int mode)
{
    m_PreInfinity = ScriptingWrapModeToInternal(mode);
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::SetPostInfinity(int mode)
{
    m_PostInfinity = ScriptingWrapModeToInternal(mode);
    InvalidateCache();
}

template <class T>
int AnimationCurveTpl<T>::GetPreInfinity() const { return InternalWrapModeToScripting(m_PreInfinity); }
template <class T>
int AnimationCurveTpl<T>::GetPostInfinity() const { return InternalWrapModeToScripting(m_PostInfinity); }

template <class T>
void AnimationCurveTpl<T>::SetLinearSlopes(int i)
{
    typedef CurveValue<T> V;
    if (m_Curve.size() < 2 || i < 0 || size_t(i) + 1 >= m_Curve.size())
        return;
    KeyframeType& k0 = m_Curve[i];
    KeyframeType& k1 = m_Curve[i + 1];
    for (int c = 0; c < V::kCount; ++c)
    {
        const float slope = (V::Ptr(k0.value)[c] - V::Ptr(k1.value)[c]) / (k0.time - k1.time);
        V::Ptr(k0.outSlope)[c] = slope;
        V::Ptr(k1.inSlope)[c] = slope;
    }
}

template <class T>
void AnimationCurveTpl<T>::SetAllLinearSlopes()
{
    const int n = int(m_Curve.size());
    if (n < 2)
        return;
    for (int i = 0; i <= n - 2; ++i)
        SetLinearSlopes(i);
}

template <class T>
bool AnimationCurveTpl<T>::HasWeightedKeys() const
{
    if (m_Curve.size() < 2)
        return false;
    for (const KeyframeType& k : m_Curve)
        if (k.weightedMode != kNotWeighted)
            return true;
    return false;
}

template <class T>
bool AnimationCurveTpl<T>::BakeWeightedSegments(AnimationCurveTpl& destination, float rate) const
{
    destination.m_Curve.clear();
    destination.InvalidateCache();
    const size_t n = m_Curve.size();
    if (n < 2)
        return false;
    // Sampling uses a cache of its own so the source stays untouched.
    AnimationCurveTpl& source = const_cast<AnimationCurveTpl&>(*this);
    Cache sampleCache;
    dynamic_array<KeyframeType>& out = destination.m_Curve;
    bool baking = false;
    double samplesLeft = kMaxBakedSamples;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const KeyframeType& k0 = m_Curve[i];
        const KeyframeType& k1 = m_Curve[i + 1];
        if (!IsSegmentWeighted(k0.weightedMode, k1.weightedMode))
        {
            if (baking)
                out.push_back(k1);
            continue;
        }
        if (!baking)
        {
            for (size_t p = 0; p < i; ++p)
                out.push_back(m_Curve[p]);
            KeyframeType first(k0.time, k0.value);
            first.inSlope = k0.inSlope;
            out.push_back(first);
        }
        const float f0 = std::floor(k0.time * rate + 0.5f);
        const float f1 = std::floor(k1.time * rate + 0.5f);
        // Counted in integers: a float frame number stops growing at 2^24.
        const double samples = std::max(double(f1) - double(f0) - 1.0, 0.0);
        if (!IsFinite(f0) || !IsFinite(f1) || samples > samplesLeft)
        {
            destination.m_Curve.clear();
            destination.InvalidateCache();
            return false;
        }
        samplesLeft -= samples;
        // Within the bound f0 is small enough to count from exactly.
        const int64_t firstFrame = samples > 0.0 ? int64_t(f0) + 1 : 0;
        for (int64_t s = 0; s < int64_t(samples); ++s)
        {
            const float time = float(firstFrame + s) / rate;
            out.push_back(KeyframeType(time, source.Evaluate(time, &sampleCache)));
            destination.SetLinearSlopes(int(out.size()) - 2);
        }
        KeyframeType last(k1.time, k1.value);
        last.outSlope = k1.outSlope;
        out.push_back(last);
        destination.SetLinearSlopes(int(out.size()) - 2);
        baking = true;
    }
    destination.InvalidateCache();
    return baking;
}

template <class T>
bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& other) const
{
    typedef CurveValue<T> V;
    if (m_Curve.size() != other.m_Curve.size() || m_PreInfinity != other.m_PreInfinity || m_PostInfinity != other.m_PostInfinity ||
        m_RotationOrder != other.m_RotationOrder)
        return false;
    auto same = [](const T& a, const T& b) {
        for (int c = 0; c < V::kCount; ++c)
            if (!(V::Ptr(a)[c] == V::Ptr(b)[c]))
                return false;
        return true;
    };
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const KeyframeType& a = m_Curve[i];
        const KeyframeType& b = other.m_Curve[i];
        if (!(a.time == b.time) || !same(a.value, b.value) || !same(a.inSlope, b.inSlope) || !same(a.outSlope, b.outSlope) ||
            a.weightedMode != b.weightedMode || !same(a.inWeight, b.inWeight) || !same(a.outWeight, b.outWeight))
            return false;
    }
    return true;
}

template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
template float InterpolateKeyframe(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template Vector3f InterpolateKeyframe(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template Quaternionf InterpolateKeyframe(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);

namespace AnimationCurveBindings
{
AnimationCurve* Internal_Create(const Keyframe* keys, size_t count)
{
    AnimationCurve* curve = new AnimationCurve();
    if (keys != nullptr)
        curve->Assign(keys, keys + count);
    return curve;
}

void Internal_Destroy(AnimationCurve* curve) { delete curve; }

bool Internal_Equals(const AnimationCurve* a, const AnimationCurve* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return *a == *b;
}

Keyframe GetKey(const AnimationCurve& curve, int index, const char** failure)
{
    if (index >= 0 && index < curve.GetKeyCount())
        return curve.GetKey(index);
    if (failure != nullptr)
        *failure = "GetKey";
    return Keyframe();
}

KeyView GetKeys(const AnimationCurve& curve)
{
    if (curve.m_Curve.empty())
        return {nullptr, 0};
    return {curve.m_Curve.data(), curve.m_Curve.size()};
}
} // namespace AnimationCurveBindings
