#pragma once
// A colour gradient over normalised time 0..1: up to 8 colour keys and 8 alpha keys, blended
// linearly or held in steps. Used by particles, line and trail renderers and scripts.
#include <cstdint>
#include "Runtime/Math/Color.h"

enum GradientMode : int32_t
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1,
};

// The scripting forms of the keys.
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};
struct GradientAlphaKey
{
    float alpha;
    float time;
};

// Four evaluated colours, channel by channel.
struct GradientColor4
{
    float r[4], g[4], b[4], a[4];
};

class Gradient
{
public:
    static constexpr int kMaxNumKeys = 8;

    Gradient();

    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void ValidateColorKeys();
    void ValidateAlphaKeys();
    void SwapColorKeys(int i, int j);
    void SwapAlphaKeys(int i, int j);

    ColorRGBAf Evaluate(float time) const;
    GradientColor4 EvaluateBlend4(const float times[4]) const;
    GradientColor4 EvaluateFixed4(const float times[4]) const;
    void EvaluateColor32x4(const float times[4], ColorRGBA32 out[4]) const;

    // A time in 0..1 as stored, and back.
    static uint16_t TimeToStored(float t);
    static float StoredToTime(uint16_t stored) { return stored / 65535.0f; }

    ColorRGBAf m_Keys[kMaxNumKeys];
    uint16_t m_ColorTimes[kMaxNumKeys];
    uint16_t m_AlphaTimes[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

bool operator==(const Gradient& a, const Gradient& b);
inline bool operator!=(const Gradient& a, const Gradient& b) { return !(a == b); }
