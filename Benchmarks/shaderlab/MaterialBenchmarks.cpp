// Setting a material's pass for a draw against binding the same program and uniforms on GL
// directly. The material has 8 vector properties its fragment program reads. In the first pair
// its pass is applied on the null device (program choice, value buffers, state objects); in the
// second on the OpenGL ES device over Mesa, with a GLSL program of the same text as the
// baseline's, which makes that program current and uploads the 8 vec4 uniforms per draw.
#include <benchmark/benchmark.h>
#include "Benchmarks/shaderlab/ShaderLabBenchmarkEngine.h"
#include <memory>
#include <string>
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr int kProperties = 8;

// One text for both stages, as the data tool stores GLSL ES programs.
std::string EightPropertyGlsl()
{
    std::string text = "#version 300 es\nprecision mediump float;\n";
    for (int i = 0; i < kProperties; ++i)
        text += "uniform vec4 _P" + std::to_string(i) + ";\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
            "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = _P0 + _P1 + _P2 + _P3 + _P4 + _P5 + _P6 + _P7; }\n#endif\n";
    return text;
}

// `glsl`: the programs are GLSL ES text (the OpenGL ES device); else programs the null device
// makes, with their parameter lists.
Material* EightPropertyMaterial(bool glsl = false)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = "Bench/Eight";
    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.stencilOp.comp = pass.m_State.stencilOpFront.comp = pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
    for (int stage : {1, 2})
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_GpuProgramType = glsl ? 4 : 23;
        if (glsl)
        {
            const std::string text = EightPropertyGlsl();
            record.m_Code.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
        }
        pass.m_ProgramMask |= 1u << stage;
        if (stage != 2)
            continue;
        for (int i = 0; i < kProperties; ++i)
        {
            const std::string name = "_P" + std::to_string(i);
            SerializedProperty& property = form.m_PropInfo.m_Props.emplace_back();
            property.m_Name = name.c_str();
            property.m_Type = 1; // vector
            if (glsl)
                continue; // the device reflects the program's uniforms
            ShaderLab::VectorParameter& parameter = record.m_VectorParams.emplace_back();
            parameter.m_Name = name.c_str();
            parameter.m_Index = i * 16;
            parameter.m_Dim = 4;
        }
    }
    shader->Parse();
    shader->AnalyseRuntimeShader();
    Material* material = Material::CreateMaterial(shader, 0);
    for (int i = 0; i < kProperties; ++i)
        material->SetColor(ResolveFastPropertyName(("_P" + std::to_string(i)).c_str()), ColorRGBAf(0.1f * float(i), 0.5f, 0.25f, 1.0f));
    return material;
}

void BM_MaterialSetPass_Vx(benchmark::State& state)
{
    StartShaderBenchmarkEngine();
    static Material* material = EightPropertyMaterial();
    ShaderStateContext& context = *ShaderStateContext::GetGlobal();
    if (material->SetPass(0, context, 0) == 0xFFFFFFFFu)
    {
        state.SkipWithError("the pass was not applied");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(material->SetPass(0, context, 0));
}
BENCHMARK(BM_MaterialSetPass_Vx);

struct GLProgram
{
    std::unique_ptr<host::gl::Context> context;
    std::unique_ptr<GLWrapperGLES> gl;
    GLuint program = 0;
    GLint locations[kProperties] = {};
    float values[kProperties][4] = {};

    // Without its own context: in the one current.
    explicit GLProgram(bool ownContext = true)
    {
        std::string error;
        if (ownContext)
        {
            context = host::gl::Context::Create(3, nullptr, &error);
            if (context == nullptr || !host::gl::Context::SetCurrent(context.get()))
                return;
        }
        gl = std::make_unique<GLWrapperGLES>();
        gl->LoadBootstrap();
        gl->Load(kGLContextLevelES30);
        const char* vertex = "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
        std::string fragment = "#version 300 es\nprecision mediump float;\n";
        for (int i = 0; i < kProperties; ++i)
            fragment += "uniform vec4 _P" + std::to_string(i) + ";\n";
        fragment += "out vec4 c;\nvoid main() { c = _P0 + _P1 + _P2 + _P3 + _P4 + _P5 + _P6 + _P7; }\n";
        const GLuint vs = gl->CompileShader(0, vertex), fs = gl->CompileShader(4, fragment.c_str());
        program = gl->CreateProgramWithShaders(vs, 0, 0, 0, fs);
        gl->LinkProgram(program);
        for (int i = 0; i < kProperties; ++i)
        {
            locations[i] = gl->glGetUniformLocation(program, ("_P" + std::to_string(i)).c_str());
            values[i][0] = 0.1f * float(i);
        }
    }
};

void BindProgramAndUniforms(benchmark::State& state, GLProgram& gl)
{
    if (gl.gl == nullptr || gl.program == 0)
    {
        state.SkipWithError("no GL ES 3 context");
        return;
    }
    for (auto _ : state)
    {
        gl.gl->glUseProgram(gl.program);
        for (int i = 0; i < kProperties; ++i)
            gl.gl->glUniform4fv(gl.locations[i], 1, gl.values[i]);
    }
}

void BM_MaterialSetPass_Base(benchmark::State& state)
{
    static GLProgram gl;
    if (gl.context != nullptr)
        host::gl::Context::SetCurrent(gl.context.get());
    BindProgramAndUniforms(state, gl);
}
BENCHMARK(BM_MaterialSetPass_Base);

// The OpenGL ES device on the host's display stand-in, made once.
struct GLESDevice
{
    HostMainContextGLES display{64, 64};
    GfxDevice* device = nullptr;
    GLESDevice()
    {
        StartShaderBenchmarkEngine();
        gMainContextGLES.Install(&display);
        gSelectedRenderingAPI.Install([] { return int32_t(3); });
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    }
};
GLESDevice& TheGLESDevice()
{
    static GLESDevice gles;
    return gles;
}

void BM_MaterialSetPassGLES_Vx(benchmark::State& state)
{
    GLESDevice& gles = TheGLESDevice();
    if (gles.device == nullptr || !gles.display.MakeMainContextCurrent())
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    SetGfxDevice(gles.device);
    SetRealGfxDevice(gles.device);
    static Material* material = EightPropertyMaterial(true);
    ShaderStateContext& context = *ShaderStateContext::GetGlobal();
    if (material->SetPass(0, context, 0) == 0xFFFFFFFFu)
        state.SkipWithError("the pass was not applied");
    else
        for (auto _ : state)
            benchmark::DoNotOptimize(material->SetPass(0, context, 0));
    SetGfxDevice(&StartShaderBenchmarkEngine());
    SetRealGfxDevice(&StartShaderBenchmarkEngine());
}
BENCHMARK(BM_MaterialSetPassGLES_Vx);

// The same raw loop, in the device's context.
void BM_MaterialSetPassGLES_Base(benchmark::State& state)
{
    GLESDevice& gles = TheGLESDevice();
    if (gles.device == nullptr || !gles.display.MakeMainContextCurrent())
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    static GLProgram gl(false);
    BindProgramAndUniforms(state, gl);
}
BENCHMARK(BM_MaterialSetPassGLES_Base);
} // namespace
