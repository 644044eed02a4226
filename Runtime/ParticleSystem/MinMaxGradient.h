#pragma once
// The colour parameter of particle modules: a colour, a gradient, a random pick between two
// colours or two gradients, or a random sample of one gradient; evaluated four particles at a
// time into packed 8-bit colours.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/CurvePreparation.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"

enum MinMaxGradientState : uint16_t
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientTwoColors = 2,
    kMinMaxGradientTwoGradients = 3,
    kMinMaxGradientRandomColor = 4,
};

class MinMaxGradient
{
public:
    explicit MinMaxGradient(MemLabelId label);
    MinMaxGradient(const MinMaxGradient& source);
    MinMaxGradient& operator=(const MinMaxGradient& source);
    ~MinMaxGradient();

    void Reset(uint16_t mode);
    void SetMode(uint16_t mode);
    uint16_t GetMode() const { return minMaxState; }
    Gradient& EditMaxGradient();
    Gradient& EditMinGradient();
    const Gradient* GetMaxGradient() const { return m_MaxGradient; }
    const Gradient* GetMinGradient() const { return m_MinGradient; }
    void BuildSampleTables(GradientStopTable& first, GradientStopTable& second) const;

    // Four packed colours (red in the low byte) for four input times and random factors; the
    // variant says which gradient is read stepped. The caller picks it once per loop.
    void EvaluateBlendBlend4(const float times[4], const float random[4], uint32_t out[4]) const;
    void EvaluateBlendFixed4(const float times[4], const float random[4], uint32_t out[4]) const;
    void EvaluateFixedBlend4(const float times[4], const float random[4], uint32_t out[4]) const;
    void EvaluateFixedFixed4(const float times[4], const float random[4], uint32_t out[4]) const;
    // The variant the modes and gradients ask for.
    void Evaluate4(const float times[4], const float random[4], uint32_t out[4]) const;
    bool MinIsFixed() const;
    bool MaxIsBlended() const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void Evaluate4(bool minFixed, bool maxFixed, const float times[4], const float random[4], uint32_t out[4]) const;
    Gradient* MakeGradient();

    MemLabelId m_Label;
    Gradient* m_MinGradient;
    Gradient* m_MaxGradient;

public:
    ColorRGBAf minColor;
    ColorRGBAf maxColor;
    uint16_t minMaxState;
};

// One channel in 0..1 to a byte: clamped, times 255, plus a half, truncated.
uint8_t PackColorChannel(float value);
uint32_t PackColor(const ColorRGBAf& color);
// The gradient at four times in its own mode (stepped when non-zero), packed.
void EvaluatePacked4(const Gradient& gradient, const float times[4], uint32_t out[4]);
