#pragma once
// The pass tests on the OpenGL ES device over the host's GL: the device on a display stand-in,
// a shader mapper, and shaders made from the game's own GLSL files in GameData, one pass per
// light mode asked for.
#include <gtest/gtest.h>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Tests/Fixtures/HostGLESDevice.h"

#ifdef VX_GAMEDATA_DIR
class GameShadersOnGLES : public RenderTargetShaderTest
{
protected:
    static constexpr int32_t kGlslProgramType = 4;

    explicit GameShadersOnGLES(int32_t size) : m_Size(size) {}

    std::optional<HostGLESDevice> gles;
    ScriptMapper* mapper = nullptr;
    ShaderStateContext context;

    void SetUp() override
    {
        RenderTargetShaderTest::SetUp();
        gles.emplace(m_Size, m_Size);
        ASSERT_NE(gles->device, nullptr);
        SetGfxDevice(gles->device);
        SetRealGfxDevice(gles->device);
        // The blit quad's vertex format exists once graphics have started.
        ResolveStaticVertexFormats();
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject,
                                                            CreationMode::Default));
        SetGlobalManager(kScriptMapperSlot, mapper);
        ResetBlitMaterials();
        // The names the start-up made went with the name registry the fixture restarted.
        ResolveBlitPropertyNames();
    }
    void TearDown() override
    {
        ResetBlitMaterials();
        SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
        for (RenderTexture* t : targets)
            DeleteObjectInternal(t);
        targets.clear();
        DestroyMade();
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DeleteObjectInternal(mapper);
        GetRenderBufferManager()->CleanupTemporaries();
        ClearStaticVertexFormats();
        SetRealGfxDevice(&device);
        SetGfxDevice(&device);
        gles.reset();
        RenderTargetShaderTest::TearDown();
    }

    static std::string ReadGameDataFile(const char* relative)
    {
        std::ifstream in(std::string(VX_GAMEDATA_DIR) + "/" + relative);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A GLSL file with each `#include "path"` line replaced by that file, named from GameData as
    // the data tool names includes.
    static std::string ReadGameGlsl(const char* relative)
    {
        std::istringstream lines(ReadGameDataFile(relative));
        std::string expanded;
        for (std::string line; std::getline(lines, line);)
        {
            const size_t open = line.rfind("#include \"", 0) == 0 ? line.find('"') : std::string::npos;
            expanded += open == std::string::npos ? line + "\n" : ReadGameGlsl(line.substr(open + 1, line.find('"', open + 1) - open - 1).c_str());
        }
        return expanded;
    }
    // The stage define goes right after the version line, as the data tool puts it.
    static std::string StageSource(const std::string& text, const char* stage)
    {
        const size_t end = text.find('\n');
        return text.substr(0, end + 1) + "#define " + stage + "\n" + text.substr(end + 1);
    }
    // A shader of the game's GLSL file, registered by name: one pass per light mode ("" for none),
    // all with the given depth test and writes, no culling and, when asked, alpha blending. A
    // depth-test property, when named, binds the test to that property as a description's
    // "[name]" does.
    Shader* AddGameShader(const char* name, const char* glslFile, std::initializer_list<const char*> lightModes = {""}, float zTest = 8.0f,
                          float zWrite = 0.0f, bool alphaBlend = false, const char* zTestProperty = nullptr)
    {
        const std::string text = ReadGameGlsl(glslFile);
        EXPECT_FALSE(text.empty()) << glslFile;
        Shader* s = NewShader(name);
        AddProperty(s, "_MainTex", kSerializedPropertyTexture, 0);
        AddProperty(s, "_Color", kSerializedPropertyColor, 1, 1, 1, 1);
        for (const char* lightMode : lightModes)
        {
            SerializedPass& pass = AddGlslPass(s, text, lightMode, zTest, zWrite, alphaBlend);
            if (zTestProperty != nullptr)
                pass.m_State.zTest.name.Init(zTestProperty);
        }
        Parse(s);
        mapper->AddShader(s, name);
        return s;
    }
    // A shader of one pass per GLSL text, without light modes, depth test or writes.
    Shader* AddSourceShader(const char* name, std::initializer_list<std::string> sources)
    {
        Shader* s = NewShader(name);
        for (const std::string& text : sources)
            AddGlslPass(s, text, "", 8.0f, 0.0f, false);
        Parse(s);
        mapper->AddShader(s, name);
        return s;
    }

private:
    SerializedPass& AddGlslPass(Shader* s, const std::string& text, const char* lightMode, float zTest, float zWrite, bool alphaBlend)
    {
        SerializedPass& pass = AddPass(s, lightMode[0] != '\0' ? lightMode : "Copy");
        pass.m_State.zTest = SerializedShaderFloatValue(zTest);
        pass.m_State.zWrite = SerializedShaderFloatValue(zWrite);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        if (alphaBlend)
        {
            pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(5.0f);
            pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(10.0f);
        }
        if (lightMode[0] != '\0')
            pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LightMode")] = ShaderTagRegistry::Intern(lightMode);
        const char* stages[2] = {"VERTEX", "FRAGMENT"};
        for (int stage = 1; stage <= 2; ++stage)
        {
            SerializedSubProgram& variant = pass.m_Programs[stage].m_SubPrograms[0];
            variant.m_GpuProgramType = kGlslProgramType;
            const std::string code = StageSource(text, stages[stage - 1]);
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
        }
        return pass;
    }

    int32_t m_Size;
};
#endif
