#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

class RenderTextureAssetTest : public testing::Test
{
protected:
    TemporaryFolder temp{"vx_render_texture_assets"};
    fs::path root = temp.Path();

    RenderTexture* BuildAndLoad(const std::string& fields)
    {
        fs::create_directories(root / "GameData");
        std::ofstream(root / "GameData/project.json") << R"({ "assets": [ { "class": "RenderTexture", "id": "rt", "fields": )" + fields + " } ] }";
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / "Data").string();
        std::string error;
        EXPECT_TRUE(BuildGameData(options, error)) << error;
        PersistentManager& pm = GetPersistentManager();
        const std::string assets = (root / "Data/globalgamemanagers.assets").string();
        EXPECT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
        return dynamic_cast<RenderTexture*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    }
};
} // namespace

TEST_F(RenderTextureAssetTest, StoredFieldsComeBackAsTheDescriptor)
{
    RenderTexture* t = BuildAndLoad(R"({ "m_Name": "Minimap", "m_Width": 128, "m_Height": 64, "m_AntiAliasing": 2, "m_DepthFormat": 1,
        "m_ColorFormat": 2, "m_MipMap": false, "m_GenerateMips": false, "m_SRGB": true, "m_BindMS": true,
        "m_TextureSettings": { "m_FilterMode": 0, "m_Aniso": 1, "m_MipBias": 0, "m_WrapU": 1, "m_WrapV": 1, "m_WrapW": 1 },
        "m_Dimension": 2, "m_VolumeDepth": 1 })");
    ASSERT_NE(t, nullptr);
    const RenderTextureDescriptor& d = t->GetDescriptor();
    EXPECT_STREQ(t->GetName(), "Minimap");
    EXPECT_EQ(d.width, 128);
    EXPECT_EQ(d.height, 64);
    EXPECT_EQ(d.antiAliasing, 2);
    EXPECT_EQ(d.depthFormat, 1);
    EXPECT_EQ(d.colorFormat, 2);
    EXPECT_EQ(d.flags, uint32_t(kRTFlagSRGB | kRTFlagBindMS | kRTFlagAllowVerticalFlip));
    EXPECT_EQ(t->GetSettings().m_FilterMode, 0);
    EXPECT_FALSE(t->IsCreated()) << "surfaces come on first use";
}

TEST_F(RenderTextureAssetTest, LoadingSanitizesTheDescriptor)
{
    // A cube takes its width as height; samples and sizes are raised to 1.
    RenderTexture* t = BuildAndLoad(R"({ "m_Width": 32, "m_Height": 8, "m_AntiAliasing": 0, "m_Dimension": 4, "m_VolumeDepth": -3 })");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetDescriptor().height, 32);
    EXPECT_EQ(t->GetDescriptor().antiAliasing, 1);
    EXPECT_EQ(t->GetDescriptor().volumeDepth, 1);
    EXPECT_EQ(t->GetImageCount(), 6);
}
