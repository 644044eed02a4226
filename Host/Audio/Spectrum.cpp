#include "Host/Audio/Spectrum.h"
#include <cmath>
#include <utility>

namespace host::audio
{
double WindowWeight(int window, int i, int n)
{
    const double x = n > 1 ? (double)i / (n - 1) : 0.0;
    switch (window)
    {
        case 1: return 1.0 - std::fabs(2.0 * x - 1.0);
        case 2: return 0.54 - 0.46 * std::cos(2 * M_PI * x);
        case 3: return 0.5 - 0.5 * std::cos(2 * M_PI * x);
        case 4: return 0.42 - 0.5 * std::cos(2 * M_PI * x) + 0.08 * std::cos(4 * M_PI * x);
        case 5: return 0.35875 - 0.48829 * std::cos(2 * M_PI * x) + 0.14128 * std::cos(4 * M_PI * x) - 0.01168 * std::cos(6 * M_PI * x);
        default: return 1.0;
    }
}

void Fft(double* re, double* im, int n)
{
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int len = 2; len <= n; len <<= 1)
    {
        const double angle = -2 * M_PI / len;
        const int half = len / 2;
        for (int k = 0; k < half; ++k)
        {
            const double wr = std::cos(angle * k), wi = std::sin(angle * k);
            for (int i = 0; i < n; i += len)
            {
                double* ar = re + i + k;
                double* ai = im + i + k;
                const double vr = ar[half] * wr - ai[half] * wi;
                const double vi = ar[half] * wi + ai[half] * wr;
                ar[half] = *ar - vr;
                ai[half] = *ai - vi;
                *ar += vr;
                *ai += vi;
            }
        }
    }
}

void Spectrum(const float* samples, int n, int window, double* work, float* out)
{
    double* re = work;
    double* im = work + n;
    for (int i = 0; i < n; ++i)
    {
        re[i] = samples[i] * WindowWeight(window, i, n);
        im[i] = 0.0;
    }
    Fft(re, im, n);
    for (int k = 0; k < n / 2; ++k)
        out[k] = (float)((k == 0 ? 1.0 : 2.0) * std::hypot(re[k], im[k]) / n);
}
} // namespace host::audio
