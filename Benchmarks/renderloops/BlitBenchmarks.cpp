// Graphics.Blit of a 1024 x 1024 render texture into another on the OpenGL ES device over Mesa,
// drawn with the game's copy shader, against a glBlitFramebuffer of two framebuffers of the
// same size in the same context. Each copy is waited for (glFinish), so both sides count the
// rasteriser's work.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <fstream>
#include <sstream>
#include <string>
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
#include "Runtime/Misc/MainContextGLES.h"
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
    RenderTexture* source = nullptr;
    RenderTexture* target = nullptr;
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
        source = MakeTarget();
        target = MakeTarget();
        SetActiveRenderTexture(source, 0, -1, 0, 0);
        device->Clear(1, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1, 0);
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

void Blit1024_Vx(benchmark::State& state)
{
    BlitOnMesa& scene = GetScene();
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    for (auto _ : state)
    {
        GraphicsBlit(scene.context, scene.source, scene.target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Blit1024_Vx)->Unit(benchmark::kMillisecond);

void Blit1024_Base(benchmark::State& state)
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
        glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(2, textures);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Blit1024_Base)->Unit(benchmark::kMillisecond);
} // namespace
