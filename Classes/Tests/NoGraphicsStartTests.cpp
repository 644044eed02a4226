// A start without graphics and its first frame, in a child process of its own (it creates and
// destroys process-wide state): what only drawing needs waits for its first use.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include "Classes/ShellMain.h"
#include "Runtime/Application/PlayerLoop.h"
#include "Classes/Tests/ProcessSupport.h"
#include "Runtime/2D/SpriteMask/SpriteMask.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/CustomRenderTextureManager.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Tests/Fixtures/ChildProcessChecks.h"
#include "Tests/Fixtures/NoGraphicsRun.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
namespace fs = std::filesystem;
using shelltest::ProcessRun;
using shelltest::Spawn;

const char* kProject = R"({
    "globalManagers": [
        { "class": "TimeManager" },
        { "class": "BuildSettings", "fields": { "scenes": ["Levels/First"], "m_Version": "2018.4.10f1" } },
        { "class": "PlayerSettings" },
        { "class": "InputManager" },
        { "class": "QualitySettings" },
        { "class": "GraphicsSettings" },
        { "class": "RuntimeInitializeOnLoadManager" },
        { "class": "DelayedCallManager" },
        { "class": "TagManager" },
        { "class": "ScriptMapper" },
        { "class": "Physics2DSettings" },
        { "class": "PhysicsManager" },
        { "class": "AudioManager" }
    ],
    "builtinResources": ["builtin.json"],
    "scenes": ["levels/first.json"]
})";

const char* kScene = R"({ "objects": [ { "name": "Root", "components": [ { "class": "Transform" } ] } ] })";

size_t MaterialCount()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(Material::GetTypeStatic(), materials, false);
    return materials.size();
}

// A check the rest of a child's case cannot go on without.
#define CHILD_REQUIRE(condition) \
    do \
    { \
        CHILD_CHECK(condition); \
        if (!(condition)) \
            return; \
    } while (0)

// The texture a property of the global sheet holds; -1 when the sheet has no such property.
int32_t GlobalTextureID(const char* name)
{
    const ShaderPropertySheet& global = GetRenderPassContext().properties;
    const int offset = global.FindTexturePropertyOffset(ResolveFastPropertyName(name));
    return offset < 0 ? -1 : global.GetValueAt<TexturePropertyValue>(offset).textureID.m_ID;
}

void StartAndPlayTheFirstFrame(const std::string& bundle)
{
    static ScopedNoGraphicsRun noGraphics;
    InstallPlayerTables();
    RuntimeInitialize();
    const std::string data = bundle + "/Data";
    CHILD_REQUIRE(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(bundle.c_str())));
    CHILD_REQUIRE(InitializeGfxDevice(4) != nullptr);
    CHILD_REQUIRE(GfxDeviceDrawsNothing());
    CHILD_REQUIRE(PlayerInitEngineGraphics());
    CHILD_REQUIRE(LoadFirstScene(false) == nullptr);
    CHILD_REQUIRE(GetRenderSettingsPtr() != nullptr);
    PlayerLoop();
}

void CheckEachIsMadeAtItsFirstUse(const std::string& bundle)
{
    StartAndPlayTheFirstFrame(bundle);
    if (g_ChildCheckFailures != 0)
        return;
    CHILD_CHECK(GetLoadedErrorShader() == nullptr);
    CHILD_CHECK(!AreBuiltinTexturesInitialized());
    CustomRenderTextureManager* customTextures = GetCustomRenderTextureManager();
    CHILD_REQUIRE(customTextures != nullptr);
    CHILD_CHECK(!customTextures->IsInitialized());
    CHILD_CHECK(MaterialCount() == 0u);
    CHILD_CHECK(GlobalTextureID("_LightTexture0") <= 0);
    ReflectionProbes* probes = GetReflectionProbesPtr();
    CHILD_REQUIRE(probes != nullptr);
    CHILD_CHECK(probes->GetContext().m_DefaultReflectionData.probes[0].cubeTexture == 0u);

    // The first read of a built-in texture makes them, and the render settings hand theirs out.
    Texture2D* white = GetWhiteTexture();
    CHILD_REQUIRE(white != nullptr);
    CHILD_CHECK(AreBuiltinTexturesInitialized());
    CHILD_CHECK(GlobalTextureID("_LightTexture0") == white->GetTextureID().m_ID);
    CHILD_CHECK(GlobalTextureID("_ShadowMapTexture") == white->GetTextureID().m_ID);
    CHILD_CHECK(GlobalTextureID("_LightTextureB0") == GetAttenuationTexture()->GetTextureID().m_ID);
    CHILD_CHECK(GlobalTextureID("_HaloFalloff") == GetHaloTexture()->GetTextureID().m_ID);
    CHILD_CHECK(int32_t(probes->GetContext().m_DefaultReflectionData.probes[0].cubeTexture) == GetBlackCubeTexture()->GetTextureID().m_ID);
    CHILD_CHECK(MaterialCount() == 0u);

    // The first mask added takes the mask material, over the error shader this data falls back to.
    const char* const mask[] = {"Transform", "SpriteMask", nullptr};
    SpriteMask* renderer = CreateGameObject("Mask", mask).QueryComponent<SpriteMask>();
    CHILD_REQUIRE(renderer != nullptr);
    CHILD_CHECK(renderer->GetMaterialInstanceID(0) != 0);
    CHILD_CHECK(renderer->GetMaterialInstanceID(0) == SpriteMask::GetMaskMaterial());
    CHILD_CHECK(GetLoadedErrorShader() != nullptr);
    CHILD_CHECK(MaterialCount() == 1u);

    // The blit material comes at the first ask; the next frame keeps it.
    Material* blit = customTextures->GetBlitMaterial();
    CHILD_CHECK(blit != nullptr);
    CHILD_CHECK(customTextures->IsInitialized());
    PlayerLoop();
    CHILD_CHECK(customTextures->GetBlitMaterial() == blit);
    CHILD_CHECK(MaterialCount() == 2u);

    CHILD_CHECK(PlayerShutdown(true));
    DestroyGfxDevice();
    RuntimeCleanup();
}

class NoGraphicsStartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fs::create_directories(folder.Path() / "GameData/levels");
        // The built-in resources of the sample sources, with what they are made from.
        for (const char* source : {"builtin.json", "shaders", "images", "meshes"})
            fs::copy(fs::path(VX_GAMEDATA_DIR) / source, folder.Path() / "GameData" / source, fs::copy_options::recursive);
        std::ofstream(folder.Path() / "GameData/project.json") << kProject;
        std::ofstream(folder.Path() / "GameData/levels/first.json") << kScene;
        const ProcessRun built = Spawn({VX_VXDATA_PATH, "--quiet", (folder.Path() / "GameData").string(), (folder.Path() / "App/Data").string()},
                                       folder.Path() / "vxdata.log");
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }
    std::string Bundle() const { return (folder.Path() / "App").string(); }

    TemporaryFolder folder{"vx-no-graphics-start"};
};

template <class Body>
[[noreturn]] void RunChild(Body body)
{
    body();
    EndChildProcess();
}
} // namespace

TEST_F(NoGraphicsStartTest, TheMaskAndBlitMaterialsAndTheBuiltinTexturesWaitForTheirFirstUse)
{
    EXPECT_EXIT(RunChild([&] { CheckEachIsMadeAtItsFirstUse(Bundle()); }), testing::ExitedWithCode(0), "");
}
#endif
