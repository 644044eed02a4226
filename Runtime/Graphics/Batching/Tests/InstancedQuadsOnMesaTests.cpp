#include <cstdlib>
#include <cstring>
#include "Host/GL/PngFrameSink.h"
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/Graphics/Batching/InstancedDraw.h"
#include "Runtime/Graphics/Batching/Tests/BatchingTestSupport.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/opengles/DrawsGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

namespace
{
const char kInstancedSource[] = "#version 300 es\n"
                                "#ifndef VEXAL_RUNTIME_INSTANCING_ARRAY_SIZE\n"
                                "#define VEXAL_RUNTIME_INSTANCING_ARRAY_SIZE 2\n"
                                "#endif\n"
                                "#ifdef VERTEX\n"
                                "struct InstanceData { highp mat4 vexal_ObjectToWorldArray; highp vec4 vexal_SpriteRendererColorArray; };\n"
                                "layout(std140) uniform VexalInstancing_PerDraw0 { InstanceData vexal_Instancing_PerDraw0[VEXAL_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
                                "uniform highp float vexal_BaseInstanceID;\n"
                                "in highp vec4 in_POSITION0;\nout lowp vec4 colour;\n"
                                "void main() {\n"
                                "  int i = int(vexal_BaseInstanceID) + gl_InstanceID;\n"
                                "  colour = vexal_Instancing_PerDraw0[i].vexal_SpriteRendererColorArray;\n"
                                "  gl_Position = vexal_Instancing_PerDraw0[i].vexal_ObjectToWorldArray * in_POSITION0;\n"
                                "}\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "precision mediump float;\nin lowp vec4 colour;\nlayout(location = 0) out lowp vec4 result;\n"
                                "void main() { result = colour; }\n"
                                "#endif\n";
const char kSingleSource[] = "#version 300 es\n"
                             "#ifdef VERTEX\n"
                             "uniform highp mat4 _Object;\nin highp vec4 in_POSITION0;\n"
                             "void main() { gl_Position = _Object * in_POSITION0; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "precision mediump float;\nuniform lowp vec4 _Color;\nlayout(location = 0) out lowp vec4 result;\n"
                             "void main() { result = _Color; }\n"
                             "#endif\n";

constexpr int kWidth = 64, kHeight = 48, kQuads = 1000, kColumns = 50;

void SpriteDraw(const RenderNode&, int32_t, void*) {}

// Quad i covers pixel (2 + i % 50, 2 + i / 50), counted from the bottom row.
Matrix4x4f QuadMatrix(int i)
{
    const int x = 2 + i % kColumns, y = 2 + i / kColumns;
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[0] = 2.0f / kWidth;
    m.m_Data[5] = 2.0f / kHeight;
    m.m_Data[12] = (float(x) + 0.5f) * 2.0f / kWidth - 1.0f;
    m.m_Data[13] = (float(y) + 0.5f) * 2.0f / kHeight - 1.0f;
    return m;
}
void QuadColour(int i, uint8_t out[4])
{
    out[0] = uint8_t(5 + i % 250), out[1] = uint8_t((i * 7) % 256), out[2] = uint8_t((i * 13) % 256), out[3] = 255;
}

class InstancedQuadsOnMesa : public GfxDeviceGLESOnMesaTest
{
protected:
    static void SetUpTestSuite() { InitializeFastPropertyNames(); }
    GfxBuffer* positions = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    uint32_t savedFlags = InstancingSupportFlags, savedMax = MaxInstancingBufferSize, savedRuntime = RuntimeInstancingArraySize;

    void SetUp() override
    {
        GfxDeviceGLESOnMesaTest::SetUp();
        InitializeJobSystem(2);
        const float quad[] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, -0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0, 1};
        const uint16_t strip[] = {0, 1, 2, 3};
        positions = MakeBuffer(kBufferVertex, quad, sizeof(quad), 16);
        indices = MakeBuffer(kBufferIndex, strip, sizeof(strip), 2);
        VertexChannelsInfo layout = {};
        layout.channels[0] = {0, 0, 0, 4};
        declaration = device->GetVertexDeclaration(layout);
    }
    void TearDown() override
    {
        device->DeleteBuffer(positions);
        device->DeleteBuffer(indices);
        StopJobQueues();
        CleanupJobSystem();
        InstancingSupportFlags = savedFlags, MaxInstancingBufferSize = savedMax, RuntimeInstancingArraySize = savedRuntime;
        GfxDeviceGLESOnMesaTest::TearDown();
    }
    GfxBuffer* MakeBuffer(uint32_t target, const void* data, uint32_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = target, desc.stride = stride;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, data, size);
        return buffer;
    }
    void Install(GpuProgram* program, const GpuProgramParamTable& table, const ShaderPropertySheet& sheet)
    {
        dynamic_array<uint8_t> values(kMemTempAlloc);
        WriteParameterValues(table, &sheet, nullptr, BuiltinValueView(), values, 0, nullptr, nullptr);
        GpuProgram* programs[kGlslStageCount] = {nullptr, program};
        const GpuProgramParameters* tables[kGlslStageCount] = {nullptr, AsParameters(&table)};
        const uint8_t* buffers[kGlslStageCount] = {nullptr, values.data()};
        gles().SetShadersThreadable(programs, tables, buffers);
    }
    void BeginFrame()
    {
        device->BeginFrame();
        device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GfxRasterState raster;
        raster.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthFunc = 8;
        depth.depthWrite = 0;
        device->SetDepthState(device->CreateDepthState(depth));
    }
    std::vector<uint8_t> EndFrame(const char* artifact)
    {
        std::vector<uint8_t> pixels = Read(kWidth, kHeight);
        device->EndFrame();
        device->PresentFrame(0);
        if (const char* folder = std::getenv("VX_TEST_ARTIFACTS"); folder != nullptr && !frames.empty())
            host::gl::WritePng(std::string(folder) + "/" + artifact, frames.back());
        return pixels;
    }
    static bool Geometry(const RenderNode&, void* self, uint32_t, MeshDrawBuffers& geometry, GfxDrawArgs& range)
    {
        auto& test = *static_cast<InstancedQuadsOnMesa*>(self);
        geometry = MeshDrawBuffers();
        geometry.indexBuffer = test.indices;
        geometry.streamCount = 1;
        geometry.streams[0] = test.positions;
        geometry.strides[0] = 16;
        geometry.declaration = test.declaration;
        range = GfxDrawArgs();
        range.topology = 1, range.indexCount = 4, range.vertexCount = 4;
        return true;
    }
};

TEST_F(InstancedQuadsOnMesa, AThousandInstancedQuadsGiveTheFrameOfAThousandSingleDraws)
{
    static int32_t renderer = kGfxRendererOpenGLES3x;
    ScopedTableEdit<GfxDeviceQueries> rendererInstall(gGfxDeviceQueries, [](GfxDeviceQueries& q) { q.renderer = [] { return renderer; }; });
    UpdateInstancingSupportFlags();
    ASSERT_EQ(InstancingSupportFlags, 0b0111u);

    // Single draws: one program, its matrix and colour set per quad.
    GpuProgramCreateInfo singleInfo;
    GpuProgram* single = device->CreateGpuProgram(4, kSingleSource, &singleInfo);
    ASSERT_TRUE(single != nullptr && single->IsSupported());
    BeginFrame();
    ShaderPropertySheet perQuad(kMemTempAlloc);
    const FastPropertyName object = ResolveFastPropertyName("_Object"), color = ResolveFastPropertyName("_Color");
    perQuad.SetMatrix(object, Matrix4x4f::identity, 0);
    perQuad.SetVector(color, Vector4f(), 0);
    Install(single, *singleInfo.parameters, perQuad);
    GfxDrawArgs draw;
    draw.topology = 1, draw.indexCount = 4, draw.vertexCount = 4;
    const uint32_t strides[] = {16};
    for (int i = 0; i < kQuads; ++i)
    {
        uint8_t c[4];
        QuadColour(i, c);
        perQuad.SetMatrix(object, QuadMatrix(i), 0);
        perQuad.SetVector(color, Vector4f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f), 0);
        device->SetShaderPropertiesCopied(perQuad);
        device->DrawBuffers(indices, kGfxIndexFormat16, &positions, strides, 1, &draw, 1, declaration);
    }
    const std::vector<uint8_t> singleFrame = EndFrame("quads-single-draws.png");
    EXPECT_EQ(device->GetFrameStats().drawCalls, uint32_t(kQuads));

    // Instanced: sprite nodes carry the colour, the matrices come from the nodes.
    GpuProgramCreateInfo info;
    GpuProgram* instanced = device->CreateGpuProgram(4, kInstancedSource, &info);
    ASSERT_TRUE(instanced != nullptr && instanced->IsSupported());
    const GpuProgramParamTable& table = *info.parameters;
    const GpuProgramParamTable* stages[6] = {nullptr, &table};
    InstancingLayoutState layout;
    BuildInstancingLayoutForStages(layout, stages, nullptr);
    ASSERT_TRUE(layout.dynamicArraySize);
    ASSERT_EQ(layout.entries.size(), 2u);
    ASSERT_LT(layout.maxInstanceCount, uint32_t(kQuads)); // two chunks on a 64 KiB block limit
    for (uint64_t key : layout.buffers)
        device->UpdateConstantBuffer(key, nullptr, 0); // as the shader loader declares its buffers

    static constexpr SpriteRendererServices kSprites = {nullptr, &SpriteDraw};
    ScopedSlotInstall<const SpriteRendererServices> sprites(gSpriteRendererServices, &kSprites);
    HandQueue nodes;
    std::vector<SpriteNodeData> spriteData(kQuads);
    std::vector<InstanceRecord> records;
    for (int i = 0; i < kQuads; ++i)
    {
        uint8_t c[4];
        QuadColour(i, c);
        spriteData[i] = {{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f}, 0, 0};
        RenderNode& node = nodes.Add();
        node.transform.worldMatrix = QuadMatrix(i);
        node.drawCallback = &SpriteDraw;
        node.nodeData = &spriteData[i];
        records.push_back({{uint32_t(i), 0, 0, 0}});
    }
    BeginFrame();
    const uint32_t drawsBefore = device->GetFrameStats().drawCalls;
    ShaderPropertySheet none(kMemTempAlloc);
    Install(instanced, table, none);
    DrawInstancedNodes(layout, *device, nodes.queue, records.data(), uint32_t(records.size()), this, &Geometry);
    nodes.queue.WaitForJobs();
    const std::vector<uint8_t> instancedFrame = EndFrame("quads-instanced.png");
    EXPECT_EQ(device->GetFrameStats().drawCalls - drawsBefore, 2u); // two chunks of the 64 KiB block
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));

    // Both frames against the pixels worked out here: each quad's colour on its one pixel.
    std::vector<uint8_t> expected(size_t(kWidth) * kHeight * 4, 0);
    for (size_t p = 3; p < expected.size(); p += 4)
        expected[p] = 255;
    for (int i = 0; i < kQuads; ++i)
        QuadColour(i, &expected[(size_t(2 + i / kColumns) * kWidth + size_t(2 + i % kColumns)) * 4]);
    int wrongSingle = 0, wrongInstanced = 0;
    for (size_t p = 0; p < expected.size(); ++p)
        wrongSingle += singleFrame[p] != expected[p], wrongInstanced += instancedFrame[p] != expected[p];
    EXPECT_EQ(wrongSingle, 0);
    EXPECT_EQ(wrongInstanced, 0);
    EXPECT_EQ(instancedFrame, singleFrame);

    device->DestroyGpuProgram(single);
    device->DestroyGpuProgram(instanced);
}
} // namespace
