// 10,000 sprite renderers of one quad each. On the CPU: their render nodes prepared as a camera
// does and drawn as 40 runs of 250 (one dynamic batch each) into a memory-backed dynamic buffer,
// against a loop copying the same quads, transformed and coloured, into one buffer. On the
// OpenGL ES device over Mesa: the same 40 runs against 10,000 single draws of the nodes, both
// closed by a finish.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/opengles/DrawsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/NullServices.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kSprites = 10000;
constexpr int kRun = 250; // 40 runs
constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Chunks in plain memory, as a device's mapped dynamic buffer would take them.
class MemoryDynamicVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t, uint32_t indexCount, int32_t, void** vertices, void** indices) override
    {
        m_Vertices.resize(size_t(stride) * vertexCount);
        m_Indices.resize(indexCount);
        *vertices = m_Vertices.data();
        if (indices != nullptr)
            *indices = m_Indices.data();
        return true;
    }
    void ReleaseChunk(uint32_t, uint32_t) override {}
    void DrawChunk(VertexDeclaration*) override { ++draws; }
    void FreeRetiredBuffers() override {}
    uint32_t draws = 0;

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

struct MemoryMeshServices : NullGfxMeshServices
{
    MemoryDynamicVBO vbo;
    DynamicVBO* CreateDynamicVBO(GfxDevice&) override { return &vbo; }
};

// The classes, the renderer scene, a job system and 10,000 renderers of one 16 x 16 pixel
// sprite laid out on a grid.
struct SpriteField
{
    std::vector<int32_t> handles;
    Sprite* sprite = nullptr;

    SpriteField()
    {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        if (GetJobQueue() == nullptr)
            InitializeJobSystem();
        Transform::InstallGameObjectHierarchy();
        CreateRendererScene();
    }
    // Made once a device exists: the sprite's buffers are the device's.
    void Populate()
    {
        if (sprite != nullptr)
            return;
        Texture2D* texture = CreateObjectFromCode<Texture2D>();
        texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, 1, nullptr, 2);
        sprite = CreateObjectFromCode<Sprite>(kInitAfterLoadInstantiate);
        sprite->SetRect(Rectf{0, 0, 16, 16});
        sprite->SetPixelsToUnits(16);
        sprite->SetPivot(Vector2f(0.5f, 0.5f));
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.texture = texture;
        rd.textureRect = Rectf{0, 0, 16, 16};
        rd.uvTransform = Vector4f(16, 8, 16, 8);
        rd.ResizeVertices(4);
        rd.ResizeIndices(6);
        SharedMeshData* mesh = rd.AcquireUniqueMesh();
        StrideIterator<Vector3f> p = mesh->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        p[0] = Vector3f(-0.5f, -0.5f, 0), p[1] = Vector3f(-0.5f, 0.5f, 0), p[2] = Vector3f(0.5f, 0.5f, 0), p[3] = Vector3f(0.5f, -0.5f, 0);
        const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
        std::memcpy(mesh->indexBuffer.data(), quad, sizeof(quad));
        mesh->subMeshes.clear();
        SubMesh& sub = mesh->subMeshes.emplace_back();
        sub.indexCount = 6;
        sub.vertexCount = 4;
        mesh->Release();
        sprite->PrepareRenderData(true);
        for (int i = 0; i < kSprites; ++i)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            Transform* t = CreateObjectFromCode<Transform>();
            go->AddComponentInternal(t);
            SpriteRenderer* r = CreateObjectFromCode<SpriteRenderer>();
            go->AddComponentInternal(r);
            go->Activate();
            t->SetLocalPosition(Vector3f(float(i % 100) * 0.02f - 1.0f, float(i / 100) * 0.02f - 1.0f, 0));
            t->SetLocalScale(Vector3f(0.01f, 0.01f, 1));
            r->SetSprite(sprite->GetInstanceID());
            r->SetColor(ColorRGBAf(float(i & 255) / 255.0f, 0.5f, 1.0f, 1.0f));
            r->UpdateTransformInfo();
            handles.push_back(r->GetSceneHandle());
        }
    }
    void Prepare(RenderNodeQueue& queue)
    {
        IndexList lists[kPrepareRenderNodeListCount];
        RendererCullData cullData[kPrepareRenderNodeListCount] = {};
        lists[kDynamicRenderers] = IndexList(handles.data(), int32_t(handles.size()), int32_t(handles.size()));
        RendererScene& scene = GetRendererScene();
        cullData[kDynamicRenderers] = RendererCullData{scene.GetBounds(), scene.GetNodes(), scene.GetRendererCount()};
        PrepareRenderNodesEnd(PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr), nullptr, 0);
    }
    static void Release(RenderNodeQueue& queue)
    {
        ReleaseRenderNodes(queue, 0, uint32_t(queue.nodeCount));
        queue.nodeCount = 0;
        queue.nodes.clear();
        queue.pageAllocator.ReleaseAll();
    }
};

SpriteField& GetField()
{
    static SpriteField field;
    return field;
}

const std::vector<RenderNodeBatchEntry>& Entries()
{
    static const std::vector<RenderNodeBatchEntry> entries = [] {
        std::vector<RenderNodeBatchEntry> e;
        for (int i = 0; i < kSprites; ++i)
            e.push_back(RenderNodeBatchEntry{uint32_t(i), 0});
        return e;
    }();
    return entries;
}

// ---- on the CPU ----

struct CpuDevice
{
    MemoryMeshServices services;
    NullGfxDevice device;
    CpuDevice()
    {
        gGfxMeshServices.Replace(&services);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GetField().Populate();
    }
};

CpuDevice& GetCpuDevice()
{
    // Kept for the process: the Mesa device's services take the slot after it.
    static CpuDevice* device = new CpuDevice();
    return *device;
}

void SpritesPreparedAndBatched_Vx(benchmark::State& state)
{
    CpuDevice& cpu = GetCpuDevice();
    SetGfxDevice(&cpu.device);
    SetRealGfxDevice(&cpu.device);
    SpriteField& field = GetField();
    RenderNodeQueue queue(kMemTempJobAlloc);
    const RenderNodeBatchPass pass;
    for (auto _ : state)
    {
        const uint32_t before = cpu.services.vbo.draws;
        field.Prepare(queue);
        for (int first = 0; first < queue.nodeCount; first += kRun)
            DrawSpriteNodeRun(cpu.device, queue, Entries().data() + first, kRun, kChannels, pass);
        state.counters["draws"] = double(cpu.services.vbo.draws - before);
        SpriteField::Release(queue);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(SpritesPreparedAndBatched_Vx)->Unit(benchmark::kMillisecond);

// The run draws alone, over nodes prepared once: the part of the work the loop below does.
void SpritesBatchedOnly_Vx(benchmark::State& state)
{
    CpuDevice& cpu = GetCpuDevice();
    SetGfxDevice(&cpu.device);
    SetRealGfxDevice(&cpu.device);
    RenderNodeQueue queue(kMemTempJobAlloc);
    GetField().Prepare(queue);
    const RenderNodeBatchPass pass;
    for (auto _ : state)
        for (int first = 0; first < queue.nodeCount; first += kRun)
            DrawSpriteNodeRun(cpu.device, queue, Entries().data() + first, kRun, kChannels, pass);
    SpriteField::Release(queue);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(SpritesBatchedOnly_Vx)->Unit(benchmark::kMillisecond);

// The same quads into one buffer by a loop that knows them: world positions, colour and UV.
void SpritesPreparedAndBatched_Base(benchmark::State& state)
{
    GetCpuDevice();
    SpriteField& field = GetField();
    std::vector<const SpriteRenderer*> renderers;
    for (int32_t handle : field.handles)
        renderers.push_back(static_cast<const SpriteRenderer*>(static_cast<const Renderer*>(GetRendererScene().GetNodes()[handle].renderer)));
    const SharedMeshData& mesh = field.sprite->GetRenderData().GetMesh();
    const StrideIterator<Vector3f> p = mesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    const StrideIterator<Vector2f> uv = mesh.vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    const uint16_t* quad = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
    struct Vertex
    {
        Vector3f position;
        ColorRGBA32 color;
        Vector2f uv;
    };
    std::vector<Vertex> vertices(size_t(kSprites) * 4);
    std::vector<uint16_t> indices(size_t(kSprites) * 6);
    for (auto _ : state)
    {
        for (int i = 0; i < kSprites; ++i)
        {
            const Matrix4x4f& world = renderers[i]->GetTransformInfo().worldMatrix;
            const ColorRGBA32 color = GammaToActiveColorSpaceRGBA32(renderers[i]->GetColor());
            const int base = (i % kRun) * 4;
            for (int v = 0; v < 4; ++v)
                vertices[size_t(i) * 4 + v] = Vertex{world.MultiplyPoint3(p[v]), color, uv[v]};
            for (int k = 0; k < 6; ++k)
                indices[size_t(i) * 6 + k] = uint16_t(quad[k] + base);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = double(kSprites / kRun);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(SpritesPreparedAndBatched_Base)->Unit(benchmark::kMillisecond);
// ---- on the OpenGL ES device over Mesa ----

constexpr int kWidth = 256, kHeight = 128;
const char kSpriteSource[] = "#version 300 es\n#ifdef VERTEX\nuniform highp mat4 vexal_ObjectToWorld;\nuniform highp mat4 vexal_MatrixVP;\n"
                             "in highp vec4 in_POSITION0;\nin lowp vec4 in_COLOR0;\nout lowp vec4 colour;\n"
                             "void main() { colour = in_COLOR0; gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0); }\n#endif\n"
                             "#ifdef FRAGMENT\nprecision mediump float;\nin lowp vec4 colour;\nlayout(location = 0) out lowp vec4 result;\n"
                             "void main() { result = colour; }\n#endif\n";

// The device on the host's GL with the mesh side's services (its dynamic buffer) and one
// program reading position and colour; the field's nodes prepared once.
struct SpritesOnMesa
{
    HostMainContextGLES display{kWidth, kHeight};
    GfxDevice* device = nullptr;
    GpuProgramCreateInfo info;
    GpuProgram* program = nullptr;
    RenderNodeQueue queue{kMemDefault};

    SpritesOnMesa()
    {
        GetCpuDevice(); // the field is made once, with its renderers
        host::gl::Context* previous = host::gl::Context::GetCurrent();
        gMainContextGLES.Replace(&display);
        gSelectedRenderingAPI.Replace([] { return int32_t(3); });
        static constexpr GfxDeviceQueries kGLES3 = {[] { return int32_t(kGfxRendererOpenGLES3x); }};
        gGfxDeviceQueries.Replace(&kGLES3);
        gGfxMeshServices.Replace(nullptr);
        InstallMeshGfxServices();
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device != nullptr)
        {
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            ResolveStaticVertexFormats();
            program = device->CreateGpuProgram(4, kSpriteSource, &info);
            GetField().Prepare(queue);
        }
        host::gl::Context::SetCurrent(previous);
    }
    bool Ready() const { return device != nullptr && program != nullptr && program->IsSupported() && queue.nodeCount == kSprites; }
    void Begin()
    {
        SetGfxDevice(device);
        SetRealGfxDevice(device);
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
        dynamic_array<uint8_t> values(kMemTempAlloc);
        WriteParameterValues(*info.parameters, nullptr, nullptr, MakeBuiltinValueView(device->GetBuiltinParamValues()), values, 0, nullptr, nullptr);
        GpuProgram* programs[6] = {nullptr, program};
        const GpuProgramParameters* tables[6] = {nullptr, AsParameters(info.parameters)};
        const uint8_t* buffers[6] = {nullptr, values.data()};
        static_cast<GfxDeviceGLES*>(device)->SetShadersThreadable(programs, tables, buffers);
    }
};

SpritesOnMesa& GetMesa()
{
    // Kept for the process: its device holds the mesh side's dynamic buffer to the end.
    static SpritesOnMesa* mesa = new SpritesOnMesa();
    return *mesa;
}

void SpritesOnMesa_Vx(benchmark::State& state)
{
    SpritesOnMesa& m = GetMesa();
    if (!m.Ready())
        return state.SkipWithError("no OpenGL ES device or program");
    host::gl::Context* previous = host::gl::Context::GetCurrent();
    m.Begin();
    const RenderNodeBatchPass pass;
    uint32_t draws = 0;
    for (auto _ : state)
    {
        const uint32_t before = m.device->GetFrameStats().drawCalls;
        for (int first = 0; first < kSprites; first += kRun)
            DrawSpriteNodeRun(*m.device, m.queue, Entries().data() + first, kRun, kChannels, pass);
        static_cast<GfxDeviceGLES*>(m.device)->FinishCommands();
        draws = m.device->GetFrameStats().drawCalls - before;
    }
    state.counters["draws"] = draws;
    state.SetItemsProcessed(state.iterations() * kSprites);
    host::gl::Context::SetCurrent(previous);
}
BENCHMARK(SpritesOnMesa_Vx)->Unit(benchmark::kMillisecond);

// Every node drawn on its own through the dynamic buffer, as a run that cannot batch does.
void SpritesOnMesa_Base(benchmark::State& state)
{
    SpritesOnMesa& m = GetMesa();
    if (!m.Ready())
        return state.SkipWithError("no OpenGL ES device or program");
    host::gl::Context* previous = host::gl::Context::GetCurrent();
    m.Begin();
    const MeshNodePass pass{kChannels};
    uint32_t draws = 0;
    for (auto _ : state)
    {
        const uint32_t before = m.device->GetFrameStats().drawCalls;
        for (int i = 0; i < kSprites; ++i)
        {
            const RenderNode& node = m.queue.nodes[i];
            m.device->SetWorldMatrixAndType(node.transform.worldMatrix, node.transform.transformType);
            node.drawCallback(node, 0, const_cast<MeshNodePass*>(&pass));
        }
        static_cast<GfxDeviceGLES*>(m.device)->FinishCommands();
        draws = m.device->GetFrameStats().drawCalls - before;
    }
    state.counters["draws"] = draws;
    state.SetItemsProcessed(state.iterations() * kSprites);
    host::gl::Context::SetCurrent(previous);
}
BENCHMARK(SpritesOnMesa_Base)->Unit(benchmark::kMillisecond);
} // namespace
