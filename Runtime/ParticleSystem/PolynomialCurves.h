#pragma once
// The polynomial forms behind integrated particle curves (distance under a velocity curve,
// and under a force curve twice integrated), their ranges over a lifetime and the cubic root
// finder those ranges use. Built on the caller's stack for one computation.
#include <cstdint>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"

struct MinMaxRange
{
    float minimum;
    float maximum;

    void Widen(float v)
    {
        minimum = v < minimum ? v : minimum;
        maximum = v > maximum ? v : maximum;
    }
    void Unite(const MinMaxRange& other)
    {
        Widen(other.minimum);
        Widen(other.maximum);
    }
};

enum PiecewiseCurveCheck : int32_t
{
    kPiecewiseCurveFits = 0,
    kPiecewiseCurveRepeatsBeforeFirstKey = 1,
    kPiecewiseCurveRepeatsAfterLastKey = 2,
    kPiecewiseCurveTooManySegments = 3,
};

// Up to 8 cubics over 0..1; segment i is in x = t - its start (the previous end time).
struct alignas(16) PiecewiseCubicCurve
{
    static constexpr int kMaxSegments = 8;

    float segments[kMaxSegments][4];
    float integrationCache[kMaxSegments];
    float doubleIntegrationCache[kMaxSegments];
    float endTimes[kMaxSegments];
    int32_t segmentCount;

    static PiecewiseCurveCheck CheckCurve(const AnimationCurve& curve);
    // A curve that fails CheckCurve is refused (false) and becomes the constant 0.
    bool Build(const AnimationCurve& curve, float multiplier);
    void ComputeIntegrationCache();
    void Integrate();
    void ComputeDoubleIntegrationCache();
    void DoubleIntegrate();
    void EvaluateIntegrated4(const float times[4], float out[4]) const;
    void EvaluateDoubleIntegrated4(const float times[4], float out[4]) const;
    MinMaxRange IntegratedRange() const;
    float SegmentStart(int i) const { return i == 0 ? 0.0f : endTimes[i - 1]; }
};

struct PiecewiseCubicCurvePair
{
    PiecewiseCubicCurve max;
    PiecewiseCubicCurve min;

    // False when a curve the mode uses was refused by the check.
    bool Set(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
    MinMaxRange DoubleIntegratedRange() const;
};

// The integrated forms of a two-piece curve keep their shape and one cached integral.
struct TwoPieceCubicCurvePair
{
    TwoPieceCubicCurve max;
    TwoPieceCubicCurve min;

    void Set(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

float EvaluateIntegrated(const TwoPieceCubicCurve& integrated, float t);
float EvaluateDoubleIntegrated(const TwoPieceCubicCurve& doubleIntegrated, float t);
MinMaxRange IntegratedRange(const TwoPieceCubicCurve& integrated);
MinMaxRange DoubleIntegratedRange(const TwoPieceCubicCurve& doubleIntegrated);

// Ranges over t in 0..1 of the curve's integral, double integral and values.
MinMaxRange GetIntegratedRange(const MinMaxCurve& curve);
MinMaxRange GetDoubleIntegratedRange(const MinMaxCurve& curve);
MinMaxRange GetValueRange(const MinMaxCurve& curve);
// Widens the range by the keyed curve's values between its keys (wrap modes not considered).
void ExpandValueRange(MinMaxRange& range, const AnimationCurve& curve);
// Whether the procedural simulation can integrate the curve in closed form.
bool CanBeProcedural(const MinMaxCurve& curve);

// Real roots of q3 x^3 + q2 x^2 + q1 x + q0; answers their count.
int SolveCubic(double q3, double q2, double q1, double q0, float roots[3]);

// A MinMaxCurve integrated once or twice from time 0, in the form its mode allows: the
// closed-form passes of the rotation, velocity and force modules evaluate it per particle.
class IntegratedMinMaxCurve
{
public:
    IntegratedMinMaxCurve(const MinMaxCurve& curve, int integrations);
    float Evaluate(float t, float r) const;

private:
    uint16_t m_Mode;
    int m_Integrations;
    float m_Low, m_High;
    bool m_TwoPiece;
    TwoPieceCubicCurvePair m_Pair;
    PiecewiseCubicCurvePair m_Piecewise;
};
