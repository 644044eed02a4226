#pragma once
// The spectrum a channel group reports: a window over the latest samples, a radix-2 FFT, and
// magnitudes scaled so a full-scale sine centred on bin k reads 1 at k through the rectangular
// window: bin k > 0 reads 2|X[k]|/N, bin 0 reads |X[0]|/N (a constant a reads a). The window is
// not normalised: through Hann the same sine reads 0.5, through Blackman 0.42.
namespace host::audio
{
// Windows 0 rectangle, 1 triangle, 2 Hamming, 3 Hann, 4 Blackman, 5 Blackman-Harris; symmetric
// over n points.
double WindowWeight(int window, int i, int n);
// In place; n a power of two.
void Fft(double* re, double* im, int n);
// out gets the first n/2 magnitudes of the n windowed samples; work holds 2n doubles.
void Spectrum(const float* samples, int n, int window, double* work, float* out);
} // namespace host::audio
