// Executing a command buffer of 1,000 global-property commands (500 floats, 500 vectors over
// 50 names) and 100 mesh draws against calling the same sheet and device operations directly:
// the sheet's setters, then per draw the world matrix, the material's pass and the mesh draw.
// Both run on the null device with a one-pass material whose programs the device makes.
#include <benchmark/benchmark.h>
#include "Benchmarks/shaderlab/ShaderLabBenchmarkEngine.h"
#include <string>
#include <vector>
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr int kPropertyCommands = 1000;
constexpr int kNames = 50;
constexpr int kDraws = 100;

struct Scene
{
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    std::vector<FastPropertyName> names;
    std::vector<Matrix4x4f> matrices;
    RenderingCommandBuffer* buffer = nullptr;

    Scene()
    {
        StartShaderBenchmarkEngine();
        Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        SerializedShader& form = *shader->GetParsedForm();
        form.m_Name = "Bench/CommandBuffer";
        SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
        pass.m_State.stencilOp.comp = pass.m_State.stencilOpFront.comp = pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
        for (int stage : {1, 2})
        {
            pass.m_Programs[stage].m_SubPrograms.emplace_back().m_GpuProgramType = 23; // made by the null device
            pass.m_ProgramMask |= 1u << stage;
        }
        shader->Parse();
        shader->AnalyseRuntimeShader();
        material = Material::CreateMaterial(shader, 0);

        mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(1);
        const uint32_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        mesh->CreateMeshBuffers();

        for (int i = 0; i < kNames; ++i)
            names.push_back(ResolveFastPropertyName(("_Bench" + std::to_string(i)).c_str()));
        for (int i = 0; i < kDraws; ++i)
        {
            Matrix4x4f m = Matrix4x4f::identity;
            m.Get(0, 3) = float(i);
            matrices.push_back(m);
        }

        buffer = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
        for (int i = 0; i < kPropertyCommands; ++i)
        {
            if (i % 2 == 0)
                buffer->SetGlobalFloat(names[size_t(i % kNames)].index, float(i));
            else
                buffer->SetGlobalVector(names[size_t(i % kNames)].index, Vector4f(float(i), 1, 2, 3));
        }
        for (int i = 0; i < kDraws; ++i)
            buffer->DrawMesh(matrices[size_t(i)], mesh->GetInstanceID(), material->GetInstanceID(), 0, 0, nullptr);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_CommandBufferExecute(benchmark::State& state)
{
    Scene& scene = TheScene();
    ShaderStateContext context;
    for (auto _ : state)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        RenderingCommandBuffer::Execute(*scene.buffer, context, queue, false, nullptr, kGraphicsQueue, nullptr);
        benchmark::DoNotOptimize(context.properties.GetPropertyCount());
    }
}
BENCHMARK(BM_CommandBufferExecute);

void BM_CommandBufferDirectCalls_Base(benchmark::State& state)
{
    Scene& scene = TheScene();
    ShaderStateContext context;
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        for (int i = 0; i < kPropertyCommands; ++i)
        {
            if (i % 2 == 0)
                context.properties.SetFloat(scene.names[size_t(i % kNames)], 0, float(i));
            else
                context.properties.SetVector(scene.names[size_t(i % kNames)], Vector4f(float(i), 1, 2, 3), 0);
        }
        SharedMaterialData* data = scene.material->AcquireSharedMaterialData();
        Shader* shader = scene.material->GetShader();
        ShaderLabPass& pass = *shader->GetShaderLabShader()->subShaders[0]->passes[0];
        for (int i = 0; i < kDraws; ++i)
        {
            device.SetWorldMatrixAndType(scene.matrices[size_t(i)], 0);
            const ShaderKeywordSet saved = context.keywords;
            for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
                context.keywords.words[w] |= data->keywords.words[w];
            const uint32_t channels = pass.ApplyPass(data->stateKey, &data->properties, context, shader, 0, nullptr, nullptr, nullptr);
            if (channels != 0xFFFFFFFFu)
                DrawMeshWithChannels(channels, *scene.mesh, 0);
            context.keywords = saved;
        }
        data->Release();
        benchmark::DoNotOptimize(context.properties.GetPropertyCount());
    }
}
BENCHMARK(BM_CommandBufferDirectCalls_Base);
} // namespace
