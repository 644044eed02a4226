#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stb/stb_dxt.h>
#include <stb/stb_image_write.h>
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

// A 2 x 2 image, top row first as PNG stores it: red, green / blue, white (alpha 10..40).
const uint8_t kTopFirst[16] = {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 255, 255, 255, 40};

class TextureSourceTest : public testing::Test
{
protected:
    TemporaryFolder temp{"vx_texture_sources"};
    fs::path root = temp.Path();

    void SetUp() override
    {
        fs::create_directories(root / "GameData/images");
        ASSERT_NE(stbi_write_png((root / "GameData/images/tile.png").string().c_str(), 2, 2, 4, kTopFirst, 8), 0);
    }
    void Project(const std::string& assets)
    {
        std::ofstream(root / "GameData/project.json") << R"({ "assets": [ )" + assets + " ] }";
    }
    bool Build(std::string& error)
    {
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / "Data").string();
        return BuildGameData(options, error);
    }
    std::vector<uint8_t> Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
} // namespace

TEST_F(TextureSourceTest, StreamedPixelsGoBottomRowFirstIntoTheSideFile)
{
    Project(R"({ "class": "Texture2D", "id": "t", "fields": { "m_Name": "Tile", "image": "images/tile.png", "format": "ARGB32", "streamed": true } })");
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    const std::vector<uint8_t> side = Read(root / "Data/globalgamemanagers.assets.resS");
    // ARGB32 of the bottom row (blue, white), then the top row (red, green); padded to 16.
    const std::vector<uint8_t> expected = {30, 0, 0, 255, 40, 255, 255, 255, 10, 255, 0, 0, 20, 0, 255, 0};
    EXPECT_EQ(side, expected);
}

TEST_F(TextureSourceTest, ReadableTexturesKeepTheirPixelsInTheirFile)
{
    Project(R"({ "class": "Texture2D", "id": "t", "fields": { "m_Name": "Tile", "image": "images/tile.png", "format": "Alpha8", "readable": true,
                 "mipmaps": true, "wrapMode": 1, "filterMode": 0 } })");
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    EXPECT_FALSE(fs::exists(root / "Data/globalgamemanagers.assets.resS"));
    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* texture = dynamic_cast<Texture2D*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Tile");
    EXPECT_EQ(texture->GetMipmapCount(), 2);
    EXPECT_EQ(texture->GetSettings().m_WrapV, 1);
    ASSERT_NE(texture->GetImageData(), nullptr);
    const std::vector<uint8_t> alpha(texture->GetImageData()->bytes.begin(), texture->GetImageData()->bytes.begin() + 5);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{30, 40, 10, 20, 25})) << "bottom row first, then the 1 x 1 mean";
}

TEST_F(TextureSourceTest, UnusableSourcesAreNamed)
{
    struct Case
    {
        const char* fields;
        const char* problem;
    } cases[] = {
        {R"("image": "../tile.png")", "image: source paths stay inside the source folder"},
        {R"("image": "images/tile.png", "format": "BC7")", "format: one of"},
        {R"("image": "images/absent.png")", "image: cannot decode 'images/absent.png'"},
        {R"("image": "images/tile.png", "streamed": true, "readable": true)", "streamed: a readable texture keeps its pixels in its own file"},
    };
    for (const Case& c : cases)
    {
        Project(std::string(R"({ "class": "Texture2D", "id": "t", "fields": { )") + c.fields + " } }");
        std::string error;
        EXPECT_FALSE(Build(error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

namespace
{
// A 4 x 4 image of one colour: block encoders reproduce it exactly.
void WriteSolid(const fs::path& path, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    uint8_t pixels[64];
    for (int i = 0; i < 16; ++i)
    {
        pixels[i * 4] = r;
        pixels[i * 4 + 1] = g;
        pixels[i * 4 + 2] = b;
        pixels[i * 4 + 3] = a;
    }
    ASSERT_NE(stbi_write_png(path.string().c_str(), 4, 4, 4, pixels, 16), 0);
}
} // namespace

TEST_F(TextureSourceTest, BlockFormatsHoldTheSourceBlocks)
{
    WriteSolid(root / "GameData/images/red.png", 255, 0, 0, 255);
    WriteSolid(root / "GameData/images/amber.png", 200, 100, 50, 255);
    Project(R"({ "class": "Texture2D", "id": "c", "fields": { "image": "images/red.png", "format": "DXT1Crunched", "readable": true } },
               { "class": "Texture2D", "id": "a", "fields": { "image": "images/amber.png", "format": "ASTC_RGBA_4x4", "readable": true } })");
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);

    // The crunched texture unpacks to the DXT1 block the encoder makes of solid red.
    auto* crunched = dynamic_cast<Texture2D*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(crunched, nullptr);
    EXPECT_EQ(crunched->GetTextureFormat(), kTexFormatDXT1Crunched);
    uint8_t red[64];
    for (int i = 0; i < 16; ++i)
        std::memcpy(red + i * 4, "\xff\x00\x00\xff", 4);
    uint8_t block[8];
    stb_compress_dxt_block(block, red, 0, STB_DXT_HIGHQUAL);
    uint32_t size = uint32_t(crunched->GetImageData()->bytes.size());
    TextureFormat format = kTexFormatDXT1Crunched;
    void* unpacked = UnpackCrunchTexture(crunched->GetImageData()->bytes.data(), size, format, 1, 4, 4, 1, kMemTempAlloc, 0);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(format, kTexFormatDXT1);
    ASSERT_GE(size, 8u) << "sized for the whole chain, level 0 first";
    EXPECT_EQ(std::memcmp(unpacked, block, 8), 0);
    VX_FREE(kMemTempAlloc, unpacked);

    // The ASTC texture decodes back to its one colour.
    auto* astc = dynamic_cast<Texture2D*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 3)));
    ASSERT_NE(astc, nullptr);
    EXPECT_EQ(astc->GetTextureFormat(), kTexFormatASTC_RGBA_4x4);
    Image image(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(astc->ExtractImage(image, 0, false, 0));
    const uint8_t amber[4] = {200, 100, 50, 255};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(image.GetRowPtr(y) + x * 4, amber, 4), 0) << "texel " << x << "," << y;
}
