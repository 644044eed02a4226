#pragma once
// The number parameter of every particle module: a constant, a curve over a 0..1 input, or a
// random pick between two constants or two curves, with a two-piece cubic form of each curve
// (the multiplier folded in) that the kernels evaluate instead of the keyframes when it fits.
#include <cstdint>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/MemoryLabels.h"

enum MinMaxCurveState : uint16_t
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveTwoCurves = 2,
    kMinMaxCurveTwoScalars = 3,
};

// Two cubics c0 x^3 + c1 x^2 + c2 x + c3: segment 0 at x = t up to the split, segment 1 at
// x = t - split beyond it. Each segment loads as one four-wide vector.
struct alignas(16) TwoPieceCubicCurve
{
    float segments[2][4];
    float split;
    float integrationCache;

    // At most three unweighted keys, spanning 0..1 within 1e-4 when there are two or more.
    static bool CanRepresent(const AnimationCurve& curve);
    // False, the coefficients left as they were, when the curve cannot be represented.
    bool Build(const AnimationCurve& curve, float multiplier);
    float Evaluate(float t) const;
};

struct alignas(16) MinMaxCurveBlock
{
    AnimationCurve curve;
    TwoPieceCubicCurve polynomial;
};

class MinMaxCurve
{
public:
    static constexpr uint8_t kOptimizedFlag = 1;
    // The mode in the low 16 bits, the optimised flag at bit 16.
    static constexpr uint32_t kStateOptimizedBit = 1u << 16;

    explicit MinMaxCurve(MemLabelId label);
    MinMaxCurve(const MinMaxCurve& source) : MinMaxCurve(source.m_Label) { CopyConstruct(source); }
    MinMaxCurve& operator=(const MinMaxCurve& source);
    ~MinMaxCurve();

    void Reset(uint16_t mode, float value);
    MinMaxCurveBlock& EditMaxCurve();
    MinMaxCurveBlock& EditMinCurve();
    // Rebuilds the two-piece forms; every caller stores the answer with SetOptimized.
    bool BuildCurves();
    // BuildCurves into the optimised flag.
    void Rebuild() { SetOptimized(BuildCurves()); }
    void CopyConstruct(const MinMaxCurve& source);

    uint16_t GetMode() const { return minMaxState; }
    void SetMode(uint16_t mode) { minMaxState = mode; }
    bool IsOptimized() const { return (flags & kOptimizedFlag) != 0; }
    void SetOptimized(bool on) { flags = uint8_t((flags & ~kOptimizedFlag) | (on ? kOptimizedFlag : 0)); }
    uint32_t GetStateWord() const { return uint32_t(minMaxState) | (IsOptimized() ? kStateOptimizedBit : 0u); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    const MinMaxCurveBlock* GetMaxBlock() const { return m_MaxCurve; }
    const MinMaxCurveBlock* GetMinBlock() const { return m_MinCurve; }
    // The curves as the mode reads them; null for a block never made.
    const AnimationCurve* GetMaxCurve() const { return m_MaxCurve ? &m_MaxCurve->curve : nullptr; }
    const AnimationCurve* GetMinCurve() const { return m_MinCurve ? &m_MinCurve->curve : nullptr; }

    // One particle's value at input t with random factor r (the kernels' contract).
    float Evaluate(float t, float r) const;

    // Both scalars into [low, high], then the optimised form rebuilt. NaN becomes 0, which
    // lies in every range: the modules turn these values into counts.
    void ClampScalars(float low, float high);
    // The ranges the module properties keep their parameters in.
    void ClampScalarsSymmetric() { ClampScalars(-100000.0f, 100000.0f); }
    void ClampScalarsPositive() { ClampScalars(0.0f, 100000.0f); }
    void ClampScalarsAngle() { ClampScalars(-1745.3292236328125f, 1745.3292236328125f); } // 100000 degrees
    void ClampScalarsRate() { ClampScalars(0.0f, 10000000.0f); }
    void ClampScalarsUnit() { ClampScalars(0.0f, 1.0f); }
    void ClampScalarsZeroToTwo() { ClampScalars(0.0f, 2.0f); }
    void ClampScalarsBelowOne() { ClampScalars(0.0f, 0.9999f); }
    // Replaces the curve's keys by `key` alone.
    static void SetSingleKey(AnimationCurve& curve, const Keyframe& key);

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    MinMaxCurveBlock* MakeBlock(float flattenWith);

    MemLabelId m_Label;

public:
    uint16_t minMaxState;
    uint8_t flags; // bit 0 optimised; the other bits are kept by every write of it
    float minScalar;
    float scalar;

private:
    MinMaxCurveBlock* m_MinCurve;
    MinMaxCurveBlock* m_MaxCurve;
};

// Both keys of the ramp 0 -> 1 the curve modes start from.
void SetRampCurve(AnimationCurve& curve);
