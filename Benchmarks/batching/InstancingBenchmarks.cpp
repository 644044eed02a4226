// Instancing: packing 10,000 instances' object matrices, their inverses and a colour through the
// packer against a plain loop writing the same bytes; and 10,000 one-pixel sprite quads drawn
// instanced through the OpenGL ES device on Mesa against one draw per quad (both closed by a
// finish, draw calls reported).
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/InstancedDraw.h"
#include "Runtime/Graphics/Batching/RenderNodeData.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/opengles/DrawsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VertexKernels.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
constexpr int kInstances = 10000;
constexpr uint16_t kStride = 144; // two matrices and a colour

void SpriteDraw(const RenderNode&, int32_t, void*) {}

Matrix4x4f InstanceMatrix(int i, float pixelWidth, float pixelHeight, int columns)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[0] = pixelWidth, m.m_Data[5] = pixelHeight;
    m.m_Data[12] = (float(i % columns) + 0.5f) * pixelWidth - 1.0f;
    m.m_Data[13] = (float(i / columns) + 0.5f) * pixelHeight - 1.0f;
    return m;
}

// 10,000 sprite nodes with their records.
struct SpriteScene
{
    RenderNodeQueue queue{kMemDefault};
    std::vector<SpriteNodeData> sprites = std::vector<SpriteNodeData>(kInstances);
    std::vector<InstanceRecord> records;
    SpriteScene(float pixelWidth, float pixelHeight, int columns)
    {
        static constexpr SpriteRendererServices kSprites = {nullptr, &SpriteDraw};
        gSpriteRendererServices.Install(&kSprites);
        queue.nodes.resize_initialized(kInstances, RenderNode{});
        queue.nodeCount = kInstances;
        for (int i = 0; i < kInstances; ++i)
        {
            sprites[i] = {{float(i & 255) / 255.0f, float((i >> 8) & 255) / 255.0f, 0.5f, 1.0f}, 0, 0};
            RenderNode& node = queue.nodes[i];
            node.transform.worldMatrix = InstanceMatrix(i, pixelWidth, pixelHeight, columns);
            node.drawCallback = &SpriteDraw;
            node.nodeData = &sprites[i];
            records.push_back({{uint32_t(i), 0, 0, 0}});
        }
    }
};

SpriteScene& GetPackingScene()
{
    static SpriteScene scene(0.01f, 0.01f, 100);
    return scene;
}

const std::vector<InstancedPropertyDesc>& PackingEntries()
{
    static std::vector<InstancedPropertyDesc> entries = [] {
        InitializeFastPropertyNames();
        const InstancedBuiltin* rows = GetInstancedBuiltins();
        return std::vector<InstancedPropertyDesc>{
            {rows[kInstancedObjectToWorld].plainName.index, 0, kInstancedObjectToWorld, kInstancedFloat | kInstancedMatrix << 4, 16, 0, kStride},
            {rows[kInstancedWorldToObject].plainName.index, 0, kInstancedWorldToObject, kInstancedFloat | kInstancedMatrix << 4, 16, 64, kStride},
            {rows[kInstancedSpriteColor].plainName.index, 0, kInstancedSpriteColor, kInstancedFloat | kInstancedVector << 4, 4, 128, kStride}};
    }();
    return entries;
}

void PackTenThousand_Vx(benchmark::State& state)
{
    SpriteScene& scene = GetPackingScene();
    const std::vector<InstancedPropertyDesc>& entries = PackingEntries();
    std::vector<uint8_t> block(size_t(kInstances) * kStride);
    void* blocks[1] = {block.data()};
    ShaderPropertySheet material(kMemTempAlloc);
    InstancingNodeBatch batch;
    batch.records = scene.records.data();
    batch.queue = &scene.queue;
    for (auto _ : state)
    {
        PackInstancedNodeProperties(entries.data(), uint32_t(entries.size()), 1u << kInstancedObjectToWorld, blocks, 0, kInstances, material, batch);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(PackTenThousand_Vx)->Unit(benchmark::kMicrosecond);

// The same bytes by a loop that knows the layout: per instance the matrix, its inverse and the
// sprite colour.
void PackTenThousand_Base(benchmark::State& state)
{
    SpriteScene& scene = GetPackingScene();
    std::vector<uint8_t> block(size_t(kInstances) * kStride);
    for (auto _ : state)
    {
        for (int i = 0; i < kInstances; ++i)
        {
            const RenderNode& node = scene.queue.nodes[scene.records[i].words[0]];
            uint8_t* out = block.data() + size_t(i) * kStride;
            auto* matrices = reinterpret_cast<Matrix4x4f*>(out);
            CopyMatrix4x4(&node.transform.worldMatrix, &matrices[0]);
            InvertMatrixAffine(node.transform.worldMatrix, matrices[1]);
            std::memcpy(out + 128, static_cast<const SpriteNodeData*>(node.nodeData)->color, 16);
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(PackTenThousand_Base)->Unit(benchmark::kMicrosecond);

// ---- 10,000 sprite quads on the OpenGL ES device ----

constexpr int kWidth = 256, kHeight = 128, kColumns = 200;

const char kInstancedSource[] = "#version 300 es\n"
                                "#ifndef VEXAL_RUNTIME_INSTANCING_ARRAY_SIZE\n#define VEXAL_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\n"
                                "#ifdef VERTEX\n"
                                "struct InstanceData { highp mat4 vexal_ObjectToWorldArray; highp vec4 vexal_SpriteRendererColorArray; };\n"
                                "layout(std140) uniform VexalInstancing_PerDraw0 { InstanceData vexal_Instancing_PerDraw0[VEXAL_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
                                "uniform highp float vexal_BaseInstanceID;\nin highp vec4 in_POSITION0;\nout lowp vec4 colour;\n"
                                "void main() { int i = int(vexal_BaseInstanceID) + gl_InstanceID; colour = vexal_Instancing_PerDraw0[i].vexal_SpriteRendererColorArray;\n"
                                "  gl_Position = vexal_Instancing_PerDraw0[i].vexal_ObjectToWorldArray * in_POSITION0; }\n"
                                "#endif\n#ifdef FRAGMENT\nprecision mediump float;\nin lowp vec4 colour;\nlayout(location = 0) out lowp vec4 result;\n"
                                "void main() { result = colour; }\n#endif\n";
const char kSingleSource[] = "#version 300 es\n#ifdef VERTEX\nuniform highp mat4 _Object;\nin highp vec4 in_POSITION0;\n"
                             "void main() { gl_Position = _Object * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\nprecision mediump float;\nuniform lowp vec4 _Color;\nlayout(location = 0) out lowp vec4 result;\n"
                             "void main() { result = _Color; }\n#endif\n";

struct QuadsOnMesa
{
    HostMainContextGLES display{kWidth, kHeight};
    GfxDevice* device = nullptr;
    GpuProgramCreateInfo singleInfo, instancedInfo;
    GpuProgram* single = nullptr;
    GpuProgram* instanced = nullptr;
    GfxBuffer* positions = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    InstancingLayoutState layout;
    SpriteScene scene{2.0f / kWidth, 2.0f / kHeight, kColumns};

    QuadsOnMesa()
    {
        InitializeFastPropertyNames();
        if (GetJobQueue() == nullptr)
            InitializeJobSystem();
        host::gl::Context* previous = host::gl::Context::GetCurrent();
        gMainContextGLES.Replace(&display);
        gSelectedRenderingAPI.Replace([] { return int32_t(3); });
        static constexpr GfxDeviceQueries kGLES3 = {[] { return int32_t(kGfxRendererOpenGLES3x); }};
        gGfxDeviceQueries.Replace(&kGLES3);
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device != nullptr)
        {
            UpdateInstancingSupportFlags();
            single = device->CreateGpuProgram(4, kSingleSource, &singleInfo);
            instanced = device->CreateGpuProgram(4, kInstancedSource, &instancedInfo);
            const float quad[] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, -0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0, 1};
            const uint16_t strip[] = {0, 1, 2, 3};
            positions = MakeBuffer(kBufferVertex, quad, sizeof(quad), 16);
            indices = MakeBuffer(kBufferIndex, strip, sizeof(strip), 2);
            VertexChannelsInfo channels = {};
            channels.channels[0] = {0, 0, 0, 4};
            declaration = device->GetVertexDeclaration(channels);
            if (instanced != nullptr && instanced->IsSupported())
            {
                const GpuProgramParamTable* stages[6] = {nullptr, instancedInfo.parameters};
                BuildInstancingLayoutForStages(layout, stages, nullptr);
                for (uint64_t key : layout.buffers)
                    device->UpdateConstantBuffer(key, nullptr, 0);
            }
        }
        host::gl::Context::SetCurrent(previous);
    }
    GfxBuffer* MakeBuffer(uint32_t target, const void* data, uint32_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = target, desc.stride = stride;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, data, size);
        return buffer;
    }
    bool Ready() const { return device != nullptr && single != nullptr && single->IsSupported() && layout.IsUsable(); }
    void Install(GpuProgram* program, const GpuProgramParamTable& table, const ShaderPropertySheet& sheet)
    {
        dynamic_array<uint8_t> values(kMemTempAlloc);
        WriteParameterValues(table, &sheet, nullptr, BuiltinValueView(), values, 0, nullptr, nullptr);
        GpuProgram* programs[6] = {nullptr, program};
        const GpuProgramParameters* tables[6] = {nullptr, AsParameters(&table)};
        const uint8_t* buffers[6] = {nullptr, values.data()};
        static_cast<GfxDeviceGLES*>(device)->SetShadersThreadable(programs, tables, buffers);
    }
    void Prepare()
    {
        display.MakeMainContextCurrent();
        device->InvalidateState();
        device->SetViewport(RectInt{0, 0, kWidth, kHeight});
        GfxRasterState raster;
        raster.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthFunc = 8;
        depth.depthWrite = 0;
        device->SetDepthState(device->CreateDepthState(depth));
    }
    static bool Geometry(const RenderNode&, void* self, uint32_t, MeshDrawBuffers& geometry, GfxDrawArgs& range)
    {
        auto& q = *static_cast<QuadsOnMesa*>(self);
        geometry = MeshDrawBuffers();
        geometry.indexBuffer = q.indices, geometry.streamCount = 1, geometry.streams[0] = q.positions, geometry.strides[0] = 16;
        geometry.declaration = q.declaration;
        range = GfxDrawArgs();
        range.topology = 1, range.indexCount = 4, range.vertexCount = 4;
        return true;
    }
};

QuadsOnMesa& GetQuads()
{
    static QuadsOnMesa quads;
    return quads;
}

void SpriteQuads_Vx(benchmark::State& state)
{
    QuadsOnMesa& q = GetQuads();
    if (!q.Ready())
        return state.SkipWithError("no OpenGL ES device or program");
    host::gl::Context* previous = host::gl::Context::GetCurrent();
    q.Prepare();
    ShaderPropertySheet none(kMemTempAlloc);
    uint32_t draws = 0;
    for (auto _ : state)
    {
        const uint32_t before = q.device->GetFrameStats().drawCalls;
        q.Install(q.instanced, *q.instancedInfo.parameters, none);
        DrawInstancedNodes(q.layout, *q.device, q.scene.queue, q.scene.records.data(), kInstances, &q, &QuadsOnMesa::Geometry);
        q.scene.queue.WaitForJobs();
        static_cast<GfxDeviceGLES*>(q.device)->FinishCommands();
        draws = q.device->GetFrameStats().drawCalls - before;
    }
    state.counters["draws"] = draws;
    state.SetItemsProcessed(state.iterations() * kInstances);
    host::gl::Context::SetCurrent(previous);
}
BENCHMARK(SpriteQuads_Vx)->Unit(benchmark::kMillisecond);

void SpriteQuads_Base(benchmark::State& state)
{
    QuadsOnMesa& q = GetQuads();
    if (!q.Ready())
        return state.SkipWithError("no OpenGL ES device or program");
    host::gl::Context* previous = host::gl::Context::GetCurrent();
    q.Prepare();
    ShaderPropertySheet perQuad(kMemTempAlloc);
    const FastPropertyName object = ResolveFastPropertyName("_Object"), color = ResolveFastPropertyName("_Color");
    perQuad.SetMatrix(object, Matrix4x4f::identity, 0);
    perQuad.SetVector(color, Vector4f(), 0);
    GfxDrawArgs draw;
    draw.topology = 1, draw.indexCount = 4, draw.vertexCount = 4;
    const uint32_t strides[] = {16};
    uint32_t draws = 0;
    for (auto _ : state)
    {
        const uint32_t before = q.device->GetFrameStats().drawCalls;
        q.Install(q.single, *q.singleInfo.parameters, perQuad);
        for (int i = 0; i < kInstances; ++i)
        {
            const RenderNode& node = q.scene.queue.nodes[i];
            const float* c = q.scene.sprites[i].color;
            perQuad.SetMatrix(object, node.transform.worldMatrix, 0);
            perQuad.SetVector(color, Vector4f(c[0], c[1], c[2], c[3]), 0);
            q.device->SetShaderPropertiesCopied(perQuad);
            q.device->DrawBuffers(q.indices, kGfxIndexFormat16, &q.positions, strides, 1, &draw, 1, q.declaration);
        }
        static_cast<GfxDeviceGLES*>(q.device)->FinishCommands();
        draws = q.device->GetFrameStats().drawCalls - before;
    }
    state.counters["draws"] = draws;
    state.SetItemsProcessed(state.iterations() * kInstances);
    host::gl::Context::SetCurrent(previous);
}
BENCHMARK(SpriteQuads_Base)->Unit(benchmark::kMillisecond);
} // namespace
