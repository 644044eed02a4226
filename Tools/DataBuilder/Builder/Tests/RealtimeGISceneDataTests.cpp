// A scene whose lightmap settings and light probes name a realtime GI precompute description:
// vxdata writes the precomputed files under the scene's GI folder and the scene mapping; the
// scene loads through the scene manager with the realtime GI runtime on the OpenGL ES device,
// and after 30 frames under the scene's sun and flat sky the atlas holds each system's light and
// the probes the sky's and the sun's.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/Tests/SceneTestObjects.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tests/Fixtures/HostGLESDevice.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"
#include "Tools/GIBake/Baker/GIBake.h"

namespace fs = std::filesystem;

namespace
{
// Two systems: a floor facing +y (albedo 2 x 2, output 4 x 4) and a wall facing +x (1 x 2,
// output 2 x 4), side by side in one atlas of 8; two probes.
const char* const kDescription = R"({ "systems": [
    { "name": "floor", "albedoSize": [2, 2], "quads": [ { "origin": [0, 0, 0], "u": [1, 0, 0], "v": [0, 0, -1], "chart": [0, 0, 2, 2] } ] },
    { "name": "wall", "albedoSize": [1, 2], "quads": [ { "origin": [0, 0, 0], "u": [0, 1, 0], "v": [0, 0, 1], "chart": [0, 0, 1, 2] } ] } ],
  "probeSets": [ { "name": "probes", "positions": [[0, 1, 0], [1, 1, 0]] } ] })";

// The sun's forward axis is (-0.6, -0.8, 0): a quarter turn about (0.8, -0.6, 0) carries +z onto it.
const char* const kScene = R"({ "objects": [
    { "name": "Sun", "fields": { "m_IsActive": true }, "components": [
        { "class": "Transform", "fields": { "m_LocalRotation": { "x": 0.565685425, "y": -0.424264069, "z": 0, "w": 0.707106781 } } },
        { "class": "Light", "fields": { "m_Enabled": true, "m_Type": 1, "m_Intensity": 1, "m_BounceIntensity": 1, "m_Color": { "r": 1, "g": 1, "b": 1, "a": 1 } } } ] },
    { "id": "floorObject", "name": "Floor", "fields": { "m_IsActive": true }, "components": [
        { "class": "Transform" }, { "class": "MeshRenderer", "fields": { "m_Enabled": true } } ] } ],
  "assets": [ { "class": "LightProbes", "id": "probes", "name": "Probes", "fields": { "realtimeGI": "gi/room.json" } } ],
  "managers": [
    { "class": "RenderSettings", "fields": { "m_AmbientMode": 3, "m_AmbientSkyColor": { "r": 0, "g": 0, "b": 1, "a": 1 } } },
    { "class": "LightmapSettings", "fields": { "m_LightProbes": { "$ref": "probes" },
        "m_GISettings": { "m_BounceScale": 1, "m_IndirectOutputScale": 1, "m_AlbedoBoost": 1, "m_EnvironmentLightingMode": 0,
                          "m_EnableBakedLightmaps": false, "m_EnableRealtimeLightmaps": true },
        "realtimeGI": { "description": "gi/room.json",
                        "renderers": [ { "renderer": { "$ref": "floorObject" }, "system": "floor", "quad": 0, "scaleOffset": [0.5, 0.5, 0, 0] } ] } } } ] })";

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string Project(const char* scenePath)
{
    return std::string(R"({ "globalManagers": [ { "class": "TagManager" }, { "class": "TimeManager" },
        { "class": "BuildSettings", "fields": { "m_Version": "2018.4.10f1", "scenes": [")") +
           scenePath + R"("] } } ], "scenes": ["levels/room.json"] })";
}

bool RealtimeSupported(int32_t bakeType) { return bakeType == kLightmapBakeTypeRealtime; }

GLuint CompileStage(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok) << text;
    return shader;
}

// The texture's texels as the GL samples them, fetched one by one into a float target of our
// own: the shared-exponent form cannot be read from a framebuffer itself. The device's cached
// state is not put back; nothing draws through it afterwards.
std::vector<float> ReadBackTexels(GfxDevice& device, TextureID texture, int32_t width, int32_t height)
{
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(device.GetNativeTexturePointer(texture)));
    EXPECT_NE(name, 0u);
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, "#version 300 es\n"
                                                         "void main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0); }\n");
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, "#version 300 es\nprecision highp float;\nuniform highp sampler2D t;\nout vec4 o;\n"
                                                             "void main() { o = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }\n");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    GLuint target = 0, framebuffer = 0, vertices = 0;
    glGenTextures(1, &target);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glGenVertexArrays(1, &vertices);
    glBindVertexArray(vertices);
    glBindTexture(GL_TEXTURE_2D, name);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    glViewport(0, 0, width, height);
    for (GLenum state : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE})
        glDisable(state);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<float> texels(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteVertexArrays(1, &vertices);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return texels;
}

class RealtimeGISceneData : public PlayerClassesTest
{
protected:
    bool Build(std::string& error, bool archive = false)
    {
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / "Data").string();
        options.archive = archive;
        return BuildGameData(options, error);
    }
    // Starts realtime GI on the device and loads the built first scene synchronously.
    EnlightenRuntimeManager* LoadFirstScene(HostGLESDevice& gles)
    {
        SetGfxDevice(gles.device);
        SetRealGfxDevice(gles.device);
        SelectGIOutputFormat();
        CreateEnlightenRuntime();
        EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
        if (gi == nullptr)
            return nullptr;
        gi->SetSynchronousUpdates(true);
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        SetFileSystemCurrentDirectory((root / "Data").string().c_str());
        BuildSettings* build = CreateObjectFromCode<BuildSettings>();
        build->scenes.push_back(core::string("Levels/Room", kMemString));
        build->levelFileNames.push_back(core::string("level0", kMemString));
        SetGlobalManager(kBuildSettingsSlot, build);
        CreateRuntimeSceneManager();
        GetPreloadManager().SetSleep(LoadWithoutSleeping);
        SceneLoadParameters parameters;
        parameters.loadMode = kSceneLoadFirst;
        LoadSceneOperation* op = GetRuntimeSceneManager()->LoadSceneAsyncNameIndex(core::string(kMemString), 0, parameters);
        if (op == nullptr)
            return nullptr;
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        op->Release();
        return gi;
    }
    void StopRealtimeGI()
    {
        DestroyEnlightenRuntime();
        DestroyPreloadManager();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    void WriteSources(const char* scenePath, const std::string& scene)
    {
        Write(root / "GameData/project.json", Project(scenePath));
        Write(root / "GameData/levels/room.json", scene);
        Write(root / "GameData/gi/room.json", kDescription);
    }

    TemporaryFolder temp{"vx_realtime_gi_data"};
    const fs::path root = temp.Path();
};
} // namespace

TEST_F(RealtimeGISceneData, TheDescriptionsFilesGoUnderTheScenesGIFolder)
{
    WriteSources("Levels/Room", kScene);
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    gibake::Scene scene;
    ASSERT_TRUE(gibake::ParseScene(kDescription, scene, error)) << error;
    const GIFileList baked = gibake::BakeSceneFiles(scene);
    // Six files a system, two a probe set.
    ASSERT_EQ(baked.size(), 14u);
    for (const auto& [relative, bytes] : baked)
    {
        const fs::path path = root / "Data/Levels/GI/Room" / relative;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, bytes) << relative;
    }
}

TEST_F(RealtimeGISceneData, SourcesTheDescriptionCannotServeAreRefusedByName)
{
    const struct
    {
        const char* from;
        const char* to;
        const char* problem;
    } cases[] = {
        {R"("system": "floor")", R"("system": "roof")", "levels/room.json: managers[1].fields.realtimeGI.renderers[0].system: the description has no system 'roof'"},
        {R"("quad": 0)", R"("quad": 1)", "levels/room.json: managers[1].fields.realtimeGI.renderers[0].quad: must index one of the system's 1 quads"},
        {R"("description": "gi/room.json")", R"("description": "gi/none.json")", "levels/room.json: managers[1].fields.realtimeGI.description: 'gi/none.json' cannot be read"},
        {R"("description": "gi/room.json")", R"("description": "../room.json")", "levels/room.json: managers[1].fields.realtimeGI.description: source paths stay inside the source folder"},
        {R"("realtimeGI": "gi/room.json")", R"("realtimeGI": 3)", "levels/room.json: assets[0].fields.realtimeGI: must name a description file"},
    };
    for (const auto& c : cases)
    {
        std::string scene = kScene;
        scene.replace(scene.find(c.from), std::strlen(c.from), c.to);
        WriteSources("Levels/Room", scene);
        std::string error;
        EXPECT_FALSE(Build(error)) << c.to;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
    // The folder follows the build settings' scene path, which must be there.
    Write(root / "GameData/project.json", R"({ "globalManagers": [ { "class": "BuildSettings", "fields": { "m_Version": "2018.4.10f1" } } ], "scenes": ["levels/room.json"] })");
    Write(root / "GameData/levels/room.json", kScene);
    std::string error;
    EXPECT_FALSE(Build(error));
    EXPECT_NE(error.find("managers[1].fields.realtimeGI: the scene's realtime GI data goes beside its path, which BuildSettings' scenes must give"), std::string::npos)
        << error;
}

TEST_F(RealtimeGISceneData, ALoadedSceneLightsItsSystemsAtlasAndItsProbesOnTheGLESDevice)
{
    WriteSources("Levels/Room", kScene);
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    gibake::Scene description;
    ASSERT_TRUE(gibake::ParseScene(kDescription, description, error)) << error;
    const GISystemFiles floor = gibake::BakeSystem(description, 0), wall = gibake::BakeSystem(description, 1);
    const GIProbeSetFiles probeSet = gibake::BakeProbeSet(description, 0);

    HostGLESDevice gles(16, 16);
    ASSERT_NE(gles.device, nullptr);
    ScopedSlotInstall<bool(int32_t)> realtime{gIsLightmapBakeTypeSupported, &RealtimeSupported};
    ScopedSlotInstall<DestroyObjectHighLevelFunction> destroy(gDestroyObjectHighLevel, &DestroyLoadedHierarchy);
    EnlightenRuntimeManager* gi = LoadFirstScene(gles);
    ASSERT_NE(gi, nullptr);

    // The mapping vxdata wrote: both systems in one atlas of 8, the floor's renderer.
    const LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    ASSERT_EQ(mapping.m_Systems.size(), 2u);
    EXPECT_EQ(std::memcmp(&mapping.m_Systems[1].radiositySystemHash, wall.key, 16), 0);
    EXPECT_EQ(mapping.m_Systems[1].atlasOffsetX, 4);
    ASSERT_EQ(mapping.m_SystemAtlases.size(), 1u);
    EXPECT_EQ(mapping.m_SystemAtlases[0].atlasSize, 8);
    ASSERT_EQ(mapping.m_Renderers.size(), 1u);
    EXPECT_EQ(mapping.m_Systems[0].rendererSize, 1u);
    EXPECT_FLOAT_EQ(mapping.m_Renderers[0].dynamicLightmapSTInSystem.x, 0.5f);
    ASSERT_EQ(mapping.m_Probesets.size(), 1u);
    EXPECT_EQ(std::memcmp(&mapping.m_Probesets[0], probeSet.key, 16), 0);
    // Both systems and the probe set were read from the scene's GI folder and registered.
    EXPECT_EQ(gi->GetActiveSystems().size(), 2u);
    EXPECT_EQ(gi->GetActiveProbeSets().size(), 1u);

    for (int frame = 0; frame < 30; ++frame)
        gi->Update();
    // The last frame's probe solve may still run on the kit's worker.
    gi->GetUpdateManager()->FlushCommands();

    // Each texel of a system holds its surface's cosine to the sun: the sun shines towards
    // -(forward) = (0.6, 0.8, 0).
    const float towards[3] = {0.6f, 0.8f, 0.0f};
    const float floorNormal[3] = {0, 1, 0}, wallNormal[3] = {1, 0, 0};
    auto cosine = [&](const float n[3]) { return std::max(0.0f, n[0] * towards[0] + n[1] * towards[1] + n[2] * towards[2]); };
    ASSERT_EQ(gi->GetAtlasTextures().size(), 1u);
    GIAtlasTextures* atlas = gi->GetAtlasTextures().begin()->second;
    const Texture2D* irradiance = dynamic_cast<Texture2D*>(Object::IDToPointer(atlas->textureIds[kGIAtlasIrradiance]));
    ASSERT_NE(irradiance, nullptr);
    ASSERT_EQ(irradiance->GetDataWidth(), 8);
    // Read back from the device: the texture the renderers sample.
    const TextureFormat format = irradiance->GetTextureFormat();
    const std::vector<float> texels = ReadBackTexels(*gles.device, irradiance->GetTextureID(), 8, 8);
    // RGBM holds its colour in 8-bit steps scaled by up to 5; the shared-exponent form in steps of
    // 1/256 below 2.
    const float tolerance = format == kTexFormatRGB9e5Float ? 1.0f / 128.0f : 5.0f / 64.0f;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            float got[3];
            const float* t = &texels[size_t(y * 8 + x) * 4];
            if (format == kTexFormatRGB9e5Float)
                std::copy(t, t + 3, got);
            else
                for (int c = 0; c < 3; ++c)
                    got[c] = t[c] * t[3] * 5.0f;
            const bool onFloor = x < floor.outputWidth && y < floor.outputHeight;
            const bool onWall = x >= 4 && x < 4 + wall.outputWidth && y < wall.outputHeight;
            const float want = onFloor ? cosine(floorNormal) : onWall ? cosine(wallNormal)
                                                                      : 0.0f;
            EXPECT_NEAR(got[0], want, tolerance) << x << "," << y;
            EXPECT_NEAR(got[1], want, tolerance) << x << "," << y;
            // The flat blue environment adds its radiance to every surface's blue.
            const float blue = onFloor || onWall ? want + 1.0f : 0.0f;
            EXPECT_NEAR(got[2], blue, 2.0f * tolerance) << x << "," << y;
        }

    // Each probe holds the flat blue environment as its constant and the sun as a directional
    // light of the probes' own form.
    SphericalHarmonicsL2 want;
    want.SetZero();
    want.AddAmbient(ColorRGBAf(0, 0, 1, 1));
    want.AddDirectionalLight(Vector3f(towards[0], towards[1], towards[2]), ColorRGBAf(1, 1, 1, 1));
    const dynamic_array<SphericalHarmonicsL2>& probes = gi->GetRealtimeProbeOutput();
    ASSERT_EQ(probes.size(), probeSet.positions.size() / 4);
    for (const SphericalHarmonicsL2& p : probes)
        for (int k = 0; k < 27; ++k)
            EXPECT_NEAR(p.sh[k], want.sh[k], 1e-4f) << k;

    StopRealtimeGI();
}

// Data packed into the player archive: the GI files are read from inside it.
TEST_F(RealtimeGISceneData, TheSceneReadsItsGIFilesFromThePlayerArchive)
{
    WriteSources("Levels/Room", kScene);
    std::string error;
    ASSERT_TRUE(Build(error, true)) << error;
    const fs::path data = root / "Data";
    ASSERT_TRUE(fs::exists(data / "data.vexal3d"));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
    {
        const bool packed = !entry.is_regular_file() || entry.path().filename() == "data.vexal3d" || entry.path().filename() == "boot.config";
        EXPECT_TRUE(packed) << entry.path() << " is loose";
    }
    ASSERT_TRUE(GetFileSystem()->MountPlayerDataArchive(data.string().c_str(), (data / "data.vexal3d").string().c_str()));
    HostGLESDevice gles(16, 16);
    ASSERT_NE(gles.device, nullptr);
    ScopedSlotInstall<bool(int32_t)> realtime{gIsLightmapBakeTypeSupported, &RealtimeSupported};
    ScopedSlotInstall<DestroyObjectHighLevelFunction> destroy(gDestroyObjectHighLevel, &DestroyLoadedHierarchy);
    EnlightenRuntimeManager* gi = LoadFirstScene(gles);
    ASSERT_NE(gi, nullptr);
    EXPECT_EQ(gi->GetActiveSystems().size(), 2u);
    EXPECT_EQ(gi->GetActiveProbeSets().size(), 1u);
    StopRealtimeGI();
    GetFileSystem()->UnmountHandler(GetFileSystem()->GetArchiveFileSystem());
}
