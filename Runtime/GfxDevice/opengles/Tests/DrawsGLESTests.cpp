#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
const char kPositionOnly[] = "#version 300 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1); }\n#endif\n";

// The device's draws on the scriptable driver, with a program that reads positions.
class DrawsGLESTest : public GLESDriverTest
{
protected:
    std::unique_ptr<GfxDeviceGLES> device;
    GfxDevice* previousRealDevice = GetUncheckedRealGfxDevice();
    GpuProgramCreateInfo info;
    std::unique_ptr<GlslGpuProgramGLES> program;
    GpuProgramParamTable table;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;

    void SetUp() override
    {
        GLESDriverTest::SetUp();
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(kGLContextLevelES30, FakeGLES::Resolve));
        SetRealGfxDevice(device.get());
        driver.integers[GL_COMPILE_STATUS] = 1;
        driver.integers[GL_LINK_STATUS] = 1;
        GetGraphicsCaps().gles.maxVertexAttributes = 15;
        program = std::make_unique<GlslGpuProgramGLES>(kPositionOnly, sizeof(kPositionOnly) - 1, info);
        ASSERT_EQ(program->channelMask, 1);
        vertices = MakeBuffer(kBufferVertex, 16 * 200);
        indices = MakeBuffer(kBufferIndex, 64);
        VertexChannelsInfo layout;
        layout.channels[0] = {0, 0, 0, 4};
        declaration = device->GetVertexDeclaration(layout);
        driver.calls.clear();
    }
    void TearDown() override
    {
        device->DeleteBuffer(vertices);
        device->DeleteBuffer(indices);
        SetRealGfxDevice(previousRealDevice);
        program.reset();
        device.reset();
        GLESDriverTest::TearDown();
    }
    GfxBuffer* MakeBuffer(uint32_t flags, uint32_t size)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = flags, desc.stride = 16;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        std::vector<uint8_t> zeros(size);
        device->UpdateBuffer(buffer, zeros.data(), size);
        return buffer;
    }
    void Install()
    {
        GpuProgram* programs[kGlslStageCount] = {nullptr, program.get()};
        const GpuProgramParameters* tables[kGlslStageCount] = {nullptr, AsParameters(&table)};
        const uint8_t* values[kGlslStageCount] = {};
        device->SetShadersThreadable(programs, tables, values);
    }
    void Draw(GfxBuffer* indexBuffer, const std::vector<GfxDrawArgs>& records)
    {
        GfxBuffer* streams[] = {vertices};
        const uint32_t strides[] = {16};
        device->DrawBuffers(indexBuffer, kGfxIndexFormat16, streams, strides, 1, records.data(), int32_t(records.size()), declaration);
    }
    static GfxDrawArgs Record(uint32_t topology, uint32_t indexCount, uint32_t baseVertex, uint32_t vertexCount, uint32_t instances = 0)
    {
        GfxDrawArgs draw;
        draw.topology = topology, draw.indexCount = indexCount, draw.baseVertex = baseVertex, draw.vertexCount = vertexCount;
        draw.instanceCount = instances;
        return draw;
    }
};

TEST_F(DrawsGLESTest, WithoutBaseVertexDrawsEachNewBaseVertexRebindsTheAttributes)
{
    GetGraphicsCaps().gles.hasBaseVertex = false;
    Install();
    Draw(indices, {Record(0, 3, 0, 3), Record(0, 3, 100, 3), Record(0, 3, 100, 3)});
    // Position at offset 0, then 100 vertices of 16 bytes further; the third record binds nothing.
    std::vector<std::string> pointers;
    for (const std::string& call : driver.calls)
        if (call.rfind("glVertexAttribPointer(0,", 0) == 0)
            pointers.push_back(call);
    EXPECT_EQ(pointers, (std::vector<std::string>{"glVertexAttribPointer(0, 4, 5126, 0, 16, null)", "glVertexAttribPointer(0, 4, 5126, 0, 16, ptr)"}))
        << ::testing::PrintToString(driver.calls);
    EXPECT_EQ(driver.CountCalls("glDrawElements"), 3);
    EXPECT_EQ(driver.CountCalls("glDrawElementsBaseVertex"), 0);

    // With base-vertex draws the attributes are bound once and the driver adds the base.
    GetGraphicsCaps().gles.hasBaseVertex = true;
    device->InvalidateState();
    Install();
    driver.calls.clear();
    Draw(indices, {Record(0, 3, 0, 3), Record(0, 3, 100, 3)});
    EXPECT_EQ(driver.CountCalls("glVertexAttribPointer"), 1);
    EXPECT_TRUE(driver.Called("glDrawElementsBaseVertex(4, 3, 5123, null, 100)")) << ::testing::PrintToString(driver.calls);
}

TEST_F(DrawsGLESTest, TheDrawLoopCountsBatchesDrawCallsAndPrimitives)
{
    Install();
    device->GetFrameStats().Reset();
    Draw(indices, {Record(0, 7, 0, 4, 0), Record(1, 1, 0, 2, 3)});
    Draw(nullptr, {Record(5, 0, 0, 10, 2)});
    const GfxFrameStats& stats = device->GetFrameStats();
    EXPECT_EQ(stats.batches, 2u);
    EXPECT_EQ(stats.drawCalls, 3u);
    // 7 indices make 2 triangles; a strip of 1 index none; 10 points twice.
    EXPECT_EQ(stats.triangles, 2u + 0u + 20u);
    EXPECT_EQ(stats.primitives, stats.triangles);
    EXPECT_EQ(stats.vertices, 4u + 2u * 3u + 10u * 2u);
    EXPECT_TRUE(driver.Called("glDrawArraysInstanced(0, 0, 10, 2)")) << ::testing::PrintToString(driver.calls);

    // Without a declaration nothing is drawn nor counted.
    driver.calls.clear();
    GfxBuffer* streams[] = {vertices};
    const uint32_t strides[] = {16};
    const GfxDrawArgs record = Record(0, 3, 0, 3);
    device->DrawBuffers(indices, kGfxIndexFormat16, streams, strides, 1, &record, 1, nullptr);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(stats.drawCalls, 3u);
}

TEST_F(DrawsGLESTest, PrimitivesAreCountedByTopology)
{
    Install();
    struct Case
    {
        uint32_t topology, vertices;
        uint64_t primitives;
    };
    for (const Case& c : {Case{0, 7, 2}, Case{1, 1, 0}, Case{1, 5, 3}, Case{2, 6, 2}, Case{3, 5, 2}, Case{4, 5, 4}, Case{4, 0, 0}, Case{5, 10, 10},
                          Case{6, 9, 0}})
    {
        device->GetFrameStats().Reset();
        Draw(nullptr, {Record(c.topology, 0, 0, c.vertices)});
        EXPECT_EQ(device->GetFrameStats().primitives, c.primitives) << c.topology << " " << c.vertices;
    }
}

TEST_F(DrawsGLESTest, ADrawRecordsTheUseOfItsIndexBufferAndKeepsTheWorldViewProduct)
{
    Install();
    Matrix4x4f view = Matrix4x4f::identity, world = Matrix4x4f::identity;
    view.Get(0, 3) = 7.0f;
    world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = 2.0f;
    world.Get(1, 3) = 3.0f;
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    Draw(indices, {Record(0, 3, 0, 3)});
    EXPECT_TRUE(static_cast<BufferGLES*>(indices)->GetData()->IsInFlight());
    // View × world: scale 2, translation (7, 3, 0).
    Matrix4x4f expected = world;
    expected.Get(0, 3) = 7.0f;
    const Matrix4x4f& product = device->GetWorldViewMatrix();
    EXPECT_EQ(std::vector<float>(product.GetPtr(), product.GetPtr() + 16), std::vector<float>(expected.GetPtr(), expected.GetPtr() + 16));
}

TEST_F(DrawsGLESTest, ConstantBufferBindingsStayWithUnchangedKeysAndResetOnInstall)
{
    ConstantBufferList& buffers = device->GetConstantBuffers();
    const uint64_t key = ConstantBufferList::MakeKey(3, 16);
    const uint32_t index = buffers.FindOrCreate(key, nullptr, 0);
    buffers.SetBinding(int32_t(index), 2);
    device->SetConstantBuffers(&key, &key, 1, 2);
    EXPECT_EQ(buffers.GetRecord(index).binding, 2) << "the same key keeps its binding";
    Install();
    EXPECT_EQ(buffers.GetRecord(index).binding, -1) << "a new program binds its own buffers";
}

TEST_F(DrawsGLESTest, AStereoInstancedRecordDrawsBothEyesAndCountsOnce)
{
    Install();
    device->GetFrameStats().Reset();
    GfxBuffer* streams[] = {vertices};
    const uint32_t strides[] = {16};
    const GfxDrawArgs records[] = {Record(0, 0, 0, 6, 0), Record(0, 0, 0, 3, 3)};
    device->DrawRecords(nullptr, kGfxIndexFormat16, streams, strides, 1, records, 2, declaration, true);
    EXPECT_TRUE(driver.Called("glDrawArraysInstanced(4, 0, 6, 2)")) << ::testing::PrintToString(driver.calls);
    EXPECT_TRUE(driver.Called("glDrawArraysInstanced(4, 0, 3, 6)"));
    EXPECT_EQ(device->GetFrameStats().vertices, 6u + 3u * 3u);
    EXPECT_EQ(device->GetFrameStats().triangles, 2u + 3u);
}

TEST_F(DrawsGLESTest, InstallingFollowsTheProgramsKindWhileBuiltinBindingsFollowTheTable)
{
    table.builtinMatrices[2].index = 7;
    table.builtinMatrices[5].index = 0;
    GpuProgram other; // a program of no back end's kind
    GpuProgram* programs[kGlslStageCount] = {nullptr, &other};
    const GpuProgramParameters* tables[kGlslStageCount] = {nullptr, AsParameters(&table)};
    const uint8_t* values[kGlslStageCount] = {};
    device->SetShadersThreadable(programs, tables, values);
    EXPECT_EQ(device->GetCurrentProgram(), nullptr);
    for (int32_t slot = 0; slot < kBuiltinMatrixParamSlotCount; ++slot)
        EXPECT_EQ(device->GetBuiltinBinding(slot), slot == 2 || slot == 5 ? &table.builtinMatrices[slot] : nullptr) << slot;
    EXPECT_FALSE(device->IsShaderActive(kGlslStageVertex));

    const uint32_t stamp = device->GetApplyStamp();
    Install();
    EXPECT_EQ(device->GetCurrentProgram(), program.get());
    EXPECT_TRUE(program->IsRebindPending());
    EXPECT_EQ(device->GetApplyStamp(), stamp + 1);
    EXPECT_TRUE(device->IsShaderActive(kGlslStageFragment));
    EXPECT_FALSE(device->IsShaderActive(kGlslStageGeometry));

    GpuProgram* none[kGlslStageCount] = {};
    const GpuProgramParameters* noTables[kGlslStageCount] = {};
    device->SetShadersThreadable(none, noTables, values);
    EXPECT_EQ(device->GetCurrentProgram(), nullptr);
    for (int32_t slot = 0; slot < kBuiltinMatrixParamSlotCount; ++slot)
        EXPECT_EQ(device->GetBuiltinBinding(slot), nullptr);
}

TEST_F(DrawsGLESTest, NullGeometryAndProceduralDraws)
{
    Install();
    device->DrawNullGeometry(5, 6, 1);
    EXPECT_TRUE(driver.Called("glDrawArrays(0, 0, 6)")) << ::testing::PrintToString(driver.calls);
    driver.calls.clear();
    device->DrawNullGeometryIndirect(0, 12345, 0); // no compute buffer has the id
    EXPECT_TRUE(driver.calls.empty()) << ::testing::PrintToString(driver.calls);
    device->DrawProceduralIndexed(nullptr, 0, 6, 1);
    EXPECT_TRUE(driver.calls.empty());
    indices->indexFormat = kGfxIndexFormat32;
    device->DrawProceduralIndexed(indices, 0, 6, 4);
    EXPECT_TRUE(driver.Called("glDrawElementsInstanced(4, 6, 5125, null, 4)")) << ::testing::PrintToString(driver.calls);
}

TEST_F(DrawsGLESTest, TexturesBindOnTheirUnitsAndTakeTheirSamplingSettings)
{
    GetGraphicsCaps().maxTexUnits = 8;
    GfxTextureSettings settings;
    settings.filterMode = 0, settings.wrapU = 1, settings.wrapV = 1;
    device->SetTextureParams(TextureID{5}, 2, &settings);
    EXPECT_TRUE(driver.Called(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST}))) << ::testing::PrintToString(driver.calls);
    EXPECT_TRUE(driver.Called(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE})));
    const TextureRecordGLES* record = device->GetOrCreateTextureRecord(TextureID{5});
    ASSERT_NE(record->name, 0u);
    EXPECT_TRUE(driver.Called(GLCall("glBindTexture", {GL_TEXTURE_2D, record->name})));

    // Dimensions outside 2D to cube array and ids past the table do nothing but the table's message.
    driver.calls.clear();
    device->SetTextureParams(TextureID{6}, 7, &settings);
    device->SetTextureParams(TextureID{0x100000}, 2, &settings);
    EXPECT_EQ(driver.CountCalls("glTexParameteri"), 0);
    EXPECT_EQ(Logged("Resource ID out of range in GetResource: 1048576", LogType_Error), 1);

    // A known texture binds its name on the record's unit; an unknown or out-of-range id binds none.
    driver.calls.clear();
    const GfxTextureParam bindings[] = {{3, -1, 0, 5}, {4, -1, 0, 0x100001}};
    device->SetTextures(kGlslStageFragment, 2, bindings);
    EXPECT_TRUE(driver.Called(GLCall("glActiveTexture", {GL_TEXTURE0 + 3})));
    EXPECT_TRUE(driver.Called(GLCall("glBindTexture", {GL_TEXTURE_2D, record->name}))) << ::testing::PrintToString(driver.calls);
    EXPECT_EQ(device->GetDeviceState().units[3].name, record->name);
    // GL already has no texture there, so only the device's record changes.
    EXPECT_EQ(device->GetDeviceState().units[4].name, 0u);
    EXPECT_EQ(device->GetDeviceState().units[4].target, GLenum(GL_TEXTURE_2D));
}

class DrawBufferSwitchGLESTest : public GLESDriverTest
{
};

TEST_F(DrawBufferSwitchGLESTest, TheSwitchNamesTheRightOrLeftBackBuffer)
{
    for (const auto& [level, calls] : {std::pair{kGLContextLevelES30, std::vector<std::string>{"glDrawBuffers(1, ptr)", "glDrawBuffers(1, ptr)"}},
                                       std::pair{kGLContextLevelGL45, std::vector<std::string>{GLCall("glDrawBuffer", {0x0403}),
                                                                                               GLCall("glDrawBuffer", {0x0402})}}})
    {
        auto device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(level, FakeGLES::Resolve));
        driver.calls.clear();
        device->SetDrawBufferEnabled(0, true);
        device->SetDrawBufferEnabled(0, false);
        EXPECT_EQ(driver.calls, calls) << level;
    }
}

// ---- On the host's GL ----

class DrawsGLESOnMesaTest : public GfxDeviceGLESOnMesaTest
{
protected:
    static void SetUpTestSuite() { InitializeFastPropertyNames(); }
    // The program's values from a sheet, as the shader side writes them.
    static dynamic_array<uint8_t> Values(const GpuProgramParamTable& table, const ShaderPropertySheet& sheet)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteParameterValues(table, &sheet, nullptr, BuiltinValueView(), bytes, 0, nullptr, nullptr);
        return bytes;
    }
    void Install(GpuProgram* program, const GpuProgramParamTable& table, const uint8_t* values)
    {
        GpuProgram* programs[kGlslStageCount] = {nullptr, program};
        const GpuProgramParameters* tables[kGlslStageCount] = {nullptr, AsParameters(&table)};
        const uint8_t* valueBuffers[kGlslStageCount] = {nullptr, values};
        gles().SetShadersThreadable(programs, tables, valueBuffers);
    }
};

TEST_F(DrawsGLESOnMesaTest, AQuadInstalledAndDrawnThroughTheDeviceCoversExactlyItsPixels)
{
    GpuProgramCreateInfo info;
    GpuProgram* program = device->CreateGpuProgram(4, kVertexColourTimesColorSource, &info);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(program->kind, kGpuProgramKindGLES);
    const GpuProgramParamTable& table = *info.parameters;
    ASSERT_EQ(table.values.size(), 1u);

    const float positions[] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, -0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0, 1};
    uint8_t colours[16];
    for (int v = 0; v < 4; ++v)
        colours[v * 4 + 0] = 200, colours[v * 4 + 1] = 100, colours[v * 4 + 2] = 50, colours[v * 4 + 3] = 255;
    const uint16_t quad[] = {0, 1, 2, 3};
    GfxBuffer* streams[] = {MakeBuffer(kBufferVertex, positions, sizeof(positions), 16), MakeBuffer(kBufferVertex, colours, sizeof(colours), 4)};
    GfxBuffer* indices = MakeBuffer(kBufferIndex, quad, sizeof(quad), 2);
    VertexChannelsInfo layout;
    layout.channels[0] = {0, 0, 0, 4}; // stream 0, float x4
    layout.channels[3] = {1, 0, 2, 4}; // stream 1, UNorm8 x4
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    EXPECT_EQ(device->GetVertexDeclaration(layout), declaration);

    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(ResolveFastPropertyName("_Color"), Vector4f(1, 1, 1, 1), 0);
    const dynamic_array<uint8_t> values = Values(table, sheet);

    const uint8_t clear[4] = {0, 0, 255, 255};
    device->BeginFrame();
    device->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    Install(program, table, values.data());
    GfxRasterState raster;
    raster.cullMode = 0;
    device->SetRasterState(device->CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthFunc = 8; // always
    depth.depthWrite = 0;
    device->SetDepthState(device->CreateDepthState(depth));
    GfxDrawArgs record;
    record.topology = 1, record.indexCount = 4, record.vertexCount = 4;
    const uint32_t strides[] = {16, 4};
    device->DrawBuffers(indices, kGfxIndexFormat16, streams, strides, 2, &record, 1, declaration);
    const std::vector<uint8_t> pixels = Read(64, 48);
    device->EndFrame();
    device->PresentFrame(0);
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(device->GetFrameStats().drawCalls, 1u);

    // NDC -0.5..0.5 covers pixel centres x 16..47 of 64 and rows 12..35 of 48.
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 16 && x < 48 && y >= 12 && y < 36;
            const uint8_t expected[4] = {uint8_t(inside ? 200 : clear[0]), uint8_t(inside ? 100 : clear[1]), uint8_t(inside ? 50 : clear[2]), 255};
            wrong += std::memcmp(&pixels[size_t(y * 64 + x) * 4], expected, 4) != 0;
        }
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(frames.size(), 1u);

    for (GfxBuffer* buffer : {streams[0], streams[1], indices})
        device->DeleteBuffer(buffer);
    device->DestroyGpuProgram(program);
    EXPECT_EQ(gles().GetCurrentProgram(), nullptr);
}

TEST_F(DrawsGLESOnMesaTest, TheViewGroupSendsViewAndInverseAndTheProjectionGroupItsOwn)
{
    const char source[] = "#version 300 es\nprecision highp float;\n"
                          "#ifdef VERTEX\n"
                          "uniform mat4 vexal_MatrixV;\nuniform mat4 vexal_MatrixInvV;\nuniform mat4 glstate_matrix_projection;\n"
                          "void main() { gl_Position = vexal_MatrixV * vexal_MatrixInvV * glstate_matrix_projection * vec4(1.0); }\n"
                          "#endif\n"
                          "#ifdef FRAGMENT\nlayout(location = 0) out highp vec4 r;\nvoid main() { r = vec4(1); }\n#endif\n";
    GpuProgramCreateInfo info;
    auto* program = static_cast<GlslGpuProgramGLES*>(device->CreateGpuProgram(4, source, &info));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParamTable& table = *info.parameters;
    for (int32_t slot : {2, 3, 4})
        ASSERT_GE(table.builtinMatrices[slot].index, 0) << slot;

    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = 7.0f;
    Matrix4x4f inverseView = Matrix4x4f::identity;
    inverseView.Get(0, 3) = -7.0f;
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.Get(0, 0) = 0.5f;
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    Install(program, table, nullptr);
    device->DrawNullGeometry(5, 1, 1);

    auto getUniform = reinterpret_cast<void (*)(GLuint, GLint, GLfloat*)>(ResolveGLEntryPoint("glGetUniformfv"));
    ASSERT_NE(getUniform, nullptr);
    const GLuint linked = program->GetCurrentVariant()->program;
    auto read = [&](const char* name) {
        std::vector<float> out(16, 0.0f);
        getUniform(linked, gles().GetGL().glGetUniformLocation(linked, name), out.data());
        return out;
    };
    EXPECT_EQ(read("vexal_MatrixV"), std::vector<float>(view.GetPtr(), view.GetPtr() + 16));
    EXPECT_EQ(read("vexal_MatrixInvV"), std::vector<float>(inverseView.GetPtr(), inverseView.GetPtr() + 16));
    const std::vector<float> sentProjection = read("glstate_matrix_projection");
    EXPECT_NE(sentProjection, std::vector<float>(16, 0.0f));

    // A new view leaves the projection as it is in the program.
    const float mark[16] = {-9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9};
    gles().GetGL().glUniformMatrix4fv(gles().GetGL().glGetUniformLocation(linked, "glstate_matrix_projection"), 1, GL_FALSE, mark);
    view.Get(0, 3) = 1.0f;
    device->SetViewMatrix(view);
    device->DrawNullGeometry(5, 1, 1);
    EXPECT_EQ(read("glstate_matrix_projection"), std::vector<float>(mark, mark + 16));
    device->SetProjectionMatrix(projection);
    device->DrawNullGeometry(5, 1, 1);
    EXPECT_EQ(read("glstate_matrix_projection"), sentProjection);
    device->DestroyGpuProgram(program);
}

TEST_F(DrawsGLESOnMesaTest, BuiltinMatricesAndLooseValuesReachTheProgram)
{
    const char source[] = "#version 300 es\nprecision highp float;\n"
                          "#ifdef VERTEX\n"
                          "uniform mat4 vexal_ObjectToWorld;\nuniform mat4 vexal_WorldToObject;\nuniform vec4 hlslcc_mtx4x4vexal_MatrixVP[4];\n"
                          "uniform mat3 _Rot;\n"
                          "void main() { gl_Position = vexal_ObjectToWorld * vexal_WorldToObject * vec4(_Rot[0], 1.0) + hlslcc_mtx4x4vexal_MatrixVP[1]; }\n"
                          "#endif\n"
                          "#ifdef FRAGMENT\nlayout(location = 0) out highp vec4 r;\nvoid main() { r = vec4(1); }\n#endif\n";
    GpuProgramCreateInfo info;
    auto* program = static_cast<GlslGpuProgramGLES*>(device->CreateGpuProgram(4, source, &info));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParamTable& table = *info.parameters;
    for (int32_t slot : {0, 1, 5})
        EXPECT_GE(table.builtinMatrices[slot].index, 0) << slot;
    EXPECT_TRUE(table.builtinMatrices[5].vectorised);

    // A world matrix of scale 2 and a translation, its inverse worked out by hand.
    Matrix4x4f world = Matrix4x4f::identity;
    world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = 2.0f;
    world.Get(0, 3) = 3.0f, world.Get(1, 3) = -4.0f, world.Get(2, 3) = 5.0f;
    Matrix4x4f inverse = Matrix4x4f::identity;
    inverse.Get(0, 0) = inverse.Get(1, 1) = inverse.Get(2, 2) = 0.5f;
    inverse.Get(0, 3) = -1.5f, inverse.Get(1, 3) = 2.0f, inverse.Get(2, 3) = -2.5f;
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = 7.0f;

    Matrix4x4f rotation;
    for (int i = 0; i < 16; ++i)
        rotation.GetPtr()[i] = float(i + 1);
    ShaderPropertySheet sheet(kMemTempAlloc);
    const int index = sheet.AddNewProperty(ResolveFastPropertyName("_Rot"), kShaderPropMatrix, 1);
    ASSERT_GE(index, 0);
    std::memcpy(const_cast<uint8_t*>(sheet.GetValueBuffer()) + sheet.GetValueOffset(index), rotation.GetPtr(), 64);
    const dynamic_array<uint8_t> values = Values(table, sheet);

    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    Install(program, table, values.data());
    device->DrawNullGeometry(5, 1, 1);

    auto getUniform = reinterpret_cast<void (*)(GLuint, GLint, GLfloat*)>(ResolveGLEntryPoint("glGetUniformfv"));
    ASSERT_NE(getUniform, nullptr);
    const GLuint linked = program->GetCurrentVariant()->program;
    auto read = [&](const char* name, int count) {
        std::vector<float> out(static_cast<size_t>(count), 0.0f);
        getUniform(linked, gles().GetGL().glGetUniformLocation(linked, name), out.data());
        return out;
    };
    EXPECT_EQ(read("vexal_ObjectToWorld", 16), std::vector<float>(world.GetPtr(), world.GetPtr() + 16));
    EXPECT_EQ(read("vexal_WorldToObject", 16), std::vector<float>(inverse.GetPtr(), inverse.GetPtr() + 16));
    // The view-projection's second column, as the program declares it in vectors.
    const Matrix4x4f& vp = device->GetBuiltinParamValues().matrices[kBuiltinMatrixViewProjection];
    EXPECT_EQ(read("hlslcc_mtx4x4vexal_MatrixVP[1]", 4), std::vector<float>(vp.GetPtr() + 4, vp.GetPtr() + 8));
    EXPECT_EQ(read("_Rot", 9), (std::vector<float>{1, 2, 3, 5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));

    // Only the groups that changed are sent again: mark the uploaded values, move the world
    // matrix, and the view-projection keeps the mark while the object matrices follow.
    const GLint vpRow = gles().GetGL().glGetUniformLocation(linked, "hlslcc_mtx4x4vexal_MatrixVP[1]");
    const float mark[4] = {-9, -9, -9, -9};
    gles().GetGL().glUniform4fv(vpRow, 1, mark);
    world.Get(0, 3) = 1.0f;
    device->SetWorldMatrix(world);
    device->DrawNullGeometry(5, 1, 1);
    EXPECT_EQ(read("vexal_ObjectToWorld", 16), std::vector<float>(world.GetPtr(), world.GetPtr() + 16));
    EXPECT_EQ(read("hlslcc_mtx4x4vexal_MatrixVP[1]", 4), std::vector<float>(mark, mark + 4)) << "the view-projection did not change";
    device->SetViewMatrix(view);
    device->DrawNullGeometry(5, 1, 1);
    EXPECT_EQ(read("hlslcc_mtx4x4vexal_MatrixVP[1]", 4), std::vector<float>(vp.GetPtr() + 4, vp.GetPtr() + 8));
    device->DestroyGpuProgram(program);
}
} // namespace
