#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

uint8_t PackColorChannel(float value) { return uint8_t(std::min(std::max(value, 0.0f), 1.0f) * 255.0f + 0.5f); }

uint32_t PackColor(const ColorRGBAf& c)
{
    return uint32_t(PackColorChannel(c.r)) | uint32_t(PackColorChannel(c.g)) << 8 | uint32_t(PackColorChannel(c.b)) << 16 |
           uint32_t(PackColorChannel(c.a)) << 24;
}

namespace
{
void PackColors4(const GradientColor4& c, uint32_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = PackColor(ColorRGBAf(c.r[i], c.g[i], c.b[i], c.a[i]));
}

void EvaluateGradient4(const Gradient& gradient, bool fixed, const float times[4], uint32_t out[4])
{
    PackColors4(fixed ? gradient.EvaluateFixed4(times) : gradient.EvaluateBlend4(times), out);
}
} // namespace

void EvaluatePacked4(const Gradient& gradient, const float times[4], uint32_t out[4])
{
    EvaluateGradient4(gradient, gradient.m_Mode != kGradientModeBlend, times, out);
}

MinMaxGradient::MinMaxGradient(MemLabelId label)
    : m_Label(label), m_MinGradient(nullptr), m_MaxGradient(nullptr), minColor(1, 1, 1, 1), maxColor(1, 1, 1, 1), minMaxState(kMinMaxGradientColor)
{
}

MinMaxGradient::MinMaxGradient(const MinMaxGradient& source) : MinMaxGradient(source.m_Label) { *this = source; }

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& source)
{
    if (this == &source)
        return *this;
    minColor = source.minColor;
    maxColor = source.maxColor;
    minMaxState = source.minMaxState;
    if (source.m_MinGradient)
        EditMinGradient() = *source.m_MinGradient;
    if (source.m_MaxGradient)
        EditMaxGradient() = *source.m_MaxGradient;
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    if (m_MinGradient)
        VX_DELETE(m_MinGradient, m_Label);
    if (m_MaxGradient)
        VX_DELETE(m_MaxGradient, m_Label);
    m_MinGradient = m_MaxGradient = nullptr;
}

Gradient* MinMaxGradient::MakeGradient() { return VX_NEW(Gradient, m_Label); }

Gradient& MinMaxGradient::EditMaxGradient()
{
    if (m_MaxGradient == nullptr)
        m_MaxGradient = MakeGradient();
    return *m_MaxGradient;
}

Gradient& MinMaxGradient::EditMinGradient()
{
    if (m_MinGradient == nullptr)
        m_MinGradient = MakeGradient();
    return *m_MinGradient;
}

void MinMaxGradient::Reset(uint16_t mode)
{
    minColor = maxColor = ColorRGBAf(1, 1, 1, 1);
    if (m_MinGradient)
        *m_MinGradient = Gradient();
    if (m_MaxGradient)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

void MinMaxGradient::SetMode(uint16_t mode)
{
    minMaxState = mode;
    if (mode == kMinMaxGradientGradient || mode == kMinMaxGradientTwoGradients || mode == kMinMaxGradientRandomColor)
        EditMaxGradient();
    if (mode == kMinMaxGradientTwoGradients)
        EditMinGradient();
}

void MinMaxGradient::BuildSampleTables(GradientStopTable& first, GradientStopTable& second) const
{
    switch (minMaxState)
    {
        case kMinMaxGradientGradient:
        case kMinMaxGradientRandomColor:
            GradientStopTable::Build(*m_MaxGradient, first);
            break;
        case kMinMaxGradientTwoGradients:
            GradientStopTable::Build(*m_MaxGradient, first);
            GradientStopTable::Build(*m_MinGradient, second);
            break;
        default:
            break;
    }
}

bool MinMaxGradient::MinIsFixed() const
{
    return minMaxState == kMinMaxGradientTwoGradients && m_MinGradient != nullptr && m_MinGradient->m_Mode != kGradientModeBlend;
}

bool MinMaxGradient::MaxIsBlended() const
{
    const bool usesMax = minMaxState == kMinMaxGradientGradient || minMaxState == kMinMaxGradientTwoGradients || minMaxState == kMinMaxGradientRandomColor;
    return !usesMax || m_MaxGradient == nullptr || m_MaxGradient->m_Mode == kGradientModeBlend;
}

void MinMaxGradient::Evaluate4(bool minFixed, bool maxFixed, const float times[4], const float random[4], uint32_t out[4]) const
{
    switch (minMaxState)
    {
        case kMinMaxGradientColor:
            std::fill(out, out + 4, PackColor(maxColor));
            return;
        case kMinMaxGradientGradient:
            EvaluateGradient4(*m_MaxGradient, maxFixed, times, out);
            return;
        case kMinMaxGradientTwoColors:
            for (int i = 0; i < 4; ++i)
            {
                const float r = random[i];
                out[i] = PackColor(ColorRGBAf(minColor.r + r * (maxColor.r - minColor.r), minColor.g + r * (maxColor.g - minColor.g),
                                              minColor.b + r * (maxColor.b - minColor.b), minColor.a + r * (maxColor.a - minColor.a)));
            }
            return;
        case kMinMaxGradientTwoGradients:
        {
            uint32_t low[4], high[4];
            EvaluateGradient4(*m_MinGradient, minFixed, times, low);
            EvaluateGradient4(*m_MaxGradient, maxFixed, times, high);
            for (int i = 0; i < 4; ++i)
            {
                const int32_t w = int32_t(random[i] * 255.0f);
                uint32_t word = 0;
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const int32_t a = int32_t((low[i] >> shift) & 0xFF), b = int32_t((high[i] >> shift) & 0xFF);
                    // Floor division: the difference may be negative.
                    const int32_t step = ((b - a) * w + 128) >> 8;
                    word |= uint32_t(a + step) << shift;
                }
                out[i] = word;
            }
            return;
        }
        default: // random colour: the random factors stand for the times
            EvaluatePacked4(*m_MaxGradient, random, out);
            return;
    }
}

void MinMaxGradient::EvaluateBlendBlend4(const float t[4], const float r[4], uint32_t out[4]) const { Evaluate4(false, false, t, r, out); }
void MinMaxGradient::EvaluateBlendFixed4(const float t[4], const float r[4], uint32_t out[4]) const { Evaluate4(false, true, t, r, out); }
void MinMaxGradient::EvaluateFixedBlend4(const float t[4], const float r[4], uint32_t out[4]) const { Evaluate4(true, false, t, r, out); }
void MinMaxGradient::EvaluateFixedFixed4(const float t[4], const float r[4], uint32_t out[4]) const { Evaluate4(true, true, t, r, out); }

void MinMaxGradient::Evaluate4(const float times[4], const float random[4], uint32_t out[4]) const
{
    Evaluate4(MinIsFixed(), !MaxIsBlended(), times, random, out);
}

namespace
{
template <class TransferFunction>
void TransferGradient(TransferFunction& transfer, Gradient* used, const char* name)
{
    if (used != nullptr)
    {
        transfer.Transfer(*used, name);
        return;
    }
    Gradient unused;
    transfer.Transfer(unused, name);
}

// Version 1 kept the colours as packed words; an absent word is opaque white.
void TransferPackedColor(ConvertingBinaryRead& transfer, ColorRGBAf& color, const char* name)
{
    ColorRGBA32 packed(255, 255, 255, 255);
    transfer.Transfer(packed, name);
    color = ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
}
} // namespace

template <class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    bool colorsRead = false;
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            TransferPackedColor(transfer, minColor, "minColor");
            TransferPackedColor(transfer, maxColor, "maxColor");
            colorsRead = true;
        }
    }
    if (!colorsRead)
    {
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }
    if constexpr (TransferFunction::IsReading())
    {
        // Modes outside the five would reach kernels whose gradients were never made.
        minMaxState = std::min<uint16_t>(minMaxState, kMinMaxGradientRandomColor);
    }
    const bool usesMax = minMaxState == kMinMaxGradientGradient || minMaxState == kMinMaxGradientTwoGradients || minMaxState == kMinMaxGradientRandomColor;
    const bool usesMin = minMaxState == kMinMaxGradientTwoGradients;
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        TransferGradient(transfer, usesMax ? &EditMaxGradient() : nullptr, "maxGradient");
        TransferGradient(transfer, usesMin ? &EditMinGradient() : nullptr, "minGradient");
    }
    else
    {
        TransferGradient(transfer, usesMax ? m_MaxGradient : nullptr, "maxGradient");
        TransferGradient(transfer, usesMin ? m_MinGradient : nullptr, "minGradient");
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(MinMaxGradient)
