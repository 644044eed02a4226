#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESOnMesaTest.h"

namespace
{
// The program class on the scriptable driver: every compile and link succeeds unless a test says.
class GlslProgramTest : public GLESDriverTest
{
protected:
    std::unique_ptr<GfxDeviceGLES> device;
    GfxDevice* previousRealDevice = GetUncheckedRealGfxDevice();
    GpuProgramCreateInfo info; // the device test's record; Make gives each program its own with info's name
    std::list<GpuProgramCreateInfo> records;

    void SetUp() override
    {
        GLESDriverTest::SetUp();
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(kGLContextLevelES30, FakeGLES::Resolve));
        SetRealGfxDevice(device.get());
        driver.integers[GL_COMPILE_STATUS] = 1;
        driver.integers[GL_LINK_STATUS] = 1;
        GetGraphicsCaps().gles.maxVertexAttributes = 15;
        info.name = "Test/Shader";
        driver.calls.clear();
    }
    void TearDown() override
    {
        SetRealGfxDevice(previousRealDevice);
        device.reset();
        GLESDriverTest::TearDown();
    }
    std::unique_ptr<GlslGpuProgramGLES> Make(const std::string& source)
    {
        driver.shaderSources.clear();
        GpuProgramCreateInfo& record = records.emplace_back();
        record.name = info.name;
        return std::make_unique<GlslGpuProgramGLES>(source.c_str(), source.size(), record);
    }
    // The names bound, in call order, as "location name".
    std::vector<std::string> Bound() const
    {
        std::vector<std::string> out;
        for (const std::string& call : driver.calls)
            if (call.rfind("glBindAttribLocation(", 0) == 0)
            {
                const size_t first = call.find(", ") + 2;
                out.push_back(call.substr(first, call.size() - 1 - first).replace(call.find(", ", first) - first, 2, " "));
            }
        return out;
    }
};

TEST_F(GlslProgramTest, TheSharedTextPrefixesEachStageBodyAndTheStagesCompileInTheirOwnSlots)
{
    auto program = Make("#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0); }\n#endif\n"
                        "#ifdef FRAGMENT\nout lowp vec4 c; void main() { c = vec4(1); }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(program->kind, 6);
    ASSERT_EQ(driver.shaderSources.size(), 2u);
    EXPECT_EQ(driver.shaderSources[0], "#version 300 es\n\nvoid main() { gl_Position = vec4(0); }");
    EXPECT_EQ(driver.shaderSources[1], "#version 300 es\n\nout lowp vec4 c; void main() { c = vec4(1); }");
    EXPECT_TRUE(driver.Called(GLCall("glCreateShader", {GL_VERTEX_SHADER})));
    EXPECT_TRUE(driver.Called(GLCall("glCreateShader", {GL_FRAGMENT_SHADER})));
    EXPECT_EQ(driver.CountCalls("glDeleteShader"), 2);
    EXPECT_TRUE(program->HasStage(kGlslStageVertex) && program->HasStage(kGlslStageFragment));
    EXPECT_FALSE(program->HasStage(kGlslStageGeometry));
    ASSERT_EQ(program->GetVariants().size(), 1u);
    EXPECT_EQ(device->GetDeviceState().program, program->GetVariants()[0].program);

    // Without a vertex block the whole text is the fragment stage's shared part.
    auto fragmentOnly = Make("#version 300 es\nprecision mediump float;\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n");
    ASSERT_EQ(driver.shaderSources.size(), 1u);
    EXPECT_EQ(driver.shaderSources[0], "#version 300 es\nprecision mediump float;\n\nvoid main() {}");
    EXPECT_FALSE(fragmentOnly->HasStage(kGlslStageVertex));
}

TEST_F(GlslProgramTest, AttributesTakeLocationsInTableOrderAndSetTheirChannels)
{
    auto program = Make("#ifdef VERTEX\nin vec4 in_TEXCOORD0; in vec4 in_COLOR0; in vec4 in_POSITION0; in vec4 in_BLENDINDICES0;\n"
                        "void main() {}\n#endif\n");
    EXPECT_EQ(Bound(), (std::vector<std::string>{"0 in_POSITION0", "1 in_COLOR0", "2 in_TEXCOORD0", "3 in_BLENDINDICES0"}));
    EXPECT_EQ(program->channelMask, (1 << 0) | (1 << 3) | (1 << 4) | (1 << 13));
    EXPECT_EQ(records.back().channelMask, program->channelMask);

    // One over the limit: the rest get no location and the mask stays all ones.
    GetGraphicsCaps().gles.maxVertexAttributes = 2;
    driver.calls.clear();
    GpuProgramCreateInfo second;
    const std::string three = "#ifdef VERTEX\nin_POSITION0 in_NORMAL0 in_TANGENT0\n#endif\n";
    auto limited = std::make_unique<GlslGpuProgramGLES>(three.c_str(), three.size(), second);
    EXPECT_EQ(Bound(), (std::vector<std::string>{"0 in_POSITION0", "1 in_NORMAL0"}));
    EXPECT_EQ(Logged("Shader uses too many vertex attributes for this platform (max is 2)", LogType_Error), 1);
    EXPECT_EQ(limited->channelMask, -1);
    EXPECT_TRUE(limited->IsSupported());
}

TEST_F(GlslProgramTest, TheInstancingTokenIsOverwrittenInPlaceFromTheThirdOccurrenceOn)
{
    GetGraphicsCaps().gles.runtimeInstancingArraySize = 2;
    const std::string token = kInstancingArraySizeToken;
    const std::string vertex = "#ifndef " + token + "\n#define " + token + " 1\n#endif\nuniform vec4 a[" + token + "];\n";
    // The fragment stage names the token only twice: saved, nothing overwritten.
    const std::string fragment = "#define " + token + " 9\n// " + token + "\n";
    auto program = Make("#ifdef VERTEX\n" + vertex + "#endif\n#ifdef FRAGMENT\n" + fragment + "#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const std::string padded = "2" + std::string(34, ' ');
    EXPECT_EQ(PadInstancingArraySize(2), padded);
    ASSERT_EQ(program->GetTokenOffsets(kGlslStageVertex).size(), 1u);
    EXPECT_TRUE(program->GetTokenOffsets(kGlslStageFragment).empty());
    const std::string savedVertex(program->GetStageSource(kGlslStageVertex).c_str());
    EXPECT_EQ(savedVertex.substr(program->GetTokenOffsets(kGlslStageVertex)[0], 35), token);
    std::string expectedVertex = savedVertex;
    expectedVertex.replace(program->GetTokenOffsets(kGlslStageVertex)[0], 35, padded);
    ASSERT_EQ(driver.shaderSources.size(), 2u);
    EXPECT_EQ(driver.shaderSources[0], expectedVertex);
    EXPECT_EQ(driver.shaderSources[1], std::string(program->GetStageSource(kGlslStageFragment).c_str()));

    // Sizes 2, 32 and 2 again link two more programs, kept sorted by size.
    driver.calls.clear();
    driver.shaderSources.clear();
    EXPECT_TRUE(program->SelectVariant(2));
    EXPECT_TRUE(program->SelectVariant(32));
    EXPECT_TRUE(program->SelectVariant(2));
    EXPECT_FALSE(program->SelectVariant(2));
    EXPECT_EQ(driver.CountCalls("glLinkProgram"), 2);
    std::string thirtyTwo = savedVertex;
    thirtyTwo.replace(program->GetTokenOffsets(kGlslStageVertex)[0], 35, "32" + std::string(33, ' '));
    EXPECT_EQ(driver.shaderSources[2], thirtyTwo);
    ASSERT_EQ(program->GetVariants().size(), 3u);
    EXPECT_EQ(program->GetVariants()[1].instancingArraySize, 2);
    EXPECT_EQ(program->GetVariants()[2].instancingArraySize, 32);
    EXPECT_EQ(program->GetCurrentVariant(), &program->GetVariants()[1]);
    EXPECT_EQ(device->GetDeviceState().program, program->GetVariants()[2].program); // made current when linked

    // A smaller size goes in front of the rest.
    EXPECT_TRUE(program->SelectVariant(-1));
    EXPECT_EQ(program->GetVariants()[0].instancingArraySize, -1);
    EXPECT_EQ(program->GetVariants()[1].instancingArraySize, 0);
}

TEST_F(GlslProgramTest, AProgramWithoutTheTokenKeepsOneVariantAndDrawsBindItOnlyWhenPending)
{
    auto program = Make("#ifdef VERTEX\nvoid main() {}\n#endif\n");
    EXPECT_FALSE(program->SelectVariant(8));
    EXPECT_EQ(program->GetVariants().size(), 1u);
    device->GetDeviceState().ApplyProgram(device->GetGL(), 0, false, 0, 0);
    GpuProgramParamTable table;
    program->PrepareForDraw(5, table, 8);
    EXPECT_EQ(device->GetDeviceState().program, 0u);
    program->MarkRebindPending();
    program->PrepareForDraw(6, table, 8);
    EXPECT_FALSE(program->IsRebindPending());
    EXPECT_EQ(device->GetDeviceState().program, program->GetVariants()[0].program);
    EXPECT_EQ(program->GetVariants()[0].lastFlushStamp, 6u);
}

TEST_F(GlslProgramTest, AFailedLinkRetriesWithHighPrecisionForcedOnlyWithoutHighPrecisionFragments)
{
    const std::string source = "#ifdef FRAGMENT\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#endif\n#endif\n";
    driver.linkStatuses = {0, 1};
    GetGraphicsCaps().gles.fragmentHighPrecision = false;
    auto retried = Make(source);
    EXPECT_TRUE(retried->IsSupported());
    ASSERT_EQ(driver.shaderSources.size(), 2u);
    EXPECT_EQ(driver.shaderSources[1], "#if 1" + std::string(28, ' ') + "\nprecision highp float;\n#endif");

    driver.linkStatuses = {0, 1};
    GetGraphicsCaps().gles.fragmentHighPrecision = true;
    auto failed = Make(source);
    EXPECT_FALSE(failed->IsSupported());
    EXPECT_TRUE(failed->GetVariants().empty());
    EXPECT_EQ(driver.shaderSources.size(), 1u);
    EXPECT_EQ(Printed("Note: Creation of internal variant of shader 'Test/Shader' failed.\n"), 1);
}

TEST_F(GlslProgramTest, StagePatchesAndRefusals)
{
    // Vertex textures where there are none: nothing is compiled for the stage and the link fails.
    GetGraphicsCaps().gles.hasVertexTextures = 0;
    GetGraphicsCaps().gles.fragmentHighPrecision = true;
    driver.integers[GL_LINK_STATUS] = 0;
    info.name = nullptr;
    auto textured = Make("#ifdef VERTEX\nuniform sampler2D t; void main() { texture2D(t, vec2(0)); }\n#endif\n");
    EXPECT_EQ(Logged("GLES20: vprog textures are used, but not supported.\n", LogType_Error), 1);
    EXPECT_FALSE(driver.Called(GLCall("glCreateShader", {GL_VERTEX_SHADER})));
    EXPECT_FALSE(textured->IsSupported());
    EXPECT_EQ(Printed("Note: Creation of internal variant of shader '<unknown>' failed.\n"), 1);

    // NVIDIA without vertex textures loses the external-image extension line.
    driver.integers[GL_LINK_STATUS] = 1;
    GetGraphicsCaps().gles.isNvidia = true;
    Make("#ifdef VERTEX\n#extension GL_OES_EGL_image_external : require\nvoid main() {}\n#endif\n");
    EXPECT_EQ(driver.shaderSources.at(0), "\nvoid main() {}");

    // The dynamic-index switch flips its define's last character.
    GetGraphicsCaps().dynamicIndexingES2 = true;
    Make("#ifdef FRAGMENT\n#define VEXAL_DYNAMIC_INDEX_ES2 0\n#endif\n");
    EXPECT_EQ(driver.shaderSources.at(0), "#define VEXAL_DYNAMIC_INDEX_ES2 1");

    // Clip distances written by the vertex stage.
    GetGraphicsCaps().gles.hasClipDistances = true;
    auto clipped = Make("#ifdef VERTEX\nHLSLcc_ClipDistances_1 HLSLcc_ClipDistances_4\n#endif\n");
    EXPECT_EQ(clipped->GetClipDistanceMask(), 5u);

    // A stage the context cannot run is refused before anything compiles.
    GetGraphicsCaps().shaderCaps &= ~0x1000u;
    driver.calls.clear();
    auto geometry = Make("#ifdef GEOMETRY\nvoid main() {}\n#endif\n");
    EXPECT_FALSE(geometry->IsSupported());
    EXPECT_EQ(driver.CountCalls("glCreateShader"), 0);
}

TEST_F(GlslProgramTest, TheGeometryInputTypeGivesTheTopologyOrFailsCreation)
{
    GetGraphicsCaps().shaderCaps |= 0x1000u;
    struct Case
    {
        GLint input;
        int32_t topology; // -1: creation fails
    };
    for (const Case& c : {Case{GL_POINTS, 5}, Case{GL_LINES, 3}, Case{GL_LINE_STRIP, 4}, Case{GL_TRIANGLES, 0}, Case{GL_TRIANGLE_STRIP, 1},
                          Case{GL_LINE_LOOP, -1}, Case{GL_LINES_ADJACENCY, -1}})
    {
        writes.clear();
        driver.integers[GL_GEOMETRY_INPUT_TYPE] = c.input;
        auto program = Make("#ifdef GEOMETRY\nvoid main() {}\n#endif\n");
        EXPECT_EQ(program->IsSupported(), c.topology >= 0) << c.input;
        if (c.topology >= 0)
            EXPECT_EQ(program->GetGeometryInputTopology(), c.topology) << c.input;
        else
            EXPECT_EQ(Logged("GLSL shader program has a geometry shader with unsupported primitive input type", LogType_Error), 1) << c.input;
    }
}

TEST_F(GlslProgramTest, AnEmptySourceIsASupportedProgramWithoutVariants)
{
    auto program = Make("");
    EXPECT_TRUE(program->IsSupported());
    EXPECT_TRUE(program->GetVariants().empty());
    GpuProgramParamTable table;
    program->PrepareForDraw(1, table, 0);
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(GlslProgramTest, TheDeviceBuildsAcceptedGlslTypesAndLabelsEveryVariant)
{
    GetGraphicsCaps().gles.hasDebugLabels = true;
    GetGraphicsCaps().gles.runtimeInstancingArraySize = 4;
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    ASSERT_GT(gles.gpuProgramTypeCount, 0);
    const std::string token = kInstancingArraySizeToken;
    const std::string source = "#ifdef VERTEX\n" + token + token + token + "\n#endif\n";
    GpuProgram* built = device->CreateGpuProgram(gles.gpuProgramTypes[0], source.c_str(), &info);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->kind, kGpuProgramKindGLES);
    auto* program = static_cast<GlslGpuProgramGLES*>(built);
    EXPECT_TRUE(program->SelectVariant(16));
    driver.calls.clear();
    device->SetGpuProgramName(built, "Lit");
    EXPECT_EQ(driver.CountCalls("glLabelObjectEXT"), 2);
    // A later variant gets the kept name.
    EXPECT_TRUE(program->SelectVariant(32));
    EXPECT_EQ(driver.CountCalls("glLabelObjectEXT"), 3);
    EXPECT_EQ(device->CreateGpuProgram(1, source.c_str(), &info), nullptr);
    device->DestroyGpuProgram(built);
    EXPECT_EQ(driver.CountCalls("glDeleteProgram"), 3);
}

TEST_F(GlslProgramTest, VertexStreamsBindByRankAmongTheMasksChannelsAndTheRestAreDisabled)
{
    GetGraphicsCaps().gles.maxVertexAttributes = 4;
    GfxBufferDesc desc;
    desc.size = 64, desc.target = kBufferVertex, desc.usage = 1;
    GfxBuffer* buffer = device->CreateBuffer(desc);
    device->UpdateBuffer(buffer, nullptr, 0);
    const GLuint name = static_cast<BufferGLES*>(buffer)->GetData()->GetName();
    VertexChannelsInfo layout;
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[3] = {0, 12, 2, 4}; // location 2: the absent tangent still takes location 1
    layout.channels[4] = {2, 0, 0, 2};  // stream 2 of 1: skipped
    layout.channels[5] = {0, 16, 0, 2}; // location 4: past the limit
    GfxBuffer* streams[] = {buffer};
    const uint32_t strides[] = {20};
    device->GetGL().SetVertexAttribute(1, name, 0, 4, 16, 0); // left on by an earlier draw
    driver.calls.clear();
    SetupVertexAttributes((1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5), layout, streams, strides, 1, 3, 0);
    EXPECT_EQ(driver.CountCalls("glVertexAttribPointer"), 2);
    EXPECT_TRUE(driver.Called("glVertexAttribPointer(0, 3, 5126, 0, 20, ptr)"));
    EXPECT_TRUE(driver.Called("glVertexAttribPointer(2, 4, 5121, 1, 20, ptr)"));
    EXPECT_EQ(Printed("OpenGL warning: Trying to bind too many vertex attributes (got 4 max is 4).\n"), 1);
    EXPECT_TRUE(driver.Called(GLCall("glDisableVertexAttribArray", {1})));
    EXPECT_EQ(device->GetGL().GetStateCache().enabledAttributes & 0xF, 0b0101u);
    device->DeleteBuffer(buffer);
}

// The real driver: a program made from one text draws a quad with colours from a UNorm8 stream,
// bound by SetupVertexAttributes; expected pixels are worked out from the quad's corners.
class GlslProgramOnMesaTest : public GLESOnMesaTest
{
protected:
    DeviceStateGLES state;
    void SetUp() override
    {
        GLESOnMesaTest::SetUp();
        SetCurrentDeviceStateGLES(&state);
    }
    void TearDown() override
    {
        SetCurrentDeviceStateGLES(nullptr);
        DestroyDataBufferManager();
        GLESOnMesaTest::TearDown();
    }
};

TEST_F(GlslProgramOnMesaTest, AQuadDrawnWithTheProgramCoversExactlyItsPixels)
{
    const char* source = "#version 300 es\n"
                         "#ifdef VERTEX\n"
                         "in lowp vec4 in_COLOR0;\nin highp vec4 in_POSITION0;\nout lowp vec4 colour;\n"
                         "void main() { colour = in_COLOR0; gl_Position = in_POSITION0; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\n"
                         "precision mediump float;\nin lowp vec4 colour;\nlayout(location = 0) out lowp vec4 result;\n"
                         "void main() { result = colour; }\n"
                         "#endif\n";
    GpuProgramCreateInfo info;
    GlslGpuProgramGLES program(source, std::strlen(source), info);
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(program.channelMask, (1 << 0) | (1 << 3));
    GLint location = gl->glGetAttribLocation(program.GetVariants()[0].program, "in_COLOR0");
    EXPECT_EQ(location, 1);

    const int W = 64, H = 48;
    GLuint texture = 0, framebuffer = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl->glViewport(0, 0, W, H);
    gl->glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    const float positions[] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, -0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0, 1};
    uint8_t colours[16];
    for (int v = 0; v < 4; ++v)
        colours[v * 4 + 0] = 200, colours[v * 4 + 1] = 100, colours[v * 4 + 2] = 50, colours[v * 4 + 3] = 255;
    GfxBufferDesc desc;
    desc.size = sizeof(positions), desc.target = kBufferVertex, desc.usage = 0;
    BufferGLES positionBuffer(desc);
    ASSERT_TRUE(positionBuffer.Init(positions));
    desc.size = sizeof(colours);
    BufferGLES colourBuffer(desc);
    ASSERT_TRUE(colourBuffer.Init(colours));

    VertexChannelsInfo layout;
    layout.channels[0] = {0, 0, 0, 4}; // stream 0, float x4
    layout.channels[3] = {1, 0, 2, 4}; // stream 1, UNorm8 x4
    GfxBuffer* streams[] = {&positionBuffer, &colourBuffer};
    const uint32_t strides[] = {16, 4};
    program.MarkRebindPending();
    GpuProgramParamTable table;
    program.PrepareForDraw(1, table, 0);
    SetupVertexAttributes(uint32_t(program.channelMask), layout, streams, strides, 2, 0, 0);
    // The wrapper's start-up state culls and depth-tests; this draw wants neither.
    gl->glDisable(GL_CULL_FACE);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<uint8_t> pixels(W * H * 4);
    gl->glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    if (const char* folder = std::getenv("VX_TEST_ARTIFACTS"))
    {
        std::ofstream out(std::string(folder) + "/glsl-program-quad.ppm", std::ios::binary);
        out << "P6\n"
            << W << " " << H << "\n255\n";
        for (int y = H - 1; y >= 0; --y)
            for (int x = 0; x < W; ++x)
                out.write(reinterpret_cast<const char*>(&pixels[(y * W + x) * 4]), 3);
    }
    // NDC -0.5..0.5 covers pixel centres x 16..47 of 64 and rows 12..35 of 48.
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const bool inside = x >= W / 4 && x < 3 * W / 4 && y >= H / 4 && y < 3 * H / 4;
            const uint8_t* p = &pixels[(y * W + x) * 4];
            const uint8_t expected[4] = {uint8_t(inside ? 200 : 0), uint8_t(inside ? 100 : 0), uint8_t(inside ? 50 : 255), 255};
            wrong += std::memcmp(p, expected, 4) != 0;
        }
    EXPECT_EQ(wrong, 0);

    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    gl->glDeleteTextures(1, &texture);
}
} // namespace

namespace
{
TEST_F(GlslProgramOnMesaTest, AProgramWithMoreTexturesThanUnitsIsUnsupported)
{
    const char* source = "#version 300 es\n"
                         "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                         "#ifdef FRAGMENT\nprecision mediump float;\nuniform sampler2D _A;\nuniform sampler2D _B;\n"
                         "layout(location = 0) out lowp vec4 result;\n"
                         "void main() { result = texture(_A, vec2(0.5)) + texture(_B, vec2(0.5)); }\n#endif\n";
    ScopedSlotInstall<ConsoleOutputHook> hook(gConsoleOutputHook, &LogCaptureTest::Hook);
    const std::string warning = "Warning: Shader 'Two/Samplers' exceeds the number of texture image units, marking as unsupported.\n";
    for (int32_t units : {2, 1})
    {
        LogCaptureTest::console.clear();
        GetGraphicsCaps().maxTexUnits = units;
        GpuProgramCreateInfo info;
        info.name = "Two/Samplers";
        GlslGpuProgramGLES program(source, std::strlen(source), info);
        ASSERT_NE(info.parameters, nullptr);
        EXPECT_EQ(info.parameters->textures.size(), 2u);
        EXPECT_EQ(program.IsSupported(), units == 2) << units << " units";
        int warned = 0;
        for (const CapturedLine& line : LogCaptureTest::console)
            warned += line.text == warning;
        EXPECT_EQ(warned, units == 2 ? 0 : 1) << units << " units";
    }
}
} // namespace
