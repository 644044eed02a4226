// The FFT against a direct DFT, and a group's spectrum of a bin-centred sine, of DC and of
// silence through every window, against magnitudes worked out here from the definitions.
#include <complex>
#include "Host/Audio/Spectrum.h"
#include "Host/Audio/Tests/KitTestSupport.h"

using namespace host::audio;
using namespace host::audio::testing;

namespace
{
// The windows written out from their textbook definitions over n points, symmetric.
double Window(int type, int i, int n)
{
    const double a = 2 * M_PI * i / (n - 1);
    switch (type)
    {
        case 1: return 1.0 - std::fabs((i - (n - 1) / 2.0) / ((n - 1) / 2.0));
        case 2: return 0.54 - 0.46 * std::cos(a);
        case 3: return 0.5 * (1 - std::cos(a));
        case 4: return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a);
        case 5: return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        default: return 1.0;
    }
}

std::complex<double> DirectDft(const std::vector<double>& x, int k)
{
    std::complex<double> sum = 0;
    const int n = (int)x.size();
    for (int i = 0; i < n; ++i)
        sum += x[(size_t)i] * std::polar(1.0, -2 * M_PI * k * i / n);
    return sum;
}
} // namespace

TEST(AudioSpectrum, FftMatchesADirectDft)
{
    const int n = 256;
    std::vector<double> re(n), im(n, 0.0), signal(n);
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        signal[(size_t)i] = re[(size_t)i] = (seed >> 8) / 8388608.0 - 1.0;
    }
    Fft(re.data(), im.data(), n);
    for (int k = 0; k < n; ++k)
    {
        const std::complex<double> expected = DirectDft(signal, k);
        ASSERT_NEAR(re[(size_t)k], expected.real(), 1e-9) << k;
        ASSERT_NEAR(im[(size_t)k], expected.imag(), 1e-9) << k;
    }
}

TEST(AudioSpectrum, SineDcAndSilenceThroughEveryWindow)
{
    constexpr int kValues = 64, kPoints = 2 * kValues, kBin = 10;
    struct Signal
    {
        const char* name;
        double (*sample)(int i);
    };
    const Signal signals[] = {
        {"sine on bin 10", [](int i) { return std::sin(2 * M_PI * kBin * i / kPoints); }},
        {"dc 0.5", [](int) { return 0.5; }},
        {"silence", [](int) { return 0.0; }},
    };
    for (const Signal& signal : signals)
    {
        // A looping stereo sound of one period, identical on both sides, played flat.
        std::vector<float> frames(2 * kPoints);
        for (int i = 0; i < kPoints; ++i)
            frames[2 * (size_t)i] = frames[2 * (size_t)i + 1] = (float)signal.sample(i);
        ManualSystem kit(8, 1024);
        std::vector<float> spectrum(kValues);
        ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), kValues, 0, 0), OK); // starts capturing
        kit.Play(kit.MakeSound(frames, 2, 48000, MODE_LOOP_NORMAL));
        kit.Render(2); // 2048 frames: a whole number of periods
        for (int window = 0; window <= 5; ++window)
        {
            SCOPED_TRACE(std::string(signal.name) + ", window " + std::to_string(window));
            ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), kValues, 0, window), OK);
            std::vector<double> windowed(kPoints);
            for (int i = 0; i < kPoints; ++i)
                windowed[(size_t)i] = (float)signal.sample(i) * Window(window, i, kPoints);
            for (int k = 0; k < kValues; ++k)
            {
                const double scale = (k == 0 ? 1.0 : 2.0) / kPoints;
                ASSERT_NEAR(spectrum[(size_t)k], std::abs(DirectDft(windowed, k)) * scale, 1e-5) << "bin " << k;
            }
            if (window == 0 && std::string(signal.name) == "sine on bin 10")
            {
                EXPECT_NEAR(spectrum[kBin], 1.0, 1e-5); // a full-scale bin-centred sine reads 1
            }
            if (window == 0 && std::string(signal.name) == "dc 0.5")
            {
                EXPECT_NEAR(spectrum[0], 0.5, 1e-6); // a constant reads itself at bin 0
            }
        }
    }
}

TEST(AudioSpectrum, TheLargestSpectrumCoversTheLast16384Frames)
{
    constexpr int kPoints = 16384, kBin = 300;
    std::vector<float> frames(2 * kPoints);
    for (int i = 0; i < kPoints; ++i)
        frames[2 * (size_t)i] = frames[2 * (size_t)i + 1] = (float)std::sin(2 * M_PI * kBin * i / kPoints);
    ManualSystem kit(8, 1024);
    std::vector<float> spectrum(kPoints / 2);
    ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), kPoints / 2, 0, 0), OK);
    kit.Play(kit.MakeSound(frames, 2, 48000, MODE_LOOP_NORMAL));
    kit.Render(8); // half the capture: the older half is still silence
    ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), kPoints / 2, 0, 0), OK);
    EXPECT_NEAR(spectrum[kBin], 0.5, 1e-4);
    kit.Render(8);
    ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), kPoints / 2, 0, 0), OK);
    EXPECT_NEAR(spectrum[kBin], 1.0, 1e-4);
    EXPECT_LT(spectrum[kBin + 1], 1e-4);
}
