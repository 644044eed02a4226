// The device client in front of the OpenGL ES device with its render thread: the render thread
// takes the main context over, and a scene drawn through the client gives the frame the same
// scene gives drawn directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include "Host/GL/PngFrameSink.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
class ThreadedClientGLESTest : public GfxDeviceGLESOnMesaTest
{
protected:
    static void SetUpTestSuite() { InitializeFastPropertyNames(); }

    // Geometry made on the real device while this thread owns it: a centred quad, half the
    // target wide and high, in one colour.
    void MakeGeometry()
    {
        const float positions[] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, -0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0, 1};
        uint8_t colours[16];
        for (int v = 0; v < 4; ++v)
            colours[v * 4 + 0] = 200, colours[v * 4 + 1] = 100, colours[v * 4 + 2] = 50, colours[v * 4 + 3] = 255;
        const uint16_t quad[] = {0, 1, 2, 3};
        streams[0] = MakeBuffer(kBufferVertex, positions, sizeof(positions), 16);
        streams[1] = MakeBuffer(kBufferVertex, colours, sizeof(colours), 4);
        indices = MakeBuffer(kBufferIndex, quad, sizeof(quad), 2);
        VertexChannelsInfo layout;
        layout.channels[0] = {0, 0, 0, 4}; // stream 0, float x4
        layout.channels[3] = {1, 0, 2, 4}; // stream 1, UNorm8 x4
        declaration = device->GetVertexDeclaration(layout);
    }
    void ReleaseGeometry()
    {
        device->DeleteBuffer(streams[0]);
        device->DeleteBuffer(streams[1]);
        device->DeleteBuffer(indices);
    }

    // The scene, through whichever device the engine would hold.
    void DrawScene(GfxDevice& target)
    {
        GpuProgramCreateInfo info;
        GpuProgram* program = target.CreateGpuProgram(4, kVertexColourTimesColorSource, &info);
        ASSERT_NE(program, nullptr);
        ASSERT_NE(info.parameters, nullptr);
        const GpuProgramParamTable& table = *info.parameters;
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetVector(ResolveFastPropertyName("_Color"), Vector4f(1, 1, 1, 1), 0);
        dynamic_array<uint8_t> values(kMemTempAlloc);
        WriteParameterValues(table, &sheet, nullptr, BuiltinValueView(), values, 0, nullptr, nullptr);

        target.BeginFrame();
        target.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        GpuProgram* programs[6] = {nullptr, program};
        const GpuProgramParameters* tables[6] = {nullptr, reinterpret_cast<const GpuProgramParameters*>(&table)};
        const uint8_t* valueBuffers[6] = {nullptr, values.data()};
        InstallShaders(target, programs, tables, valueBuffers);
        GfxRasterState raster;
        raster.cullMode = 0;
        target.SetRasterState(target.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthFunc = 8; // always
        depth.depthWrite = 0;
        target.SetDepthState(target.CreateDepthState(depth));
        GfxDrawArgs record;
        record.topology = 1, record.indexCount = 4, record.vertexCount = 4;
        const uint32_t strides[] = {16, 4};
        target.DrawBuffers(indices, kGfxIndexFormat16, streams, strides, 2, &record, 1, declaration);
        target.EndFrame();
        target.PresentFrame(0);
        // The program's values were copied into the stream: the table may go once drawn.
        target.FinishCommands();
        target.DestroyGpuProgram(program);
        target.FinishCommands();
    }

    static void Keep(const host::gl::Frame& frame, const char* name)
    {
        if (const char* folder = std::getenv("VX_TEST_ARTIFACTS"))
        {
            std::string error;
            EXPECT_TRUE(host::gl::WritePng(std::string(folder) + "/" + name, frame, &error)) << error;
        }
    }

    GfxBuffer* streams[2] = {};
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
};

TEST_F(ThreadedClientGLESTest, TheSceneDrawnThroughTheRenderThreadGivesTheDirectFrame)
{
    MakeGeometry();
    DrawScene(*device);
    ASSERT_EQ(frames.size(), 1u);

    {
        GfxDeviceClient client(device, kGfxThreadingModeThreaded);
        client.StartRenderThread();
        client.FinishCommands(); // the render thread holds the main context now
        EXPECT_FALSE(IsRealGfxDeviceThread()) << "the render thread drives the GLES device";
        DrawScene(client);
        client.StopRenderThread();
        EXPECT_TRUE(IsRealGfxDeviceThread()) << "the context came back to this thread";
    }
    ASSERT_EQ(frames.size(), 2u);
    const host::gl::Frame& direct = frames[0];
    const host::gl::Frame& threaded = frames[1];
    Keep(direct, "threaded-client-direct.png");
    Keep(threaded, "threaded-client-threaded.png");

    // Both frames as the scene's geometry gives them: NDC -0.5..0.5 covers pixel centres
    // x 16..47 of 64 and rows 12..35 of 48 in the quad's colour, the rest the clear colour.
    ASSERT_EQ(direct.width, 64);
    ASSERT_EQ(direct.height, 48);
    for (const host::gl::Frame* frame : {&direct, &threaded})
    {
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const bool inside = x >= 16 && x < 48 && y >= 12 && y < 36;
                const uint8_t expected[4] = {uint8_t(inside ? 200 : 0), uint8_t(inside ? 100 : 0), uint8_t(inside ? 50 : 255), 255};
                wrong += std::memcmp(&frame->rgba[size_t(y * 64 + x) * 4], expected, 4) != 0;
            }
        EXPECT_EQ(wrong, 0) << (frame == &direct ? "direct" : "threaded");
    }
    EXPECT_TRUE(direct.rgba == threaded.rgba) << "identical frames";
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));
    ReleaseGeometry();
}
} // namespace
