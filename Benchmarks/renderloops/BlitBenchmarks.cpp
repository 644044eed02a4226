// Graphics.Blit into a 1024 x 1024 render texture on the OpenGL ES device over Mesa, from a
// render texture and from a 2D texture of that size (both copied by the device) and upside down
// (a quad drawn with the game's copy shader), against a glBlitFramebuffer of two framebuffers of
// the same size in the same context (upside down for the drawn case, which the rasteriser draws
// too), and a textured quad straight through GL, the floor of any drawn blit. Each copy is
// waited for (glFinish), so both sides count the rasteriser's work.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr int kSize = 1024;
constexpr int32_t kGlslProgramType = 4;

std::string CopyShaderStage(const char* stage)
{
    std::ifstream in(std::string(VX_GAMEDATA_DIR) + "/shaders/BlitCopy/BlitCopy.glsl");
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const size_t end = source.find('\n');
    return source.substr(0, end + 1) + "#define " + stage + "\n" + source.substr(end + 1);
}

Shader* CopyShader()
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = "Hidden/BlitCopy";
    const char* properties[2] = {"_MainTex", "_Color"};
    for (int i = 0; i < 2; ++i)
    {
        SerializedProperty& p = form.m_PropInfo.m_Props.emplace_back();
        p.m_Name = properties[i];
        p.m_Type = i == 0 ? kSerializedPropertyTexture : kSerializedPropertyColor;
        p.m_DefValue[0] = p.m_DefValue[1] = p.m_DefValue[2] = p.m_DefValue[3] = 1;
    }
    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.stencilOp.comp = pass.m_State.stencilOpFront.comp = pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    const char* stages[2] = {"VERTEX", "FRAGMENT"};
    for (int stage : {1, 2})
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_GpuProgramType = kGlslProgramType;
        const std::string code = CopyShaderStage(stages[stage - 1]);
        record.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
        pass.m_ProgramMask |= 1u << stage;
    }
    shader->Parse();
    shader->AnalyseRuntimeShader();
    return shader;
}

struct BlitOnMesa
{
    HostMainContextGLES display{64, 64};
    GfxDevice* device = nullptr;
    Texture* source = nullptr; // a render texture
    RenderTexture* target = nullptr;
    Texture* picture = nullptr; // a 2D texture
    ShaderStateContext context;

    BlitOnMesa()
    {
        InitializeObjectModel();
        AssignTypeIndices();
        ExecuteRuntimeInitializations();
        gMainContextGLES.Replace(&display);
        gSelectedRenderingAPI.Replace([] { return int32_t(3); });
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device == nullptr)
            return;
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        CreateRenderSurfaceOwners();
        ResolveStaticVertexFormats();
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        SetGlobalManager(kScriptMapperSlot, mapper);
        mapper->AddShader(CopyShader(), "Hidden/BlitCopy");
        RenderTexture* cleared = MakeTarget();
        source = cleared;
        target = MakeTarget();
        SetActiveRenderTexture(cleared, 0, -1, 0, 0);
        device->Clear(1, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1, 0);
        picture = MakePicture();
    }
    // A point-filtered gradient, uploaded once.
    static Texture2D* MakePicture()
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        if (!t->InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, 1, nullptr, 2))
            return nullptr;
        std::vector<ColorRGBAf> row(kSize);
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
                row[x] = ColorRGBAf(float(x) / kSize, float(y) / kSize, 0.5f, 1.0f);
            t->SetPixels(0, y, kSize, 1, row.data(), kSize, 0, 0);
        }
        t->SetFilterMode(0);
        t->Apply(false, false);
        return t;
    }
    static RenderTexture* MakeTarget()
    {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
        t->SetWidth(kSize);
        t->SetHeight(kSize);
        t->SetDepthFormat(0);
        t->Create();
        return t;
    }
};

BlitOnMesa& GetScene()
{
    static BlitOnMesa* scene = new BlitOnMesa;
    return *scene;
}

void BlitScene(benchmark::State& state, Texture* BlitOnMesa::*source, Vector2f scale, Vector2f offset)
{
    BlitOnMesa& scene = GetScene();
    if (scene.device == nullptr || scene.*source == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    for (auto _ : state)
    {
        GraphicsBlit(scene.context, scene.*source, scene.target, 0, scale, offset, kBlitSetRenderTarget);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

// Render texture to render texture, and 2D texture to render texture: both copies.
void Blit1024_Vx(benchmark::State& state) { BlitScene(state, &BlitOnMesa::source, Vector2f(1, 1), Vector2f(0, 0)); }
BENCHMARK(Blit1024_Vx)->Unit(benchmark::kMillisecond);
void Blit1024_VxTexture2D(benchmark::State& state) { BlitScene(state, &BlitOnMesa::picture, Vector2f(1, 1), Vector2f(0, 0)); }
BENCHMARK(Blit1024_VxTexture2D)->Unit(benchmark::kMillisecond);
// Upside down through a scale and offset: the drawn quad, a shader's work for every pixel.
void Blit1024_VxDrawn(benchmark::State& state) { BlitScene(state, &BlitOnMesa::picture, Vector2f(1, -1), Vector2f(0, 1)); }
BENCHMARK(Blit1024_VxDrawn)->Unit(benchmark::kMillisecond);

// Upside down: the scaled path's baseline, which the rasteriser draws too.
void BlitFramebuffers(benchmark::State& state, bool flipped)
{
    BlitOnMesa& scene = GetScene();
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    GLuint textures[2], framebuffers[2];
    glGenTextures(2, textures);
    glGenFramebuffers(2, framebuffers);
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    for (auto _ : state)
    {
        glBlitFramebuffer(0, 0, kSize, kSize, 0, flipped ? kSize : 0, kSize, flipped ? 0 : kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(2, textures);
    state.SetItemsProcessed(state.iterations());
}
void Blit1024_Base(benchmark::State& state) { BlitFramebuffers(state, false); }
BENCHMARK(Blit1024_Base)->Unit(benchmark::kMillisecond);
void Blit1024_BaseFlipped(benchmark::State& state) { BlitFramebuffers(state, true); }
BENCHMARK(Blit1024_BaseFlipped)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
GLuint CompileStage(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The floor of any drawn blit: the same textured quad straight through GL, one program and one
// draw, with nothing set between draws.
void Blit1024_GLQuad(benchmark::State& state)
{
    BlitOnMesa& scene = GetScene();
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    const GLuint program = glCreateProgram();
    glAttachShader(program, CompileStage(GL_VERTEX_SHADER, "#version 300 es\nin vec2 p; out vec2 uv;\n"
                                                           "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n"));
    glAttachShader(program, CompileStage(GL_FRAGMENT_SHADER, "#version 300 es\nprecision highp float; uniform lowp sampler2D t; in vec2 uv;\n"
                                                             "layout(location = 0) out lowp vec4 c; void main() { c = texture(t, uv); }\n"));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLuint textures[2], framebuffer, buffer, vertexArray;
    glGenTextures(2, textures);
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSize, kSize);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    for (auto _ : state)
    {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, textures);
    glDeleteProgram(program);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Blit1024_GLQuad)->Unit(benchmark::kMillisecond);
} // namespace
