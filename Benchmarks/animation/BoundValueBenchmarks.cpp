// Writing 10,000 animated values through their bound curves (native floats, bools and ints,
// script floats and a custom binding's property) against storing the same values straight
// through pointers to the same fields.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/BaseClasses/MessageHandler.h"

namespace
{
constexpr int kValues = 10000;

struct Target
{
    float speed = 0;
    uint8_t on = 0;
    int32_t count = 0;
    float scriptField = 0;
    float custom = 0;
};

float GetCustom(Object& o) { return reinterpret_cast<Target&>(o).custom; }
void SetCustom(Object& o, float v) { reinterpret_cast<Target&>(o).custom = v; }

// Five kinds in turn: float, bool, int, a script float and a custom property.
struct Bound
{
    std::vector<Target> targets = std::vector<Target>(kValues / 5);
    std::vector<BoundCurve> curves;
    GenericPropertyBindingT<16> custom;

    Bound()
    {
        custom.Register("custom", &GetCustom, &SetCustom, &MessageParameterTypes::Float, false);
        for (Target& t : targets)
        {
            curves.push_back(BoundCurve{&t.speed, kBindFloat, nullptr, nullptr});
            curves.push_back(BoundCurve{&t.on, kBindBool, nullptr, nullptr});
            curves.push_back(BoundCurve{&t.count, kBindInt, nullptr, nullptr});
            curves.push_back(BoundCurve{&t.scriptField, kBindFloat, nullptr, nullptr});
            BoundCurve c{nullptr, 30, &custom, reinterpret_cast<Object*>(&t)};
            SetBoundWord(c, 0);
            curves.push_back(c);
        }
    }
};

float ValueAt(int i, int frame) { return float((i * 7 + frame) % 13) * 0.37f - 2.0f; }

void BM_SetBoundValues_Vx(benchmark::State& state)
{
    Bound b;
    int frame = 0;
    for (auto _ : state)
    {
        bool changed = false;
        // Held in a register as the pointer list is on the other side: through the vector, the
        // custom setter's call would make every value reload it.
        const BoundCurve* curves = b.curves.data();
        for (int i = 0; i < kValues; ++i)
            changed |= SetBoundCurveFloatValue(curves[i], ValueAt(i, frame));
        benchmark::DoNotOptimize(changed);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_SetBoundValues_Base(benchmark::State& state)
{
    Bound b;
    std::vector<void*> pointers;
    for (Target& t : b.targets)
        for (void* p : {static_cast<void*>(&t.speed), static_cast<void*>(&t.on), static_cast<void*>(&t.count), static_cast<void*>(&t.scriptField),
                        static_cast<void*>(&t.custom)})
            pointers.push_back(p);
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; i += 5)
        {
            void* const* p = &pointers[size_t(i)];
            *static_cast<float*>(p[0]) = ValueAt(i, frame);
            const float on = ValueAt(i + 1, frame);
            *static_cast<uint8_t*>(p[1]) = on > 0.001f || on < -0.001f;
            *static_cast<int32_t*>(p[2]) = int32_t(std::floor(ValueAt(i + 2, frame) + 0.5f));
            *static_cast<float*>(p[3]) = ValueAt(i + 3, frame);
            *static_cast<float*>(p[4]) = ValueAt(i + 4, frame);
        }
        benchmark::DoNotOptimize(b.targets.data());
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
} // namespace

BENCHMARK(BM_SetBoundValues_Vx);
BENCHMARK(BM_SetBoundValues_Base);
