#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
std::vector<bool> s_Refreshes;
void RecordRefresh(bool linear) { s_Refreshes.push_back(linear); }

class GraphicsSettingsTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        s_Refreshes.clear();
    }
    ScopedTestHook<RefreshLightColorsFunction> installRefresh{gRefreshLightColorsHook, &RecordRefresh};
};

StoredBytes& Reference(StoredBytes& b, int32_t id) { return b.Int32(id).Int64(0); }

// The stored manager, field by field from its table, with in-memory references.
StoredBytes LaySettings(int32_t shader, bool linear)
{
    StoredBytes b;
    for (int i = 0; i < 8; ++i)
        Reference(b.Int32(i == 4 ? 0 : 1), i == 4 ? shader : 0); // m_Mode, m_Shader; the fifth (depth-normals) is off
    Reference(b.Int32(1), shader).Pad();                         // m_AlwaysIncludedShaders
    b.Int32(0).Pad();                                            // m_PreloadedShaders
    Reference(b, 0);                                             // m_SpritesDefaultMaterial
    Reference(b, 0);                                             // m_CustomRenderPipeline
    b.Int32(3).Float(0).Float(1).Float(0);                       // sort mode and axis
    for (int tier = 0; tier < 3; ++tier)
        b.Int32(tier == 2 ? 3 : 1).Int32(1).Int32(25).UInt8(1).UInt8(0).UInt8(0).UInt8(tier == 2).Pad();
    b.Int32(2); // two platform entries
    b.Int32(9).Int32(1).UInt32(0xA).Pad().Int32(1).UInt32(0xB).Pad().Int32(1).UInt32(0xC).Pad().Pad();
    b.Int32(9).Int32(1).UInt32(1).Pad().Int32(1).UInt32(2).Pad().Int32(1).UInt32(3).Pad().Pad();
    b.Pad();
    b.UInt8(linear).UInt8(0).UInt8(1); // the light flags, m_LogWhenShaderIsCompiled
    return b;
}

TEST_F(GraphicsSettingsTest, StoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    GraphicsSettings& s = MakeGraphicsSettings();
    const StoredBytes stored = LaySettings(77, true);
    ASSERT_EQ(ReadObject(s, stored.bytes), stored.bytes.size());
    EXPECT_EQ(s.GetBuiltinShaderSetting(kBuiltinShaderDepthNormals).m_Mode, 0) << "the fifth stored setting is depth-normals";
    EXPECT_EQ(s.GetBuiltinShaderSetting(kBuiltinShaderDepthNormals).m_Shader, 77);
    EXPECT_EQ(s.GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).m_Mode, 1);
    EXPECT_EQ(s.GetAlwaysIncludedShaders().size(), 1u);
    EXPECT_EQ(s.GetTransparencySortMode(), 3);
    EXPECT_EQ(s.GetTransparencySortAxis(), Vector3f(0, 1, 0));
    EXPECT_EQ(s.GetTierSettings(2).renderingPath, 3);
    EXPECT_EQ(s.GetTierSettings(2).realtimeGICPUUsage, 25);
    EXPECT_TRUE(s.GetTierSettings(2).useHDR);
    EXPECT_FALSE(s.GetTierSettings(1).useHDR);
    ASSERT_EQ(s.GetShaderDefinesPerShaderCompiler().size(), 2u);
    EXPECT_EQ(s.GetShaderDefinesPerShaderCompiler()[0].defines[2], 0xCu);
    EXPECT_TRUE(s.GetLightsUseLinearIntensity());
    EXPECT_EQ(s_Refreshes, (std::vector<bool>{true}));
    EXPECT_EQ(WriteObject(s), stored.bytes);

    // Two entries of one platform: the first wins; an unknown platform keeps the current one.
    EXPECT_EQ(s.SelectPlatformDefines(9), 9);
    EXPECT_EQ(s.GetCurrentPlatformDefines().defines[0], 0xAu);
    s.SelectPlatformDefines(4);
    EXPECT_EQ(s.GetCurrentPlatformDefines().defines[0], 0xAu);
}

TEST_F(GraphicsSettingsTest, OldDataLosesTheLightFlagsAfterRefreshingOnce)
{
    GraphicsSettings& s = MakeGraphicsSettings();
    TypeTree tree;
    BuildTypeTree(s, tree);
    tree.GetNode(0).m_Version = 10;
    const StoredBytes stored = LaySettings(0, true);
    ReadConverting(s, tree, stored.bytes.data(), stored.bytes.size());
    EXPECT_FALSE(s.GetLightsUseLinearIntensity());
    EXPECT_EQ(s_Refreshes, (std::vector<bool>{true})) << "lights saw the stored flag once";
}

TEST_F(GraphicsSettingsTest, KindsAndResetOnAdd)
{
    GraphicsSettings& s = MakeGraphicsSettings();
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        EXPECT_EQ(s.GetBuiltinShaderSetting(kind).m_Mode, 1);
    EXPECT_EQ(&s.GetBuiltinShaderSetting(9), &s.GetBuiltinShaderSetting(kBuiltinShaderDeferredShading));
    EXPECT_NE(&s.GetBuiltinShaderSetting(kBuiltinShaderLensFlare), &s.GetBuiltinShaderSetting(kBuiltinShaderDeferredShading));

    s.GetBuiltinShaderSetting(kBuiltinShaderLightHalo) = BuiltinShaderSettings{0, 12};
    s.GetAlwaysIncludedShaders().push_back(5);
    s.GetPreloadedShaders().push_back(6);
    s.GetTierSettings(0).useHDR = true;
    s.SetTransparencySort(3, Vector3f(1, 0, 0));
    s.ResetOnAdd();
    EXPECT_EQ(s.GetBuiltinShaderSetting(kBuiltinShaderLightHalo).m_Mode, 1);
    EXPECT_EQ(s.GetBuiltinShaderSetting(kBuiltinShaderLightHalo).m_Shader, 12) << "shader references are kept";
    EXPECT_EQ(s.GetAlwaysIncludedShaders().size(), 1u);
    EXPECT_TRUE(s.GetPreloadedShaders().empty());
    EXPECT_FALSE(s.GetTierSettings(0).useHDR);
    EXPECT_EQ(s.GetTransparencySortMode(), 0);
    EXPECT_EQ(s.GetTransparencySortAxis(), Vector3f(0, 0, 1));
}

TEST_F(GraphicsSettingsTest, CamerasTakeTheirSortDefaultsAndPathFromTheSettings)
{
    GraphicsSettings& s = MakeGraphicsSettings();
    s.SetTransparencySort(3, Vector3f(0, 1, 0));
    s.GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 3;
    Camera& c = MakeCamera("c");
    EXPECT_EQ(c.GetState().m_TransparencySortMode, 3);
    EXPECT_EQ(c.GetState().m_TransparencySortAxis, Vector3f(0, 1, 0));
    EXPECT_EQ(c.GetEffectiveRenderingPath(), 3);
    EXPECT_NE(GetRenderManagerPtr(), nullptr) << "the class set-up made the render manager";
}
} // namespace
