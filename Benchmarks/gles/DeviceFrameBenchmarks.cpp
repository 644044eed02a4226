// A frame of the OpenGL ES device on Mesa: begin, clear and present a 1334 × 750 back buffer,
// with and without reading the presented frame back, against a bare loop that clears and reads
// the same framebuffer of the same context with plain GL calls.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <vector>
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/MainContextGLES.h"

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
} // namespace
