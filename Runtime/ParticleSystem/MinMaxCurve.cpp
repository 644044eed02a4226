#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

// ---- two-piece form ----

bool TwoPieceCubicCurve::CanRepresent(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n > 3 || curve.HasWeightedKeys())
        return false;
    if (n < 2)
        return true;
    return std::fabs(curve.GetKey(0).time) <= 1e-4f && std::fabs(curve.GetKey(n - 1).time - 1.0f) <= 1e-4f;
}

bool TwoPieceCubicCurve::Build(const AnimationCurve& curve, float multiplier)
{
    if (!CanRepresent(curve))
        return false;
    split = 1.0f;
    for (float* segment : segments)
        std::fill(segment, segment + 4, 0.0f);
    const int n = curve.GetKeyCount();
    if (n == 1)
        segments[0][3] = segments[1][3] = curve.GetKey(0).value;
    else if (n >= 2)
    {
        for (int i = 0; i < 2; ++i)
        {
            if (i + 1 < n)
            {
                AnimationCurve::Cache cache;
                curve.FillCache(cache, i, i + 1, 0.0f);
                std::copy(cache.coeff, cache.coeff + 4, segments[i]);
            }
            else
                std::copy(segments[i - 1], segments[i - 1] + 4, segments[i]);
        }
        if (n == 3)
            split = curve.GetKey(1).time;
    }
    for (float* segment : segments)
        for (int c = 0; c < 4; ++c)
            segment[c] *= multiplier;
    return true;
}

float TwoPieceCubicCurve::Evaluate(float t) const
{
    const bool second = t > split;
    const float* c = segments[second ? 1 : 0];
    const float x = second ? t - split : t;
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

void SetRampCurve(AnimationCurve& curve)
{
    Keyframe keys[2];
    keys[0].Init(0.0f, 0.0f);
    keys[0].outSlope = 1.0f;
    keys[1].Init(1.0f, 1.0f);
    keys[1].inSlope = 1.0f;
    curve.m_Curve.assign(keys, keys + 2);
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
}

namespace
{
void Flatten(AnimationCurve& curve, float scalar)
{
    const float v = std::fabs(scalar) > 1e-6f ? 1.0f : 0.0f;
    Keyframe keys[2] = {Keyframe(0.0f, v), Keyframe(1.0f, v)};
    curve.m_Curve.assign(keys, keys + 2);
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
}

void CopyBlock(MinMaxCurveBlock& to, const MinMaxCurveBlock& from)
{
    to.curve.m_Cache = from.curve.m_Cache;
    to.curve.m_ClampCache = from.curve.m_ClampCache;
    to.curve.m_Curve.assign(from.curve.m_Curve.begin(), from.curve.m_Curve.end());
    to.curve.m_PreInfinity = from.curve.m_PreInfinity;
    to.curve.m_PostInfinity = from.curve.m_PostInfinity;
    to.curve.m_RotationOrder = from.curve.m_RotationOrder;
    to.polynomial = from.polynomial;
}

void FreeBlock(MinMaxCurveBlock*& block, MemLabelId label)
{
    if (block == nullptr)
        return;
    block->~MinMaxCurveBlock();
    VX_FREE(label, block);
    block = nullptr;
}
} // namespace

// ---- MinMaxCurve ----

MinMaxCurve::MinMaxCurve(MemLabelId label)
    : m_Label(label), minMaxState(kMinMaxCurveScalar), flags(0), minScalar(0.0f), scalar(0.0f), m_MinCurve(nullptr), m_MaxCurve(nullptr)
{
}

MinMaxCurve::~MinMaxCurve()
{
    FreeBlock(m_MinCurve, m_Label);
    FreeBlock(m_MaxCurve, m_Label);
}

MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& source)
{
    if (this != &source)
        CopyConstruct(source);
    return *this;
}

MinMaxCurveBlock* MinMaxCurve::MakeBlock(float flattenWith)
{
    void* memory = VX_MALLOC_ALIGNED(m_Label, sizeof(MinMaxCurveBlock), 16);
    MinMaxCurveBlock* block = new (memory) MinMaxCurveBlock();
    block->polynomial = TwoPieceCubicCurve{{{0, 0, 0, 0}, {0, 0, 0, 0}}, 1.0f, 0.0f};
    Flatten(block->curve, flattenWith);
    return block;
}

MinMaxCurveBlock& MinMaxCurve::EditMaxCurve()
{
    if (m_MaxCurve == nullptr)
        m_MaxCurve = MakeBlock(scalar);
    return *m_MaxCurve;
}

MinMaxCurveBlock& MinMaxCurve::EditMinCurve()
{
    if (m_MinCurve == nullptr)
        m_MinCurve = MakeBlock(minScalar);
    return *m_MinCurve;
}

void MinMaxCurve::Reset(uint16_t mode, float value)
{
    minMaxState = mode;
    SetOptimized(false);
    minScalar = scalar = value;
    if (m_MinCurve)
        Flatten(m_MinCurve->curve, minScalar);
    if (m_MaxCurve)
        Flatten(m_MaxCurve->curve, scalar);
    if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves)
    {
        SetRampCurve(EditMaxCurve().curve);
        if (mode == kMinMaxCurveTwoCurves)
            SetRampCurve(EditMinCurve().curve);
    }
    Rebuild();
}

bool MinMaxCurve::BuildCurves()
{
    if (minMaxState != kMinMaxCurveCurve && minMaxState != kMinMaxCurveTwoCurves)
        return false;
    MinMaxCurveBlock& max = EditMaxCurve();
    const bool maxBuilt = max.polynomial.Build(max.curve, scalar);
    if (minMaxState == kMinMaxCurveCurve)
        return maxBuilt;
    MinMaxCurveBlock& min = EditMinCurve();
    return maxBuilt && min.polynomial.Build(min.curve, scalar);
}

void MinMaxCurve::CopyConstruct(const MinMaxCurve& source)
{
    FreeBlock(m_MinCurve, m_Label);
    FreeBlock(m_MaxCurve, m_Label);
    m_Label = source.m_Label;
    minMaxState = source.minMaxState;
    SetOptimized(source.IsOptimized());
    minScalar = source.minScalar;
    scalar = source.scalar;
    if (source.m_MinCurve)
        CopyBlock(EditMinCurve(), *source.m_MinCurve);
    if (source.m_MaxCurve)
        CopyBlock(EditMaxCurve(), *source.m_MaxCurve);
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
        case kMinMaxCurveScalar:
            return scalar;
        case kMinMaxCurveTwoScalars:
            return minScalar + r * (scalar - minScalar);
        default:
            break;
    }
    auto curveValue = [&](MinMaxCurveBlock* block) {
        if (block == nullptr)
            return 0.0f;
        if (IsOptimized())
            return block->polynomial.Evaluate(t);
        return block->curve.Evaluate(t) * scalar;
    };
    const float hi = curveValue(m_MaxCurve);
    if (minMaxState != kMinMaxCurveTwoCurves)
        return hi;
    const float lo = curveValue(m_MinCurve);
    return lo + r * (hi - lo);
}

void MinMaxCurve::ClampScalars(float low, float high)
{
    auto into = [&](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, low, high); };
    scalar = into(scalar);
    minScalar = into(minScalar);
    Rebuild();
}

void MinMaxCurve::SetSingleKey(AnimationCurve& curve, const Keyframe& key)
{
    curve.m_Curve.assign(&key, &key + 1);
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
}

// ---- serialized form ----

namespace
{
template <class TransferFunction>
constexpr bool kIsBinaryConverting = std::is_same_v<TransferFunction, ConvertingBinaryRead>;

// A curve the mode does not use travels as a default curve and is dropped when read.
template <class TransferFunction>
void TransferCurve(TransferFunction& transfer, MinMaxCurveBlock* used, const char* name)
{
    if (used != nullptr)
    {
        transfer.Transfer(used->curve, name);
        return;
    }
    AnimationCurve unused;
    transfer.Transfer(unused, name);
}

float FirstKeyValue(const AnimationCurve& curve) { return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f; }
} // namespace

template <class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(minScalar, "minScalar");
    if constexpr (TransferFunction::IsReading())
    {
        // Modes outside the four would reach kernels whose curves were never made.
        minMaxState = std::min<uint16_t>(minMaxState, kMinMaxCurveTwoScalars);
        if constexpr (kIsBinaryConverting<TransferFunction>)
        {
            if (transfer.IsVersionSmallerOrEqual(1) && minMaxState == kMinMaxCurveTwoScalars)
            {
                AnimationCurve storedMin, storedMax;
                transfer.Transfer(storedMin, "minCurve");
                transfer.Transfer(storedMax, "maxCurve");
                const float oldScalar = scalar;
                minScalar = FirstKeyValue(storedMin) * scalar;
                scalar = FirstKeyValue(storedMax) * oldScalar;
            }
        }
    }
    const bool usesMax = minMaxState == kMinMaxCurveCurve || minMaxState == kMinMaxCurveTwoCurves;
    const bool usesMin = minMaxState == kMinMaxCurveTwoCurves;
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        TransferCurve(transfer, usesMax ? &EditMaxCurve() : nullptr, "maxCurve");
        TransferCurve(transfer, usesMin ? &EditMinCurve() : nullptr, "minCurve");
    }
    else
    {
        TransferCurve(transfer, usesMax ? m_MaxCurve : nullptr, "maxCurve");
        TransferCurve(transfer, usesMin ? m_MinCurve : nullptr, "minCurve");
    }
    if constexpr (TransferFunction::IsReading())
        Rebuild();
}
INSTANTIATE_TEMPLATE_TRANSFER(MinMaxCurve)
