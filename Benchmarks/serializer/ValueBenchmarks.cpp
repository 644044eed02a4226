// Lists of 10,000 vectors, colours and curve keys saved through the typed entry point and loaded
// back, against hand-written code laying and parsing the same bytes (checked equal before timing).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "Benchmarks/serializer/HandWrittenSaves.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Values/ValueFormatters.h"

using namespace vexrt;
using namespace Parvex::Serialization;
using namespace savebench;
using VexalEngine::Color;
using Key = VexalEngine::Keyframe;
using VexalEngine::Vector3;

namespace
{
constexpr int32_t kCount = 10000;

// Each element: a struct node recording its type (in full the first time, by id after), its
// unnamed entries, the node's end.
template <class T>
struct ValueLayout;
template <>
struct ValueLayout<Vector3>
{
    static constexpr char16_t kList[] = u"System.Collections.Generic.List`1[[VexalEngine.Vector3, VexalEngine.CoreModule]], mscorlib";
    static constexpr char16_t kType[] = u"VexalEngine.Vector3, VexalEngine.CoreModule";
    static Vector3 Make(int32_t i) { return Vector3{float(i), float(i) * 0.5f, -float(i)}; }
    template <class Put>
    static void Fields(const Vector3& v, Put put)
    {
        put(v.x), put(v.y), put(v.z);
    }
    template <class Take>
    static Vector3 Parse(Take take)
    {
        Vector3 v{};
        v.x = take(), v.y = take(), v.z = take();
        return v;
    }
    static bool Equal(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};
template <>
struct ValueLayout<Color>
{
    static constexpr char16_t kList[] = u"System.Collections.Generic.List`1[[VexalEngine.Color, VexalEngine.CoreModule]], mscorlib";
    static constexpr char16_t kType[] = u"VexalEngine.Color, VexalEngine.CoreModule";
    static Color Make(int32_t i) { return Color{float(i % 255) / 255.0f, 0.25f, 0.5f, 1.0f}; }
    template <class Put>
    static void Fields(const Color& c, Put put)
    {
        put(c.r), put(c.g), put(c.b), put(c.a);
    }
    template <class Take>
    static Color Parse(Take take)
    {
        Color c{};
        c.r = take(), c.g = take(), c.b = take(), c.a = take();
        return c;
    }
    static bool Equal(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
};
// The key's layout of this engine: in slope, out slope, time, value, then the tangent mode 0.
template <>
struct ValueLayout<Key>
{
    static constexpr char16_t kList[] = u"System.Collections.Generic.List`1[[VexalEngine.Keyframe, VexalEngine.CoreModule]], mscorlib";
    static constexpr char16_t kType[] = u"VexalEngine.Keyframe, VexalEngine.CoreModule";
    static Key Make(int32_t i) { return Key::Make(float(i) * 0.1f, float(i % 7), 1.0f, -1.0f); }
    template <class Put>
    static void Fields(const Key& k, Put put)
    {
        put(k.m_InTangent), put(k.m_OutTangent), put(k.m_Time), put(k.m_Value);
    }
    template <class Take>
    static Key Parse(Take take)
    {
        Key k{};
        k.m_InTangent = take(), k.m_OutTangent = take(), k.m_Time = take(), k.m_Value = take();
        return k;
    }
    static constexpr bool kTangentMode = true;
    static bool Equal(const Key& a, const Key& b) { return a.m_Time == b.m_Time && a.m_Value == b.m_Value && a.m_InTangent == b.m_InTangent; }
};

template <class T>
constexpr bool HasTangentMode()
{
    if constexpr (requires { ValueLayout<T>::kTangentMode; })
        return true;
    else
        return false;
}

template <class T>
List<T>* MakeList()
{
    vexrt::Initialize();
    CompileSerializer<List<T>*>();
    auto* list = List<T>::Create(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        list->Add(ValueLayout<T>::Make(i));
    return list;
}

template <class T>
ArrayOf<uint8_t>* HandSave(HandWriter& w, List<T>* list)
{
    using L = ValueLayout<T>;
    w.Begin(L::kList);
    w.bytes.push_back(0x06);
    int64_t n = list->get_Count();
    w.Raw(&n, 8);
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        w.bytes.push_back(0x04);
        if (i == 0)
        {
            w.bytes.push_back(0x2F);
            w.Int(1);
            w.Name(L::kType);
        }
        else
        {
            w.bytes.push_back(0x30);
            w.Int(1);
        }
        L::Fields(list->get_Item(i), [&](float f) {
            w.bytes.push_back(0x20);
            w.Raw(&f, 4);
        });
        if constexpr (HasTangentMode<T>())
        {
            w.bytes.push_back(0x18);
            w.Int(0);
        }
        w.bytes.push_back(0x05);
    }
    w.bytes.push_back(0x07);
    return w.Finish();
}

template <class T>
List<T>* HandLoad(ArrayOf<uint8_t>* bytes)
{
    using L = ValueLayout<T>;
    HandReader r{bytes->Elements(), bytes->Elements() + bytes->Length()};
    r.Begin(L::kList);
    int64_t n = 0;
    if (r.Byte() != 0x06 || !r.Need(8))
        return nullptr;
    std::memcpy(&n, r.p, 8);
    r.p += 8;
    if (n < 0 || n > int64_t(bytes->Length()))
        return nullptr;
    auto* list = List<T>::Create(int32_t(n));
    for (int64_t i = 0; i < n && r.ok; ++i)
    {
        if (r.Byte() != 0x04)
            return nullptr;
        if (i == 0)
        {
            if (r.Byte() != 0x2F || r.Int() != 1)
                return nullptr;
            r.Expect(L::kType);
        }
        else if (r.Byte() != 0x30 || r.Int() != 1)
            return nullptr;
        T value = L::Parse([&] {
            float f = 0;
            if (r.Byte() != 0x20 || !r.Need(4))
                r.ok = false;
            else
                std::memcpy(&f, r.p, 4), r.p += 4;
            return f;
        });
        if constexpr (HasTangentMode<T>())
            if (r.Byte() != 0x18 || r.Int() != 0)
                return nullptr;
        if (r.Byte() != 0x05)
            return nullptr;
        list->Add(value);
    }
    return r.Byte() == 0x07 && r.End() ? list : nullptr;
}

// Both sides must lay and read the same bytes, or the comparison means nothing.
template <class T>
ArrayOf<uint8_t>* CheckedBytes(List<T>* list)
{
    HandWriter w;
    ArrayOf<uint8_t>* ours = OurSave(list);
    List<T>* back = OurLoad<List<T>>(ours);
    List<T>* hand = HandLoad<T>(ours);
    if (!Same(ours, HandSave(w, list)) || !back || !hand || back->get_Count() != kCount || hand->get_Count() != kCount)
        std::abort();
    for (int32_t i = 0; i < kCount; ++i)
        if (!ValueLayout<T>::Equal(back->get_Item(i), list->get_Item(i)) || !ValueLayout<T>::Equal(hand->get_Item(i), list->get_Item(i)))
            std::abort();
    return ours;
}

template <class T>
void BM_ValueListWrite_Vx(benchmark::State& state)
{
    List<T>* list = MakeList<T>();
    CheckedBytes(list);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurSave(list));
}
template <class T>
void BM_ValueListWrite_Base(benchmark::State& state)
{
    List<T>* list = MakeList<T>();
    CheckedBytes(list);
    HandWriter w;
    for (auto _ : state)
        benchmark::DoNotOptimize(HandSave(w, list));
}
template <class T>
void BM_ValueListRead_Vx(benchmark::State& state)
{
    ArrayOf<uint8_t>* bytes = CheckedBytes(MakeList<T>());
    for (auto _ : state)
        benchmark::DoNotOptimize(OurLoad<List<T>>(bytes));
}
template <class T>
void BM_ValueListRead_Base(benchmark::State& state)
{
    ArrayOf<uint8_t>* bytes = CheckedBytes(MakeList<T>());
    for (auto _ : state)
        benchmark::DoNotOptimize(HandLoad<T>(bytes));
}

#define VX_VALUE_LIST_BENCHMARKS(T) \
    BENCHMARK_TEMPLATE(BM_ValueListWrite_Vx, T)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_TEMPLATE(BM_ValueListWrite_Base, T)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_TEMPLATE(BM_ValueListRead_Vx, T)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_TEMPLATE(BM_ValueListRead_Base, T)->Unit(benchmark::kMicrosecond);
VX_VALUE_LIST_BENCHMARKS(Vector3)
VX_VALUE_LIST_BENCHMARKS(Color)
VX_VALUE_LIST_BENCHMARKS(Key)
} // namespace
