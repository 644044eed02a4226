// Animator.StringToHash over 1M state names (managed call, bound internal call, UTF-8
// conversion and the CRC) against zlib's crc32 over the same UTF-8 bytes; both must agree.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Engine/Animation/Animation.h"
#include "Tests/Fixtures/InternalCallsByPrefix.h"

namespace
{
constexpr int32_t kNames = 1000000;

struct Names
{
    std::vector<std::string> utf8;
    vexrt::Handle<vexrt::ArrayOf<vexrt::String*>> managed;
    Names()
    {
        vexrt::Initialize();
        RegisterInternalCallsStartingWith({"VexalEngine.Animator::StringToHash"});
        utf8.reserve(kNames);
        managed = vexrt::Handle<vexrt::ArrayOf<vexrt::String*>>(vexrt::ArrayOf<vexrt::String*>::New(kNames));
        for (int32_t i = 0; i < kNames; ++i)
        {
            utf8.push_back("Base Layer.State \xC3\xA9" + std::to_string(i));
            (*managed.Get())[i] = vexrt::NewStringUTF8(utf8.back().c_str());
        }
    }
};

Names& Shared()
{
    static Names names;
    return names;
}

int32_t Crc(const std::string& s) { return int32_t(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size()))); }

void BM_StringToHash_Vx(benchmark::State& state)
{
    Names& names = Shared();
    vexrt::ArrayOf<vexrt::String*>* managed = names.managed.Get();
    for (int32_t i = 0; i < kNames; ++i)
        if (VexalEngine::Animator::StringToHash((*managed)[i]) != Crc(names.utf8[i]))
            return state.SkipWithError("a hash differs from crc32");
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t i = 0; i < kNames; ++i)
            sum += VexalEngine::Animator::StringToHash((*managed)[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_StringToHash_Vx)->Unit(benchmark::kMillisecond);

void BM_StringToHash_Base(benchmark::State& state)
{
    Names& names = Shared();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (const std::string& name : names.utf8)
            sum += Crc(name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_StringToHash_Base)->Unit(benchmark::kMillisecond);
} // namespace
