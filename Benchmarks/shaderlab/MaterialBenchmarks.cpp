// Setting a material's pass for a draw against binding the same program and uniforms on GL
// directly. The material has 8 vector properties its fragment program reads; its pass is
// applied on the null device (program choice, value buffers, state objects), while the baseline
// makes a real GL ES 3 program current and uploads 8 vec4 uniforms on Mesa per draw.
#include <benchmark/benchmark.h>
#include "Benchmarks/shaderlab/ShaderLabBenchmarkEngine.h"
#include <memory>
#include <string>
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr int kProperties = 8;

Material* EightPropertyMaterial()
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = "Bench/Eight";
    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.stencilOp.comp = pass.m_State.stencilOpFront.comp = pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
    for (int stage : {1, 2})
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_GpuProgramType = 23;
        pass.m_ProgramMask |= 1u << stage;
        if (stage != 2)
            continue;
        for (int i = 0; i < kProperties; ++i)
        {
            const std::string name = "_P" + std::to_string(i);
            SerializedProperty& property = form.m_PropInfo.m_Props.emplace_back();
            property.m_Name = name.c_str();
            property.m_Type = 1; // vector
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

    GLProgram()
    {
        std::string error;
        context = host::gl::Context::Create(3, nullptr, &error);
        if (context == nullptr || !host::gl::Context::SetCurrent(context.get()))
            return;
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

void BM_MaterialSetPass_Base(benchmark::State& state)
{
    static GLProgram gl;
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
BENCHMARK(BM_MaterialSetPass_Base);
} // namespace
