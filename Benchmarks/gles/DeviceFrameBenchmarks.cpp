// A frame of the OpenGL ES device on Mesa: begin, clear and present a 1334 × 750 back buffer,
// with and without reading the presented frame back, against a bare loop that clears and reads
// the same framebuffer of the same context with plain GL calls; and 10,000 one-pixel quads with
// a changing colour installed and drawn through the device, against the same draws as raw GL.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <vector>
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
constexpr int kWidth = 1334, kHeight = 750;

// The device on its own display for the whole run; the read-back sink is switched per case.
struct DeviceOnMesa
{
    HostMainContextGLES display{kWidth, kHeight};
    GfxDevice* device = nullptr;
    size_t framesRead = 0;

    DeviceOnMesa()
    {
        host::gl::Context* previous = host::gl::Context::GetCurrent();
        gMainContextGLES.Replace(&display);
        gSelectedRenderingAPI.Replace([] { return int32_t(3); });
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        host::gl::Context::SetCurrent(previous);
    }
    void ReadBack(bool on)
    {
        display.GetSurface().SetFrameSink(on ? host::gl::FrameSink([this](const host::gl::Frame& frame) { framesRead += frame.rgba.size(); })
                                             : host::gl::FrameSink());
    }
};

DeviceOnMesa& GetDevice()
{
    static DeviceOnMesa device;
    return device;
}

// Makes the display's context current for one benchmark and puts the previous one back.
struct CurrentDisplay
{
    host::gl::Context* previous = host::gl::Context::GetCurrent();
    explicit CurrentDisplay(DeviceOnMesa& mesa) { mesa.display.MakeMainContextCurrent(); }
    ~CurrentDisplay() { host::gl::Context::SetCurrent(previous); }
};

void BackBufferFrame_Vx(benchmark::State& state)
{
    DeviceOnMesa& mesa = GetDevice();
    if (mesa.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    CurrentDisplay current(mesa);
    mesa.ReadBack(state.range(0) != 0);
    const ColorRGBAf colour(0.2f, 0.4f, 0.6f, 1.0f);
    for (auto _ : state)
    {
        mesa.device->BeginFrame();
        mesa.device->Clear(1, colour, 1.0f, 0);
        mesa.device->EndFrame();
        mesa.device->PresentFrame(0);
    }
    mesa.ReadBack(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BackBufferFrame_Vx)->Arg(0)->Arg(1);

// The same framebuffer cleared and flushed, and read into memory as the present's read-back does.
void BackBufferFrame_Base(benchmark::State& state)
{
    DeviceOnMesa& mesa = GetDevice();
    if (mesa.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    CurrentDisplay current(mesa);
    const bool readBack = state.range(0) != 0;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    // Leave GL as the device expects to find it.
    mesa.device->InvalidateState();
    glBindFramebuffer(GL_FRAMEBUFFER, mesa.display.GetSurface().GetFramebuffer());
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
        if (readBack)
        {
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    mesa.device->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BackBufferFrame_Base)->Arg(0)->Arg(1);

// ---- Draws ----

constexpr int kQuadDraws = 10000;

const char kColouredQuad[] = "#version 300 es\n"
                             "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nlayout(location = 0) out lowp vec4 result;\n"
                             "void main() { result = _Color; }\n#endif\n";

// One pixel's quad at the back buffer's lower-left corner, its program, and a value buffer
// written once from a sheet whose colour each draw changes in place.
struct QuadScene
{
    GpuProgramCreateInfo info;
    GpuProgram* program = nullptr;
    GfxBuffer* positions = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    dynamic_array<uint8_t> values{kMemTempAlloc};
    size_t colourAt = 0;

    explicit QuadScene(GfxDevice& device)
    {
        InitializeFastPropertyNames();
        program = device.CreateGpuProgram(4, kColouredQuad, &info);
        const float x = 2.0f / kWidth, y = 2.0f / kHeight;
        const float quad[] = {-1, -1, 0, 1, -1 + x, -1, 0, 1, -1, -1 + y, 0, 1, -1 + x, -1 + y, 0, 1};
        const uint16_t triangles[] = {0, 1, 2, 2, 1, 3};
        positions = Make(device, kBufferVertex, quad, sizeof(quad), 16);
        indices = Make(device, kBufferIndex, triangles, sizeof(triangles), 2);
        VertexChannelsInfo layout;
        layout.channels[0] = {0, 0, 0, 4};
        declaration = device.GetVertexDeclaration(layout);
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetVector(ResolveFastPropertyName("_Color"), Vector4f(0, 0, 0, 1), 0);
        WriteParameterValues(*info.parameters, &sheet, nullptr, BuiltinValueView(), values, 0, nullptr, nullptr);
        colourAt = 4; // after the first record's header
    }
    static GfxBuffer* Make(GfxDevice& device, uint32_t flags, const void* data, uint32_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = flags, desc.stride = stride;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        device.UpdateBuffer(buffer, data, size);
        return buffer;
    }
    static void Colour(int draw, float out[4])
    {
        out[0] = float(draw & 255) / 255.0f, out[1] = float((draw >> 8) & 255) / 255.0f, out[2] = 0.5f, out[3] = 1.0f;
    }
};

QuadScene& GetQuadScene(GfxDevice& device)
{
    static QuadScene scene(device);
    return scene;
}

// The scene on the display's context with the device's state forgotten, or null once the
// benchmark is skipped.
QuadScene* StartQuads(benchmark::State& state, DeviceOnMesa& mesa)
{
    if (mesa.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return nullptr;
    }
    QuadScene& scene = GetQuadScene(*mesa.device);
    if (scene.program == nullptr || !scene.program->IsSupported())
    {
        state.SkipWithError("the quad's program did not build");
        return nullptr;
    }
    mesa.device->InvalidateState();
    return &scene;
}

void ColouredQuadDraws_Vx(benchmark::State& state)
{
    DeviceOnMesa& mesa = GetDevice();
    CurrentDisplay current(mesa);
    QuadScene* quads = StartQuads(state, mesa);
    if (quads == nullptr)
        return;
    QuadScene& scene = *quads;
    auto& device = static_cast<GfxDeviceGLES&>(*mesa.device);
    device.SetViewport(RectInt{0, 0, kWidth, kHeight});
    // As the raw loop draws: no culling, no depth test.
    GfxRasterState raster;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    device.SetDepthState(device.CreateDepthState(depth));
    GpuProgram* programs[kGlslStageCount] = {nullptr, scene.program};
    const GpuProgramParameters* tables[kGlslStageCount] = {nullptr, AsParameters(scene.info.parameters)};
    const uint8_t* values[kGlslStageCount] = {nullptr, scene.values.data()};
    GfxBuffer* streams[] = {scene.positions};
    const uint32_t strides[] = {16};
    GfxDrawArgs record;
    record.topology = 0, record.indexCount = 6, record.vertexCount = 4;
    for (auto _ : state)
    {
        for (int draw = 0; draw < kQuadDraws; ++draw)
        {
            QuadScene::Colour(draw, reinterpret_cast<float*>(scene.values.data() + scene.colourAt));
            device.SetShadersThreadable(programs, tables, values);
            device.DrawBuffers(scene.indices, kGfxIndexFormat16, streams, strides, 1, &record, 1, scene.declaration);
        }
        device.FinishCommands();
    }
    state.SetItemsProcessed(state.iterations() * kQuadDraws);
}
BENCHMARK(ColouredQuadDraws_Vx)->Unit(benchmark::kMillisecond);

// The same draws as raw GL on the same program and buffers: one glUseProgram, then per draw the
// colour and the indexed draw.
void ColouredQuadDraws_Base(benchmark::State& state)
{
    DeviceOnMesa& mesa = GetDevice();
    CurrentDisplay current(mesa);
    QuadScene* quads = StartQuads(state, mesa);
    if (quads == nullptr)
        return;
    QuadScene& scene = *quads;
    auto& device = static_cast<GfxDeviceGLES&>(*mesa.device);
    const GLuint program = static_cast<GlslGpuProgramGLES*>(scene.program)->GetVariants()[0].program;
    glBindFramebuffer(GL_FRAMEBUFFER, mesa.display.GetSurface().GetFramebuffer());
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<BufferGLES*>(scene.positions)->GetData()->GetName());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<BufferGLES*>(scene.indices)->GetData()->GetName());
    const GLint colour = glGetUniformLocation(program, "_Color");
    for (auto _ : state)
    {
        glUseProgram(program);
        for (int draw = 0; draw < kQuadDraws; ++draw)
        {
            float value[4];
            QuadScene::Colour(draw, value);
            glUniform4fv(colour, 1, value);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kQuadDraws);
}
BENCHMARK(ColouredQuadDraws_Base)->Unit(benchmark::kMillisecond);
} // namespace
