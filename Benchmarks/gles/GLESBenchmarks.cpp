// The GL layer on Mesa's ES context: a 4 KB dynamic buffer per frame through the pool against
// creating and deleting a GL buffer per frame, and 10,000 draws' worth of state set through the
// cache against the same calls issued raw. The state benchmarks count the GL calls they make.
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

namespace
{
// One context and wrapper for the whole run.
struct Mesa
{
    std::unique_ptr<host::gl::Context> context = host::gl::Context::Create(3);
    GLWrapperGLES gl;
    ContextRegistryGLES registry;
    GLuint textures[2] = {};
    GLuint buffers[2] = {};
    GLuint program = 0;

    Mesa()
    {
        if (!context || !host::gl::Context::SetCurrent(context.get()))
            return;
        int32_t level = kGLContextLevelES31;
        gl.Init(registry, level);
        registry.MakeCurrent(gl, kPlatformCurrentContext);
        gl.glGenTextures(2, textures);
        gl.glGenBuffers(2, buffers);
        program = gl.glCreateProgram();
    }
};

Mesa& GetMesa()
{
    static Mesa mesa;
    return mesa;
}

const std::vector<uint8_t>& Payload()
{
    static const std::vector<uint8_t> bytes(4096, 0x5A);
    return bytes;
}

// A frame that takes `buffers` 4 KB dynamic buffers, fills them and lets them go; the pool's
// frame advance (fence, recycling) runs once per frame as the device runs it.
void DynamicBuffer_Vx(benchmark::State& state)
{
    Mesa& mesa = GetMesa();
    if (!mesa.context)
        return state.SkipWithError("no EGL context");
    DataBufferManagerGLES& pool = GetDataBufferManager();
    const int64_t buffers = state.range(0);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < buffers; ++i)
        {
            DataBufferGLES* buffer = pool.Acquire(4096, 1, false);
            buffer->Upload(0, 4096, Payload().data());
            buffer->RecordUse();
            buffer->Release();
        }
        mesa.gl.Submit(0);
        pool.AdvanceFrame();
    }
    // Frames the pool still counts in flight: a handful when it recycles, the whole run when a
    // fence it cannot read (one the device's benchmarks left in their own context) holds it back.
    state.counters["frames_in_flight"] = double(pool.GetCurrentFrame() - pool.GetCompletedFrame());
    state.SetItemsProcessed(state.iterations() * buffers);
}
BENCHMARK(DynamicBuffer_Vx)->Arg(1)->Arg(16);

void DynamicBuffer_Base(benchmark::State& state)
{
    Mesa& mesa = GetMesa();
    if (!mesa.context)
        return state.SkipWithError("no EGL context");
    const int64_t buffers = state.range(0);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < buffers; ++i)
        {
            GLuint name = 0;
            mesa.gl.glGenBuffers(1, &name);
            mesa.gl.glBindBuffer(GL_ARRAY_BUFFER, name);
            mesa.gl.glBufferData(GL_ARRAY_BUFFER, 4096, Payload().data(), GL_DYNAMIC_DRAW);
            mesa.gl.glDeleteBuffers(1, &name);
        }
        mesa.gl.Submit(0);
    }
    state.SetItemsProcessed(state.iterations() * buffers);
}
BENCHMARK(DynamicBuffer_Base)->Arg(1)->Arg(16);

// Counts the state calls the two variants make, by standing in front of the real entry points.
struct CallCounter
{
    static inline int64_t calls = 0;
    template <auto Slot, typename R, typename... A>
    struct Forward
    {
        static inline R (*real)(A...) = nullptr;
        static R Call(A... args)
        {
            ++calls;
            return real(args...);
        }
    };
    template <auto Slot, typename R, typename... A>
    static void Install(GLWrapperGLES& gl, R (*&slot)(A...))
    {
        if (Forward<Slot, R, A...>::real == nullptr)
            Forward<Slot, R, A...>::real = slot;
        slot = &Forward<Slot, R, A...>::Call;
    }
    static void InstallAll(GLWrapperGLES& gl)
    {
        Install<&FunctionTableGLES::glUseProgram>(gl, gl.glUseProgram);
        Install<&FunctionTableGLES::glActiveTexture>(gl, gl.glActiveTexture);
        Install<&FunctionTableGLES::glBindTexture>(gl, gl.glBindTexture);
        Install<&FunctionTableGLES::glBindBuffer>(gl, gl.glBindBuffer);
        Install<&FunctionTableGLES::glEnable>(gl, gl.glEnable);
        Install<&FunctionTableGLES::glDisable>(gl, gl.glDisable);
        Install<&FunctionTableGLES::glCullFace>(gl, gl.glCullFace);
    }
};

constexpr int kDraws = 10000;

// Per draw: program, two textures, the vertex buffer, blend, depth test and culling; the
// texture and the blend change every fourth draw, as materials alternate.
template <bool Cached>
void DrawState(benchmark::State& state)
{
    Mesa& mesa = GetMesa();
    if (!mesa.context)
        return state.SkipWithError("no EGL context");
    GLWrapperGLES& gl = mesa.gl;
    CallCounter::InstallAll(gl);
    int64_t callsPerRun = 0;
    for (auto _ : state)
    {
        CallCounter::calls = 0;
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const int material = (draw / 4) & 1;
            if constexpr (Cached)
            {
                gl.UseProgram(mesa.program, false);
                gl.BindTextureOnUnit(0, mesa.textures[material], GL_TEXTURE_2D);
                gl.BindTextureOnUnit(1, mesa.textures[1 - material], GL_TEXTURE_2D);
                gl.BindBuffer(1, mesa.buffers[0]);
                material ? gl.Enable(kCapBlend) : gl.Disable(kCapBlend);
                gl.Enable(kCapDepthTest);
                gl.SetCullMode(2);
            }
            else
            {
                gl.glUseProgram(mesa.program);
                gl.glActiveTexture(GL_TEXTURE0);
                gl.glBindTexture(GL_TEXTURE_2D, mesa.textures[material]);
                gl.glActiveTexture(GL_TEXTURE1);
                gl.glBindTexture(GL_TEXTURE_2D, mesa.textures[1 - material]);
                gl.glBindBuffer(GL_ARRAY_BUFFER, mesa.buffers[0]);
                material ? gl.glEnable(GL_BLEND) : gl.glDisable(GL_BLEND);
                gl.glEnable(GL_DEPTH_TEST);
                gl.glCullFace(GL_BACK);
                gl.glEnable(GL_CULL_FACE);
            }
        }
        callsPerRun = CallCounter::calls;
    }
    state.counters["gl_calls"] = static_cast<double>(callsPerRun);
}

void DrawState_Vx(benchmark::State& state) { DrawState<true>(state); }
void DrawState_Base(benchmark::State& state) { DrawState<false>(state); }
BENCHMARK(DrawState_Vx);
BENCHMARK(DrawState_Base);
} // namespace
