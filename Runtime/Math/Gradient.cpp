#include "Runtime/Math/Gradient.h"
#include <algorithm>

Gradient::Gradient()
{
    for (int i = 0; i < kMaxNumKeys; ++i)
    {
        m_Keys[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = m_AlphaTimes[1] = 65535;
    m_NumColorKeys = m_NumAlphaKeys = 2;
    m_Mode = kGradientModeBlend;
}

uint16_t Gradient::TimeToStored(float t)
{
    t = std::min(std::max(t, 0.0f), 1.0f);
    return uint16_t(t * 65535.0f + 0.5f);
}

void Gradient::SwapColorKeys(int i, int j)
{
    std::swap(m_Keys[i].r, m_Keys[j].r);
    std::swap(m_Keys[i].g, m_Keys[j].g);
    std::swap(m_Keys[i].b, m_Keys[j].b);
    std::swap(m_ColorTimes[i], m_ColorTimes[j]);
}

void Gradient::SwapAlphaKeys(int i, int j)
{
    std::swap(m_Keys[i].a, m_Keys[j].a);
    std::swap(m_AlphaTimes[i], m_AlphaTimes[j]);
}

// Stable exchange sort: equal times keep their order.
template <class Swap>
static void ExchangeSort(uint16_t* times, int n, Swap swap)
{
    int i = 0;
    while (i < n - 1)
    {
        if (times[i + 1] < times[i])
        {
            swap(i, i + 1);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    const int n = std::max(0, std::min(count, int(kMaxNumKeys)));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = TimeToStored(keys[i].time);
    }
    m_NumColorKeys = uint8_t(n);
    if (n >= 2)
        ExchangeSort(m_ColorTimes, n, [this](int i, int j) { SwapColorKeys(i, j); });
    else
        ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = std::max(0, std::min(count, int(kMaxNumKeys)));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = TimeToStored(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    if (n >= 2)
        ExchangeSort(m_AlphaTimes, n, [this](int i, int j) { SwapAlphaKeys(i, j); });
    else
        ValidateAlphaKeys();
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

namespace
{
// Index of the key whose value a time takes, and the blend fraction towards it.
struct Segment
{
    int j;
    float f;
};

// Counts above 8 are clamped so damaged data never reads past the key arrays.
int UsedCount(uint8_t n) { return std::min(int(n), int(Gradient::kMaxNumKeys)); }

Segment FindSegment(const uint16_t* times, int n, float T, bool fixed)
{
    T = std::min(std::max(T, float(times[0])), float(times[n - 1]));
    if (fixed && T <= float(times[0]))
        return {0, 1.0f};
    int j = 1;
    while (j < n - 1 && float(times[j]) < T)
        ++j;
    const float f = std::min((T - float(times[j - 1])) / std::max(float(times[j]) - float(times[j - 1]), 1e-6f), 1.0f);
    return {j, f};
}

GradientColor4 Evaluate4(const Gradient& gradient, const float times[4], bool fixed)
{
    GradientColor4 out;
    const int nc = UsedCount(gradient.m_NumColorKeys);
    const int na = UsedCount(gradient.m_NumAlphaKeys);
    for (int i = 0; i < 4; ++i)
    {
        const float T = times[i] * 65535.0f;
        out.r[i] = out.g[i] = out.b[i] = out.a[i] = 1.0f;
        if (nc >= 2)
        {
            const Segment s = FindSegment(gradient.m_ColorTimes, nc, T, fixed);
            const ColorRGBAf& k1 = gradient.m_Keys[s.j];
            if (fixed)
            {
                out.r[i] = k1.r;
                out.g[i] = k1.g;
                out.b[i] = k1.b;
            }
            else
            {
                const ColorRGBAf& k0 = gradient.m_Keys[s.j - 1];
                out.r[i] = k0.r + s.f * (k1.r - k0.r);
                out.g[i] = k0.g + s.f * (k1.g - k0.g);
                out.b[i] = k0.b + s.f * (k1.b - k0.b);
            }
        }
        if (na >= 2)
        {
            const Segment s = FindSegment(gradient.m_AlphaTimes, na, T, fixed);
            const float a1 = gradient.m_Keys[s.j].a;
            out.a[i] = fixed ? a1 : gradient.m_Keys[s.j - 1].a + s.f * (a1 - gradient.m_Keys[s.j - 1].a);
        }
    }
    return out;
}

uint8_t PackChannel(float x) { return uint8_t(std::min(std::max(x, 0.0f), 1.0f) * 255.0f + 0.5f); }
} // namespace

GradientColor4 Gradient::EvaluateBlend4(const float times[4]) const { return Evaluate4(*this, times, false); }
GradientColor4 Gradient::EvaluateFixed4(const float times[4]) const { return Evaluate4(*this, times, true); }

ColorRGBAf Gradient::Evaluate(float time) const
{
    const float times[4] = {time, time, time, time};
    const GradientColor4 c = m_Mode == kGradientModeFixed ? EvaluateFixed4(times) : EvaluateBlend4(times);
    return ColorRGBAf(c.r[0], c.g[0], c.b[0], c.a[0]);
}

void Gradient::EvaluateColor32x4(const float times[4], ColorRGBA32 out[4]) const
{
    const GradientColor4 c = m_Mode == kGradientModeFixed ? EvaluateFixed4(times) : EvaluateBlend4(times);
    for (int i = 0; i < 4; ++i)
        out[i] = ColorRGBA32(PackChannel(c.r[i]), PackChannel(c.g[i]), PackChannel(c.b[i]), PackChannel(c.a[i]));
}

bool operator==(const Gradient& x, const Gradient& y)
{
    if (x.m_Mode != y.m_Mode || x.m_NumColorKeys != y.m_NumColorKeys || x.m_NumAlphaKeys != y.m_NumAlphaKeys)
        return false;
    for (int i = 0; i < UsedCount(x.m_NumColorKeys); ++i)
        if (x.m_ColorTimes[i] != y.m_ColorTimes[i] || x.m_Keys[i].r != y.m_Keys[i].r || x.m_Keys[i].g != y.m_Keys[i].g || x.m_Keys[i].b != y.m_Keys[i].b)
            return false;
    for (int i = 0; i < UsedCount(x.m_NumAlphaKeys); ++i)
        if (x.m_AlphaTimes[i] != y.m_AlphaTimes[i] || x.m_Keys[i].a != y.m_Keys[i].a)
            return false;
    return true;
}
