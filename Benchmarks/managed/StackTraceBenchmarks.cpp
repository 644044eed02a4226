// The log's stack text of a 20-frame managed stack (return addresses, names cached after the
// first text, formatting) against glibc's backtrace with backtrace_symbols over the same stack.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <cstdlib>
#include <string>
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/ManagedRuntime/Utf8Text.h"
#include "Managed/Engine/StackTraceUtility.h"

using namespace vexrt;

namespace stackbench
{
constexpr int32_t kDepth = 20;

#define VX_MEMBERS_Descender(F, S, M, X) \
    M("Text", &Descender::Text, MethodAttr::Public) \
    M("Symbols", &Descender::Symbols, MethodAttr::Public)
// One managed method that calls itself down to the depth, then takes the stack there.
class Descender : public vexrt::Object
{
    VX_CLASS(Descender, vexrt::Object, "Benchmarks", "Descender", "Benchmarks.dll", TypeAttr::Public)
    static inline vexrt::String* s_Last = nullptr;
    [[gnu::noinline]] static int64_t Text(int32_t depth)
    {
        int64_t length = 0;
        if (depth > 1)
            length = Text(depth - 1);
        else
        {
            s_Last = VexalEngine::StackTraceUtility::ExtractStackTrace();
            length = s_Last->Length();
        }
        asm volatile("" ::
                         : "memory"); // keeps each call a frame of its own
        return length;
    }
    [[gnu::noinline]] static int64_t Symbols(int32_t depth)
    {
        int64_t length = 0;
        if (depth > 1)
            length = Symbols(depth - 1);
        else
        {
            void* addresses[64];
            const int count = backtrace(addresses, 64);
            char** names = backtrace_symbols(addresses, count);
            length = count;
            std::free(names);
        }
        asm volatile("" ::
                         : "memory");
        return length;
    }
};

void BM_StackText_Vx(benchmark::State& state)
{
    vexrt::Initialize();
    Descender::Text(kDepth);
    const std::string text = vexrt::Utf8Text(Descender::s_Last);
    int32_t named = 0;
    for (size_t at = text.find("Benchmarks.Descender:Text"); at != std::string::npos; at = text.find("Benchmarks.Descender:Text", at + 1))
        ++named;
    if (named != kDepth)
        return state.SkipWithError("the stack text does not name every frame");
    for (auto _ : state)
        benchmark::DoNotOptimize(Descender::Text(kDepth));
}
BENCHMARK(BM_StackText_Vx);

void BM_StackText_Base(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Descender::Symbols(kDepth));
}
BENCHMARK(BM_StackText_Base);
} // namespace stackbench
