// The engine's containers side by side with the standard and dense hash containers.
#include <benchmark/benchmark.h>
#include <absl/container/flat_hash_map.h>
#include <sparsehash/dense_hash_map>
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
constexpr int kHashKeys = 1000000;

template <typename Array>
void PushBack(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
    {
        Array a;
        for (int i = 0; i < n; ++i)
            a.push_back(i);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_DynamicArrayPushBack_Vx(benchmark::State& state) { PushBack<dynamic_array<int>>(state); }
void BM_DynamicArrayPushBack_Base(benchmark::State& state) { PushBack<std::vector<int>>(state); }
BENCHMARK(BM_DynamicArrayPushBack_Vx)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_DynamicArrayPushBack_Base)->Arg(1000)->Arg(1000000);

const char* const kPieces[] = {"a", "path/", "segment", "with.ext", "0123456789abcdefgh"};

template <typename String>
void Append(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
    {
        String s;
        for (int i = 0; i < n; ++i)
            s += kPieces[i % 5];
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_StringAppend_Vx(benchmark::State& state) { Append<core::string>(state); }
void BM_StringAppend_Base(benchmark::State& state) { Append<std::string>(state); }
BENCHMARK(BM_StringAppend_Vx)->Arg(8)->Arg(1000);
BENCHMARK(BM_StringAppend_Base)->Arg(8)->Arg(1000);

template <typename String>
std::vector<String> CompareInputs(int length)
{
    // Pairs that share long prefixes, so the bytes are really compared.
    std::vector<String> texts;
    for (int i = 0; i < 256; ++i)
    {
        std::string t(size_t(length), 'x');
        t[size_t(length) - 1] = char('a' + i % 26);
        texts.push_back(String(t.c_str()));
    }
    return texts;
}

template <typename String>
void Compare(benchmark::State& state)
{
    std::vector<String> texts = CompareInputs<String>(int(state.range(0)));
    size_t hits = 0;
    for (auto _ : state)
    {
        // Separate passes, so that one byte comparison cannot serve both operators.
        for (size_t i = 0; i + 1 < texts.size(); ++i)
            hits += texts[i] == texts[i + 1];
        benchmark::ClobberMemory();
        for (size_t i = 0; i + 1 < texts.size(); ++i)
            hits += texts[i] < texts[i + 1];
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size() - 1) * 2);
}
void BM_StringCompare_Vx(benchmark::State& state) { Compare<core::string>(state); }
void BM_StringCompare_Base(benchmark::State& state) { Compare<std::string>(state); }
BENCHMARK(BM_StringCompare_Vx)->Arg(12)->Arg(64);
BENCHMARK(BM_StringCompare_Base)->Arg(12)->Arg(64);

// ---- hash maps ----
const std::vector<int>& IntKeys()
{
    static const std::vector<int> keys = [] {
        // Distinct random keys: a multiplicative sequence would be spread perfectly by an identity hash.
        std::vector<int> k;
        k.reserve(kHashKeys);
        std::unordered_set<int> seen;
        uint64_t x = 0x9E3779B97F4A7C15ull;
        while (k.size() < size_t(kHashKeys))
        {
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            int key = int((z ^ (z >> 31)) & 0x3FFFFFFF);
            if (seen.insert(key).second)
                k.push_back(key);
        }
        return k;
    }();
    return keys;
}
// The same keys in another order, for lookups.
template <typename Key>
std::vector<Key> Shuffled(const std::vector<Key>& keys)
{
    std::vector<Key> out(keys);
    uint32_t state = 7;
    for (size_t i = out.size(); i > 1; --i)
    {
        state = state * 1664525u + 1013904223u;
        std::swap(out[i - 1], out[state % i]);
    }
    return out;
}
const std::vector<std::string>& StdStringKeys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        k.reserve(kHashKeys);
        for (int i = 0; i < kHashKeys; ++i)
            k.push_back("Assets/Object_" + std::to_string(i));
        return k;
    }();
    return keys;
}
const std::vector<core::string>& CoreStringKeys()
{
    static const std::vector<core::string> keys = [] {
        std::vector<core::string> k;
        k.reserve(kHashKeys);
        for (const std::string& s : StdStringKeys())
            k.push_back(core::string(s.c_str(), s.size()));
        return k;
    }();
    return keys;
}

typedef core::hash_map<int, int> VxIntMap;
typedef std::unordered_map<int, int> StdIntMap;
typedef google::dense_hash_map<int, int> DenseIntMap;
// The dense table given our integer hash, so that the pair compares the tables alone
// (its own hash of an int is the int itself, which costs nothing).
struct IntegerHashForDense
{
    size_t operator()(int key) const { return core::hash<int>()(key); }
};
typedef google::dense_hash_map<int, int, IntegerHashForDense> DenseIntMapSameHash;
typedef core::hash_map<core::string, int> VxStringMap;
typedef std::unordered_map<std::string, int> StdStringMap;
typedef google::dense_hash_map<std::string, int> DenseStringMap;
// The strongest rival: a flat open-addressing table with its own hashes.
typedef absl::flat_hash_map<int, int> FlatIntMap;
typedef absl::flat_hash_map<std::string, int> FlatStringMap;

template <typename Map>
void Prepare(Map& map)
{
    if constexpr (std::is_same_v<Map, DenseIntMap> || std::is_same_v<Map, DenseIntMapSameHash>)
    {
        map.set_empty_key(-1);
        map.set_deleted_key(-2);
    }
    else if constexpr (std::is_same_v<Map, DenseStringMap>)
    {
        map.set_empty_key(std::string());
        map.set_deleted_key(std::string(1, '\0'));
    }
}

template <typename Map, typename Key>
void Fill(Map& map, const std::vector<Key>& keys)
{
    int v = 0;
    for (const Key& k : keys)
        map.insert(typename Map::value_type(k, v++));
}

template <typename Map, typename Key>
void Insert(benchmark::State& state, const std::vector<Key>& keys)
{
    for (auto _ : state)
    {
        Map map;
        Prepare(map);
        Fill(map, keys);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

template <typename Map, typename Key>
void Lookup(benchmark::State& state, const std::vector<Key>& keys)
{
    Map map;
    Prepare(map);
    Fill(map, keys);
    const std::vector<Key> order = Shuffled(keys);
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (const Key& k : order)
            sum += map.find(k)->second;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
}

void BM_HashMapInsertInt_Vx(benchmark::State& s) { Insert<VxIntMap>(s, IntKeys()); }
void BM_HashMapInsertInt_Base(benchmark::State& s) { Insert<StdIntMap>(s, IntKeys()); }
void BM_HashMapInsertIntDense_Vx(benchmark::State& s) { Insert<VxIntMap>(s, IntKeys()); }
void BM_HashMapInsertIntDense_Base(benchmark::State& s) { Insert<DenseIntMap>(s, IntKeys()); }
void BM_HashMapLookupInt_Vx(benchmark::State& s) { Lookup<VxIntMap>(s, IntKeys()); }
void BM_HashMapLookupInt_Base(benchmark::State& s) { Lookup<StdIntMap>(s, IntKeys()); }
void BM_HashMapLookupIntDense_Vx(benchmark::State& s) { Lookup<VxIntMap>(s, IntKeys()); }
void BM_HashMapLookupIntDense_Base(benchmark::State& s) { Lookup<DenseIntMap>(s, IntKeys()); }
void BM_HashMapLookupIntDenseSameHash_Vx(benchmark::State& s) { Lookup<VxIntMap>(s, IntKeys()); }
void BM_HashMapLookupIntDenseSameHash_Base(benchmark::State& s) { Lookup<DenseIntMapSameHash>(s, IntKeys()); }

void BM_HashMapInsertString_Vx(benchmark::State& s) { Insert<VxStringMap>(s, CoreStringKeys()); }
void BM_HashMapInsertString_Base(benchmark::State& s) { Insert<StdStringMap>(s, StdStringKeys()); }
void BM_HashMapInsertStringDense_Vx(benchmark::State& s) { Insert<VxStringMap>(s, CoreStringKeys()); }
void BM_HashMapInsertStringDense_Base(benchmark::State& s) { Insert<DenseStringMap>(s, StdStringKeys()); }
void BM_HashMapLookupString_Vx(benchmark::State& s) { Lookup<VxStringMap>(s, CoreStringKeys()); }
void BM_HashMapLookupString_Base(benchmark::State& s) { Lookup<StdStringMap>(s, StdStringKeys()); }
void BM_HashMapLookupStringDense_Vx(benchmark::State& s) { Lookup<VxStringMap>(s, CoreStringKeys()); }
void BM_HashMapLookupStringDense_Base(benchmark::State& s) { Lookup<DenseStringMap>(s, StdStringKeys()); }

void BM_HashMapInsertInt_Rival(benchmark::State& s) { Insert<FlatIntMap>(s, IntKeys()); }
void BM_HashMapLookupInt_Rival(benchmark::State& s) { Lookup<FlatIntMap>(s, IntKeys()); }
void BM_HashMapInsertString_Rival(benchmark::State& s) { Insert<FlatStringMap>(s, StdStringKeys()); }
void BM_HashMapLookupString_Rival(benchmark::State& s) { Lookup<FlatStringMap>(s, StdStringKeys()); }

BENCHMARK(BM_HashMapInsertInt_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertInt_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertIntDense_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertIntDense_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupInt_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupInt_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupIntDense_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupIntDense_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupIntDenseSameHash_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupIntDenseSameHash_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertString_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertString_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertStringDense_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertStringDense_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupString_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupString_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupStringDense_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupStringDense_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertInt_Rival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupInt_Rival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapInsertString_Rival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupString_Rival)->Unit(benchmark::kMillisecond);
}
