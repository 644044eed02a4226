#include "Runtime/Math/CurvePreparation.h"
#include <algorithm>

void GradientStopTable::Build(const Gradient& gradient, GradientStopTable& out)
{
    // Counts above 8 would overrun the table; damaged data keeps what fits.
    const int nc = std::min(int(gradient.m_NumColorKeys), int(Gradient::kMaxNumKeys));
    const int na = std::min(int(gradient.m_NumAlphaKeys), int(Gradient::kMaxNumKeys));
    float* times = out.times;
    for (int i = 0; i < nc; ++i)
        times[i] = float(gradient.m_ColorTimes[i]) * 1.5259022e-05f;
    for (int i = 0; i < na; ++i)
        times[nc + i] = float(gradient.m_AlphaTimes[i]) / 65535.0f;
    int count = nc + na;

    for (int i = 0; i < count - 1; ++i)
        for (int j = i + 1; j < count;)
        {
            if (times[j] == times[i])
            {
                std::swap(times[j], times[count - 1]);
                --count;
            }
            else
                ++j;
        }

    if (gradient.m_Mode == kGradientModeFixed && count >= 1)
        for (int i = 0; i < count; ++i)
            times[i] -= 1.5259022e-05f;

    for (int i = 0; i < count - 1;)
    {
        if (times[i + 1] < times[i])
        {
            std::swap(times[i], times[i + 1]);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }

    if (count <= kMaxStops - 1)
        times[count++] = 1.0f;
    else
        times[kMaxStops - 1] = 1.0f;
    const int padded = (count + 3) & ~3;
    for (int i = count; i < padded; ++i)
        times[i] = 1.0f;

    for (int group = 0; group < padded; group += 4)
        gradient.EvaluateColor32x4(times + group, out.colors + group);

    out.count = count;
    out.inverseIntervals[0] = 0.0f;
    for (int i = 1; i < count; ++i)
        out.inverseIntervals[i] = 1.0f / std::max(times[i] - times[i - 1], 1e-6f);
}
