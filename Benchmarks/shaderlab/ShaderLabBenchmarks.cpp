// Variant choice and shader loading against their plain baselines: a cache hit of FindVariant
// against a standard hash map keyed by the 32-byte keyword set, and reading a stored shader
// of 64 variants (transfer, decompression, variant building) against copying its bytes.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include "Benchmarks/shaderlab/ShaderLabBenchmarkEngine.h"
#include <lz4.h>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/SubProgramData.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
constexpr int kVariants = 64;

NullGfxDevice& Start() { return StartShaderBenchmarkEngine(); }

// Variant i has keywords K<bit> for each bit of i (six keywords).
ShaderKeywordSet VariantKeywords(int i)
{
    ShaderKeywordSet set;
    for (int bit = 0; bit < 6; ++bit)
        if (i & (1 << bit))
            set.Enable(ShaderKeywordRegistry::RegisterUserKeyword(("K" + std::to_string(bit)).c_str()));
    return set;
}

void BM_FindVariantCacheHit_Vx(benchmark::State& state)
{
    Start();
    SerializedProgram stored;
    for (int i = 0; i < kVariants; ++i)
    {
        SerializedSubProgram& sub = stored.m_SubPrograms.emplace_back();
        sub.m_GpuProgramType = 23;
        sub.m_KeywordSet = VariantKeywords(i);
    }
    SortedIntVector properties;
    ShaderLabProgram* program = ShaderLabProgram::CreateFromSerialized(stored, 1, 0, &properties, nullptr);
    std::vector<ShaderKeywordSet> requests;
    for (int i = 0; i < kVariants; ++i)
        requests.push_back(VariantKeywords(i));
    int32_t status;
    for (const ShaderKeywordSet& r : requests)
        program->FindVariant(r, nullptr, status);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(program->FindVariant(requests[i], nullptr, status));
        i = (i + 1) & (kVariants - 1);
    }
    state.SetItemsProcessed(state.iterations());
    program->Release();
}
BENCHMARK(BM_FindVariantCacheHit_Vx);

struct KeyHash
{
    size_t operator()(const std::array<uint64_t, 4>& key) const { return ComputeXXHash32(key.data(), 32, 0x8f37154bu); }
};

template <typename Map>
void BM_FindVariantCacheHit_BaseWith(benchmark::State& state)
{
    Start();
    Map map;
    std::vector<std::array<uint64_t, 4>> requests;
    for (int i = 0; i < kVariants; ++i)
    {
        const ShaderKeywordSet set = VariantKeywords(i);
        std::array<uint64_t, 4> key;
        std::memcpy(key.data(), set.words, 32);
        map.emplace(key, &map);
        requests.push_back(key);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(requests[i])->second);
        i = (i + 1) & (kVariants - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_FindVariantCacheHit_Base(benchmark::State& state) { BM_FindVariantCacheHit_BaseWith<std::unordered_map<std::array<uint64_t, 4>, const void*, KeyHash>>(state); }
// The strongest rival: a flat open-addressing table.
void BM_FindVariantCacheHit_Rival(benchmark::State& state) { BM_FindVariantCacheHit_BaseWith<absl::flat_hash_map<std::array<uint64_t, 4>, const void*, KeyHash>>(state); }
BENCHMARK(BM_FindVariantCacheHit_Base);
BENCHMARK(BM_FindVariantCacheHit_Rival);

void Word(std::vector<uint8_t>& out, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(v >> (8 * b)));
}
void Text(std::vector<uint8_t>& out, const std::string& s)
{
    Word(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    while (out.size() % 4)
        out.push_back(0);
}

// The program data's LZ4 segment and its size unpacked, as StoredShader lays them.
std::vector<uint8_t> gStoredSegment;
size_t gStoredBlobSize = 0;

// A stored shader of one pass whose vertex stage has 64 variants in its program data.
const std::vector<uint8_t>& StoredShader()
{
    static const std::vector<uint8_t> bytes = [] {
        Start();
        SerializedShader form;
        form.m_Name = "Bench/Variants";
        SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
        pass.m_ProgramMask = 1u << 1;
        for (int i = 0; i < kVariants; ++i)
        {
            SerializedSubProgram& sub = pass.m_Programs[1].m_SubPrograms.emplace_back();
            sub.m_BlobIndex = uint32_t(i);
            sub.m_GpuProgramType = 23;
        }
        // A fragment stage reading entry 0, so the pass can run.
        SerializedSubProgram& fragment = pass.m_Programs[2].m_SubPrograms.emplace_back();
        fragment.m_BlobIndex = 0;
        fragment.m_GpuProgramType = 23;
        pass.m_ProgramMask |= 1u << 2;
        std::vector<std::vector<uint8_t>> entries;
        for (int i = 0; i < kVariants; ++i)
        {
            std::vector<uint8_t> e;
            Word(e, kSubProgramDataCurrentVersion);
            Word(e, 23);
            for (int k = 0; k < 4; ++k)
                Word(e, 0);
            Word(e, 6);
            for (int bit = 0; bit < 6; ++bit)
                Text(e, (i & (1 << bit)) ? "K" + std::to_string(bit) : "OFF" + std::to_string(bit));
            Text(e, std::string(512, char('a' + i % 26)));
            Word(e, 0x7);
            Word(e, 0);
            Word(e, 1);
            Text(e, "");
            Word(e, 0);
            Word(e, 2);
            Text(e, "_Color");
            for (int v : {0, 1, 4, 0, 0, 0})
                Word(e, uint32_t(v));
            Text(e, "_Matrix");
            for (int v : {0, 4, 4, 1, 0, 16})
                Word(e, uint32_t(v));
            Word(e, 0);
            Word(e, 0);
            entries.push_back(e);
        }
        std::vector<uint8_t> blob;
        Word(blob, kVariants);
        uint32_t offset = 4 + 8 * kVariants;
        for (const auto& e : entries)
        {
            Word(blob, offset);
            Word(blob, uint32_t(e.size()));
            offset += uint32_t(e.size());
        }
        for (const auto& e : entries)
            blob.insert(blob.end(), e.begin(), e.end());
        std::vector<uint8_t> segment(size_t(LZ4_compressBound(int(blob.size()))));
        segment.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(blob.data()), reinterpret_cast<char*>(segment.data()),
                                                   int(blob.size()), int(segment.size()))));

        dynamic_array<uint8_t> head(kMemTempAlloc);
        DirectBinaryWrite writer;
        writer.GetCursor().InitWrite(head);
        core::string name("Bench", kMemString);
        writer.Transfer(name, "m_Name");
        writer.Transfer(form, "m_ParsedForm");
        writer.GetCursor().CompleteWriting();
        gStoredSegment = segment;
        gStoredBlobSize = blob.size();
        std::vector<uint8_t> out(head.begin(), head.end());
        for (uint32_t v : {1u, 14u, 1u, 0u, 1u, uint32_t(segment.size()), 1u, uint32_t(blob.size()), uint32_t(segment.size())})
            Word(out, v);
        out.insert(out.end(), segment.begin(), segment.end());
        while (out.size() % 4)
            out.push_back(0);
        Word(out, 0);
        Word(out, 0);
        Word(out, 1);
        return out;
    }();
    return bytes;
}

void BM_LoadShader64Variants_Vx(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = StoredShader();
    for (auto _ : state)
    {
        Shader* shader = CreateObjectFromCode<Shader>();
        DirectBinaryRead reader;
        reader.GetCursor().Init(bytes.data(), bytes.size());
        reader.Transfer(*shader, "Base");
        SortedIntVector properties;
        const SerializedPass& pass = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0];
        ShaderLabProgram* program = ShaderLabProgram::CreateFromSerialized(pass.m_Programs[1], 1, 0, &properties, shader);
        benchmark::DoNotOptimize(program->GetVariants().size());
        program->Release();
        DeleteObjectInternal(shader);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadShader64Variants_Vx);

void BM_LoadShader64Variants_Base(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = StoredShader();
    for (auto _ : state)
    {
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadShader64Variants_Base);

// What every load must do, in a plain loop: unpack the program data and read each variant's
// keywords, source and parameters into records of its own.
struct PlainVariant
{
    std::string keywords[6];
    std::string source;
    struct Parameter
    {
        std::string name;
        uint32_t values[6];
    } parameters[2];
};
struct PlainReader
{
    const uint8_t* at;
    uint32_t Word()
    {
        uint32_t v;
        std::memcpy(&v, at, 4);
        at += 4;
        return v;
    }
    std::string Text()
    {
        const uint32_t size = Word();
        std::string text(reinterpret_cast<const char*>(at), size);
        at += (size + 3) & ~3u;
        return text;
    }
};
void BM_LoadShader64Variants_BaseLike(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = StoredShader();
    std::vector<uint8_t> blob(gStoredBlobSize);
    for (auto _ : state)
    {
        if (LZ4_decompress_safe(reinterpret_cast<const char*>(gStoredSegment.data()), reinterpret_cast<char*>(blob.data()),
                                int(gStoredSegment.size()), int(blob.size())) != int(blob.size()))
            return state.SkipWithError("LZ4_decompress_safe failed");
        PlainReader table{blob.data()};
        std::vector<PlainVariant> variants(table.Word());
        for (PlainVariant& v : variants)
        {
            PlainReader entry{blob.data() + table.Word()};
            table.Word();
            entry.at += 6 * 4;
            const uint32_t keywordCount = entry.Word();
            for (uint32_t k = 0; k < keywordCount && k < 6; ++k)
                v.keywords[k] = entry.Text();
            v.source = entry.Text();
            entry.at += 3 * 4;
            entry.Text();
            entry.at += 2 * 4;
            for (PlainVariant::Parameter& parameter : v.parameters)
            {
                parameter.name = entry.Text();
                for (uint32_t& value : parameter.values)
                    value = entry.Word();
            }
        }
        if (variants.size() != kVariants || variants.back().keywords[0] != "K0" || variants.back().source.size() != 512 ||
            variants.back().parameters[1].name != "_Matrix")
            return state.SkipWithError("the plain read does not find the stored variants");
        benchmark::DoNotOptimize(variants.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadShader64Variants_BaseLike);
} // namespace
