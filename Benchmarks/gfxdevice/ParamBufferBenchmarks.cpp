// Writing a program's parameter value buffer from two sheets, against a loop that writes the
// same headers and copies the same values from pointers found beforehand.
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
// 8 vectors, 4 matrices and 4 textures, alternately in the local and the global sheet.
struct Program
{
    GpuProgramParamTable table;
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
    BuiltinValueView builtins;

    Program()
    {
        InitializeFastPropertyNames();
        for (int i = 0; i < 8; ++i)
        {
            const std::string name = "_Vector" + std::to_string(i);
            AddVectorParam(table, name.c_str(), i * 16, 0, kGpuValueFloat, 4, -1, -1, nullptr);
            (i % 2 ? global : local).SetVector(ResolveFastPropertyName(name.c_str()), Vector4f(float(i), 1, 2, 3), 0);
        }
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "_Matrix" + std::to_string(i);
            AddSerializedMatrixParam(table, name.c_str(), 128 + i * 64, 0, kGpuValueFloat, 4, -1, -1, nullptr);
            (i % 2 ? global : local).SetMatrix(ResolveFastPropertyName(name.c_str()), Matrix4x4f::identity, 0);
            const std::string tex = "_Texture" + std::to_string(i);
            AddTextureParam(table, tex.c_str(), i, i, false, kTexDim2D, nullptr);
            (i % 2 ? local : global).SetTextureFromId(ResolveFastPropertyName(tex.c_str()), TextureID{10 + int32_t(i)}, kTexDim2D, 0);
        }
        FinalizeParameterTable(table);
    }
};

Program& TheProgram()
{
    static Program program;
    return program;
}

void BM_WriteParameterValues_Vx(benchmark::State& state)
{
    Program& p = TheProgram();
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    for (auto _ : state)
    {
        buffer.clear();
        WriteParameterValues(p.table, &p.local, &p.global, p.builtins, buffer, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_WriteParameterValues_Vx);

// The same bytes from a list of (header, source, size) made once.
void BM_WriteParameterValues_Base(benchmark::State& state)
{
    Program& p = TheProgram();
    struct Copy
    {
        uint32_t header;
        const void* source;
        size_t bytes;
    };
    std::vector<Copy> values;
    for (uint32_t i = 0; i < p.table.values.size(); ++i)
    {
        const ValueParameter& v = p.table.values[i];
        const bool matrix = i >= p.table.scalarCount + p.table.vectorCount;
        const PropertyValueLookup found = matrix ? LookupMatrixValue(&p.local, &p.global, nullptr, v.nameId) : LookupVectorValue(&p.local, &p.global, nullptr, v.nameId);
        values.push_back(Copy{(1u << 16) | i, found.data, matrix ? 64u : 16u});
    }
    std::vector<GfxTextureParam> textures;
    for (const TextureParameter& t : p.table.textures)
    {
        const TextureValueLookup found = LookupTextureValue(&p.local, &p.global, nullptr, t.nameId, t.dimension, false);
        textures.push_back(GfxTextureParam{t.index, t.samplerIndex, 0, found.textureID});
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(p.table.valueBufferSize);
    auto put = [&](const void* data, size_t bytes) { buffer.insert(buffer.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes); };
    const uint32_t end = kParamValueSectionEnd, none = kParamBufferSectionEnd, zero = 0, textureCount = uint32_t(textures.size());
    for (auto _ : state)
    {
        buffer.clear();
        for (const Copy& c : values)
        {
            put(&c.header, 4);
            put(c.source, c.bytes);
        }
        put(&end, 4);
        put(&textureCount, 4);
        put(textures.data(), textures.size() * sizeof(GfxTextureParam));
        put(&none, 4);
        put(&zero, 4);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_WriteParameterValues_Base);
} // namespace
