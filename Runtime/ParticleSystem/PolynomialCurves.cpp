#include "Runtime/ParticleSystem/PolynomialCurves.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float kLastEndTime = 1.01f;
constexpr float kIntegrateScale[4] = {0.25f, 1.0f / 3.0f, 0.5f, 1.0f};
constexpr float kDoubleIntegrateScale[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 0.5f};

bool Repeats(int scriptingWrapMode) { return scriptingWrapMode == 2 || scriptingWrapMode == 4; }

void Scale(float segment[4], const float by[4])
{
    for (int c = 0; c < 4; ++c)
        segment[c] *= by[c];
}

// x (c3 + x (c2 + x (c1 + x c0))) and x^2 (...): an integrated and a double-integrated piece.
float Integral(const float c[4], float x) { return x * (c[3] + x * (c[2] + x * (c[1] + x * c[0]))); }
float DoubleIntegral(const float c[4], float x) { return x * x * (c[3] + x * (c[2] + x * (c[1] + x * c[0]))); }

void SetConstant(float segment[4], float value)
{
    segment[0] = segment[1] = segment[2] = 0.0f;
    segment[3] = value;
}

// The segment of each of four times: the first whose end is at least the time.
template <class Value>
void EvaluatePiecewise4(const PiecewiseCubicCurve& curve, const float times[4], float out[4], Value value)
{
    const float lastEnd = curve.endTimes[curve.segmentCount - 1];
    if (std::all_of(times, times + 4, [&](float t) { return t > lastEnd; }))
    {
        std::fill(out, out + 4, 1.0f);
        return;
    }
    for (int i = 0; i < 4; ++i)
    {
        int seg = 0;
        while (seg < curve.segmentCount - 1 && curve.endTimes[seg] < times[i])
            ++seg;
        out[i] = value(seg, times[i] - curve.SegmentStart(seg));
    }
}
} // namespace

// ---- piecewise form ----

PiecewiseCurveCheck PiecewiseCubicCurve::CheckCurve(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return kPiecewiseCurveFits;
    int segments = n - 1;
    if (curve.GetKey(0).time != 0.0f)
    {
        if (Repeats(curve.GetPreInfinity()))
            return kPiecewiseCurveRepeatsBeforeFirstKey;
        ++segments;
    }
    if (curve.GetKey(n - 1).time != 1.0f)
    {
        if (Repeats(curve.GetPostInfinity()))
            return kPiecewiseCurveRepeatsAfterLastKey;
        ++segments;
    }
    return segments > kMaxSegments ? kPiecewiseCurveTooManySegments : kPiecewiseCurveFits;
}

bool PiecewiseCubicCurve::Build(const AnimationCurve& curve, float s)
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    segmentCount = 1;
    endTimes[0] = kLastEndTime;
    const int n = curve.GetKeyCount();
    if (n == 0)
    {
        segments[0][3] = s;
        return true;
    }
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * s;
        return true;
    }
    // Callers check first; one that did not must not write past the eight segments.
    if (CheckCurve(curve) != kPiecewiseCurveFits)
        return false;
    int count = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        SetConstant(segments[count], curve.GetKey(0).value);
        endTimes[count++] = curve.GetKey(0).time;
    }
    for (int i = 0; i + 1 < n; ++i)
    {
        AnimationCurve::Cache cache;
        curve.FillCache(cache, i, i + 1, 0.0f);
        std::copy(cache.coeff, cache.coeff + 4, segments[count]);
        endTimes[count++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f)
    {
        SetConstant(segments[count], curve.GetKey(n - 1).value);
        endTimes[count++] = kLastEndTime;
    }
    segmentCount = count;
    endTimes[count - 1] = kLastEndTime;
    for (int i = 0; i < count; ++i)
        for (float& c : segments[i])
            c *= s;
    return true;
}

void PiecewiseCubicCurve::ComputeIntegrationCache()
{
    integrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float* c = segments[i];
        const float d = endTimes[i] - SegmentStart(i);
        integrationCache[i + 1] = integrationCache[i] + d * (c[3] + d * (c[2] / 2.0f + d * (c[1] / 3.0f + d * c[0] / 4.0f)));
    }
}

void PiecewiseCubicCurve::Integrate()
{
    ComputeIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        Scale(segments[i], kIntegrateScale);
}

void PiecewiseCubicCurve::ComputeDoubleIntegrationCache()
{
    doubleIntegrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float* c = segments[i];
        const float d = std::max(endTimes[i] - SegmentStart(i), 0.0f);
        doubleIntegrationCache[i + 1] = doubleIntegrationCache[i] + integrationCache[i] * d + d * d * (c[3] + d * (c[2] + d * (c[1] + d * c[0])));
    }
}

void PiecewiseCubicCurve::DoubleIntegrate()
{
    ComputeIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        Scale(segments[i], kDoubleIntegrateScale);
    ComputeDoubleIntegrationCache();
}

void PiecewiseCubicCurve::EvaluateIntegrated4(const float times[4], float out[4]) const
{
    EvaluatePiecewise4(*this, times, out, [&](int seg, float x) { return integrationCache[seg] + Integral(segments[seg], x); });
}

void PiecewiseCubicCurve::EvaluateDoubleIntegrated4(const float times[4], float out[4]) const
{
    EvaluatePiecewise4(*this, times, out,
                       [&](int seg, float x) { return doubleIntegrationCache[seg] + x * integrationCache[seg] + DoubleIntegral(segments[seg], x); });
}

namespace
{
// Stationary points of an integrated cubic piece, then its end, widen the range.
template <class Value>
void WidenByPiece(MinMaxRange& range, const float c[4], float start, float end, Value value)
{
    float roots[3];
    const int count = SolveCubic(4.0 * c[0], 3.0 * c[1], 2.0 * c[2], c[3], roots);
    for (int r = 0; r < count; ++r)
    {
        const float t = start + roots[r];
        if (start <= t && t < end)
            range.Widen(value(t));
    }
    range.Widen(value(end));
}

float EvaluateOne(const PiecewiseCubicCurve& curve, float t)
{
    const float times[4] = {t, t, t, t};
    float out[4];
    curve.EvaluateIntegrated4(times, out);
    return out[0];
}

template <class Evaluate4>
MinMaxRange SampleDoubleIntegrated(Evaluate4 evaluate)
{
    MinMaxRange range{0.0f, 0.0f};
    for (int group = 0; group < 5; ++group)
    {
        float times[4], out[4];
        for (int i = 0; i < 4; ++i)
            times[i] = 0.05f * float(group * 4 + i + 1);
        evaluate(times, out);
        for (float v : out)
            range.Widen(v);
    }
    return range;
}
} // namespace

MinMaxRange PiecewiseCubicCurve::IntegratedRange() const
{
    MinMaxRange range{0.0f, 0.0f};
    for (int i = 0; i < segmentCount; ++i)
        WidenByPiece(range, segments[i], SegmentStart(i), endTimes[i], [&](float t) { return EvaluateOne(*this, t); });
    return range;
}

bool PiecewiseCubicCurvePair::Set(const MinMaxCurve& curve)
{
    static const AnimationCurve kEmpty;
    const AnimationCurve* maxCurve = curve.GetMaxCurve() ? curve.GetMaxCurve() : &kEmpty;
    bool built = max.Build(*maxCurve, curve.scalar);
    if (curve.GetMode() == kMinMaxCurveTwoCurves)
        built = min.Build(curve.GetMinCurve() ? *curve.GetMinCurve() : kEmpty, curve.scalar) && built;
    else
        min = max;
    return built;
}

void PiecewiseCubicCurvePair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void PiecewiseCubicCurvePair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

MinMaxRange PiecewiseCubicCurvePair::DoubleIntegratedRange() const
{
    MinMaxRange range = SampleDoubleIntegrated([&](const float* t, float* out) { min.EvaluateDoubleIntegrated4(t, out); });
    range.Unite(SampleDoubleIntegrated([&](const float* t, float* out) { max.EvaluateDoubleIntegrated4(t, out); }));
    return range;
}

// ---- two-piece form ----

void TwoPieceCubicCurvePair::Set(const MinMaxCurve& curve)
{
    max = curve.GetMaxBlock()->polynomial;
    min = curve.GetMode() == kMinMaxCurveTwoCurves ? curve.GetMinBlock()->polynomial : max;
}

void TwoPieceCubicCurvePair::Integrate()
{
    for (TwoPieceCubicCurve* curve : {&max, &min})
        for (float* segment : curve->segments)
            Scale(segment, kIntegrateScale);
}

void TwoPieceCubicCurvePair::DoubleIntegrate()
{
    for (TwoPieceCubicCurve* curve : {&max, &min})
    {
        const float* c = curve->segments[0];
        const float s = curve->split;
        curve->integrationCache = s * (c[3] + s * (c[2] / 2.0f + s * (c[1] / 3.0f + s * c[0] / 4.0f)));
        for (float* segment : curve->segments)
            Scale(segment, kDoubleIntegrateScale);
    }
}

float EvaluateIntegrated(const TwoPieceCubicCurve& c, float t)
{
    return Integral(c.segments[0], std::min(t, c.split)) + Integral(c.segments[1], std::max(t - c.split, 0.0f));
}

float EvaluateDoubleIntegrated(const TwoPieceCubicCurve& c, float t)
{
    const float beyond = std::max(t - c.split, 0.0f);
    return DoubleIntegral(c.segments[0], std::min(t, c.split)) + beyond * c.integrationCache + DoubleIntegral(c.segments[1], beyond);
}

MinMaxRange IntegratedRange(const TwoPieceCubicCurve& c)
{
    MinMaxRange range{0.0f, 0.0f};
    auto value = [&](float t) { return EvaluateIntegrated(c, t); };
    WidenByPiece(range, c.segments[0], 0.0f, c.split, value);
    // The second piece's roots are relative to the split.
    float roots[3];
    const float* s = c.segments[1];
    const int count = SolveCubic(4.0 * s[0], 3.0 * s[1], 2.0 * s[2], s[3], roots);
    for (int r = 0; r < count; ++r)
    {
        const float t = c.split + roots[r];
        if (c.split <= t && t < 1.0f)
            range.Widen(value(t));
    }
    range.Widen(value(1.0f));
    return range;
}

MinMaxRange DoubleIntegratedRange(const TwoPieceCubicCurve& c)
{
    return SampleDoubleIntegrated([&](const float* t, float* out) {
        for (int i = 0; i < 4; ++i)
            out[i] = EvaluateDoubleIntegrated(c, t[i]);
    });
}

// ---- ranges of a MinMaxCurve ----

namespace
{
MinMaxRange ScalarRange(float scalar) { return scalar > 0.0f ? MinMaxRange{0.0f, scalar} : MinMaxRange{scalar, 0.0f}; }
MinMaxRange TwoScalarRange(const MinMaxCurve& c) { return {std::min(c.minScalar, c.scalar), std::max(c.minScalar, c.scalar)}; }
MinMaxRange Halved(MinMaxRange r) { return {r.minimum / 2.0f, r.maximum / 2.0f}; }

// For a curve the piecewise form refuses: from 0 to t in 0..1 its integral stays between
// the least and the greatest value, or 0.
MinMaxRange IntegralBoundFromValues(const MinMaxCurve& curve)
{
    const MinMaxRange values = GetValueRange(curve);
    return {std::min(0.0f, std::min(values.minimum, values.maximum)), std::max(0.0f, std::max(values.minimum, values.maximum))};
}
} // namespace

MinMaxRange GetIntegratedRange(const MinMaxCurve& curve)
{
    if (curve.GetMode() == kMinMaxCurveTwoScalars)
        return TwoScalarRange(curve);
    if (curve.GetMode() == kMinMaxCurveScalar)
        return ScalarRange(curve.scalar);
    if (curve.IsOptimized())
    {
        TwoPieceCubicCurvePair pair;
        pair.Set(curve);
        pair.Integrate();
        MinMaxRange range = IntegratedRange(pair.max);
        range.Unite(IntegratedRange(pair.min));
        return range;
    }
    PiecewiseCubicCurvePair pair;
    if (!pair.Set(curve))
        return IntegralBoundFromValues(curve);
    pair.Integrate();
    MinMaxRange range = pair.max.IntegratedRange();
    range.Unite(pair.min.IntegratedRange());
    return range;
}

MinMaxRange GetDoubleIntegratedRange(const MinMaxCurve& curve)
{
    if (curve.GetMode() == kMinMaxCurveTwoScalars)
        return Halved(TwoScalarRange(curve));
    if (curve.GetMode() == kMinMaxCurveScalar)
        return Halved(ScalarRange(curve.scalar));
    if (curve.IsOptimized())
    {
        TwoPieceCubicCurvePair pair;
        pair.Set(curve);
        pair.DoubleIntegrate();
        MinMaxRange range = DoubleIntegratedRange(pair.max);
        range.Unite(DoubleIntegratedRange(pair.min));
        return range;
    }
    PiecewiseCubicCurvePair pair;
    if (!pair.Set(curve))
        return Halved(IntegralBoundFromValues(curve));
    pair.DoubleIntegrate();
    return pair.DoubleIntegratedRange();
}

void ExpandValueRange(MinMaxRange& range, const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    range.Widen(curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        AnimationCurve::Cache cache;
        curve.FillCache(cache, i, i + 1, 0.0f);
        const float* c = cache.coeff;
        const float t0 = curve.GetKey(i).time, t1 = curve.GetKey(i + 1).time;
        auto value = [&](float x) { return c[3] + x * (c[2] + x * (c[1] + x * c[0])); };
        float roots[2];
        int count = 0;
        const float a = 3.0f * c[0], b = 2.0f * c[1];
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) > 1e-5f)
                roots[count++] = -c[2] / b;
        }
        else
        {
            const float d = b * b - 4.0f * a * c[2];
            if (d >= 0.0f)
            {
                roots[count++] = (0.5f / a) * (std::sqrt(d) - b);
                roots[count++] = (0.5f / a) * (-b - std::sqrt(d));
            }
        }
        for (int r = 0; r < count; ++r)
            if (roots[r] >= 0.0f && t0 + roots[r] < t1)
                range.Widen(value(roots[r]));
        range.Widen(value(t1 - t0));
    }
}

MinMaxRange GetValueRange(const MinMaxCurve& curve)
{
    if (curve.GetMode() == kMinMaxCurveTwoScalars)
        return TwoScalarRange(curve);
    if (curve.GetMode() == kMinMaxCurveScalar)
        return ScalarRange(curve.scalar);
    MinMaxRange range{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    if (curve.GetMaxCurve())
        ExpandValueRange(range, *curve.GetMaxCurve());
    if (curve.GetMode() == kMinMaxCurveTwoCurves && curve.GetMinCurve())
        ExpandValueRange(range, *curve.GetMinCurve());
    return {range.minimum * curve.scalar, range.maximum * curve.scalar};
}

bool CanBeProcedural(const MinMaxCurve& curve)
{
    const uint16_t mode = curve.GetMode();
    if (mode == kMinMaxCurveScalar || mode == kMinMaxCurveTwoScalars)
        return true;
    auto fits = [](const AnimationCurve* c) { return c == nullptr || PiecewiseCubicCurve::CheckCurve(*c) == kPiecewiseCurveFits; };
    return fits(curve.GetMaxCurve()) && (mode != kMinMaxCurveTwoCurves || fits(curve.GetMinCurve()));
}

// ---- roots ----

int SolveCubic(double q3, double q2, double q1, double q0, float roots[3])
{
    auto quadratic = [&](float a, float b, float c, int at) {
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) > 1e-5f)
            {
                roots[at++] = -c / b;
            }
            return at;
        }
        const float d = b * b - 4.0f * a * c;
        if (d < 0.0f)
            return at;
        roots[at++] = (std::sqrt(d) - b) / (2.0f * a);
        roots[at++] = (-std::sqrt(d) - b) / (2.0f * a);
        return at;
    };
    if (std::fabs(q3) < 1e-4)
        return quadratic(float(q2), float(q1), float(q0), 0);
    const double f = (q2 / q3) / 3.0;
    const double g = (q1 / q3) / 3.0 - f * f;
    const double h = g * g * g;
    const double e = (q0 / q3) / 2.0 + f * f * f - (q1 / q3) * f / 2.0;
    double r;
    if (h + e * e > 0.0)
    {
        const double s = std::sqrt(h + e * e) - e;
        const double k = s > 0.0 ? std::pow(s, 1.0 / 3.0) : -std::pow(-s, 1.0 / 3.0);
        r = k - f - g / k;
    }
    else
    {
        const double rho = std::sqrt(-h);
        const double theta = std::acos(-e / rho);
        const double cubeRoot = std::cbrt(rho);
        const double m = cubeRoot - g / cubeRoot;
        const double twoPi = double(2.0f * 3.14159265f), fourPi = double(4.0f * 3.14159265f);
        r = std::max({m * std::cos(theta / 3.0) - f, m * std::cos((theta + twoPi) / 3.0) - f, m * std::cos((theta + fourPi) / 3.0) - f});
    }
    const float root = float(r);
    roots[0] = root;
    const float u2 = float(q3), u1 = float(q3 * root + q2), u0 = float(root * q2 + q1 + double(root) * root * q3);
    if (std::fabs(u2) < 1e-5f)
    {
        if (std::fabs(u1) > 1e-5f)
        {
            roots[1] = -u0 / u1;
            return 2;
        }
        return 1;
    }
    const float d = u1 * u1 - 4.0f * u2 * u0;
    if (d < 0.0f)
        return 1;
    roots[1] = (std::sqrt(d) - u1) / (2.0f * u2);
    roots[2] = (-std::sqrt(d) - u1) / (2.0f * u2);
    return 3;
}

IntegratedMinMaxCurve::IntegratedMinMaxCurve(const MinMaxCurve& curve, int integrations)
    : m_Mode(curve.GetMode()), m_Integrations(integrations), m_Low(curve.minScalar), m_High(curve.scalar), m_TwoPiece(curve.IsOptimized())
{
    if (m_Mode == kMinMaxCurveScalar || m_Mode == kMinMaxCurveTwoScalars)
        return;
    if (m_TwoPiece)
    {
        m_Pair.Set(curve);
        if (integrations == 2)
            m_Pair.DoubleIntegrate();
        else
            m_Pair.Integrate();
        return;
    }
    // A curve the piecewise form refuses becomes 0: such systems are never procedural.
    m_Piecewise.Set(curve);
    if (integrations == 2)
        m_Piecewise.DoubleIntegrate();
    else
        m_Piecewise.Integrate();
}

float IntegratedMinMaxCurve::Evaluate(float t, float r) const
{
    const float power = m_Integrations == 2 ? t * t * 0.5f : t;
    if (m_Mode == kMinMaxCurveScalar)
        return m_High * power;
    if (m_Mode == kMinMaxCurveTwoScalars)
        return (m_Low + r * (m_High - m_Low)) * power;
    float hi, lo;
    if (m_TwoPiece)
    {
        hi = m_Integrations == 2 ? EvaluateDoubleIntegrated(m_Pair.max, t) : EvaluateIntegrated(m_Pair.max, t);
        lo = m_Integrations == 2 ? EvaluateDoubleIntegrated(m_Pair.min, t) : EvaluateIntegrated(m_Pair.min, t);
    }
    else
    {
        const float times[4] = {t, t, t, t};
        float out[4];
        if (m_Integrations == 2)
            m_Piecewise.max.EvaluateDoubleIntegrated4(times, out);
        else
            m_Piecewise.max.EvaluateIntegrated4(times, out);
        hi = out[0];
        if (m_Integrations == 2)
            m_Piecewise.min.EvaluateDoubleIntegrated4(times, out);
        else
            m_Piecewise.min.EvaluateIntegrated4(times, out);
        lo = out[0];
    }
    return m_Mode == kMinMaxCurveTwoCurves ? lo + r * (hi - lo) : hi;
}
