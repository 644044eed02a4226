// UTF-8 to UTF-16 of 1 MB of mixed text (mostly ASCII with accented, CJK and symbol runs)
// against glibc's iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
const std::string& MixedText()
{
    static const std::string text = [] {
        const char* pieces[] = {"The quick brown fox jumps over the lazy dog. ", "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 ",
                                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0 ", "Score: 12,345 \xE2\x82\xAC \xE2\x86\x92 level 7\n"};
        std::string s;
        for (size_t i = 0; s.size() < (1u << 20); ++i)
            s += pieces[(i * 7 + i / 3) % 4];
        return s;
    }();
    return text;
}

void BM_UTF8ToUTF16_Vx(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<uint16_t> out(text.size());
    for (auto _ : state)
    {
        int n = 0;
        benchmark::DoNotOptimize(ConvertUTF8ToUTF16(text.data(), text.size(), out.data(), &n));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_UTF8ToUTF16_Base(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<uint16_t> out(text.size());
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state)
    {
        char* in = const_cast<char*>(text.data());
        char* o = reinterpret_cast<char*>(out.data());
        size_t inLeft = text.size(), outLeft = out.size() * 2;
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_UTF8ToUTF16_Vx);
BENCHMARK(BM_UTF8ToUTF16_Base);
} // namespace
