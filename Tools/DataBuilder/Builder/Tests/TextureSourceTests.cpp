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
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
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

namespace
{
// A 2 x 2 image of one colour.
void WriteSolid2x2(const fs::path& path, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t pixel[4] = {r, g, b, a};
    uint8_t pixels[16];
    for (int i = 0; i < 4; ++i)
        std::memcpy(pixels + i * 4, pixel, 4);
    ASSERT_NE(stbi_write_png(path.string().c_str(), 2, 2, 4, pixels, 8), 0);
}

// The tile's RGBA32 pixels as the engine keeps them: bottom row (blue, white) first.
const uint8_t kTileBottomFirst[16] = {0, 0, 255, 30, 255, 255, 255, 40, 255, 0, 0, 10, 0, 255, 0, 20};

class MultiImageSourceTest : public TextureSourceTest
{
protected:
    void SetUp() override
    {
        TextureSourceTest::SetUp();
        for (int f = 0; f < 6; ++f)
            WriteSolid2x2(root / ("GameData/images/face" + std::to_string(f) + ".png"), uint8_t(10 * (f + 1)), 1, 2, 255);
    }
    static std::string Faces(int count)
    {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += std::string(i ? ", " : "") + "\"images/face" + std::to_string(i % 6) + ".png\"";
        return "[" + list + "]";
    }
    template <class T>
    T* Load(int localID)
    {
        PersistentManager& pm = GetPersistentManager();
        const std::string assets = (root / "Data/globalgamemanagers.assets").string();
        EXPECT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
        return dynamic_cast<T*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), localID)));
    }
};
} // namespace

TEST_F(MultiImageSourceTest, CubemapFacesLieBackToBackEachWithItsChain)
{
    Project(R"({ "class": "Cubemap", "id": "c", "fields": { "m_Name": "Sky", "faces": )" + Faces(6) +
            R"(, "mipmaps": true, "readable": true, "filterMode": 0 } },
               { "class": "Cubemap", "id": "s", "fields": { "faces": )" +
            Faces(6) + R"(, "streamed": true } })");
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    // The streamed cube: six 2 x 2 RGBA32 faces in order, 16 bytes each.
    const std::vector<uint8_t> side = Read(root / "Data/globalgamemanagers.assets.resS");
    ASSERT_EQ(side.size(), 96u);
    for (int f = 0; f < 6; ++f)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(side[f * 16 + p * 4], 10 * (f + 1)) << "face " << f;

    Cubemap* cube = Load<Cubemap>(2);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Sky");
    EXPECT_EQ(cube->GetMipmapCount(), 2);
    EXPECT_EQ(cube->GetSettings().m_FilterMode, 0);
    const TextureImageData* data = cube->GetImageData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->imageCount, 6);
    ASSERT_EQ(data->imageSize, 20u); // 2 x 2 and 1 x 1
    for (int f = 0; f < 6; ++f)
    {
        const uint8_t expected[4] = {uint8_t(10 * (f + 1)), 1, 2, 255};
        EXPECT_EQ(std::memcmp(data->GetImage(f), expected, 4), 0) << f;
        EXPECT_EQ(std::memcmp(data->GetImage(f) + 16, expected, 4), 0) << "the 1 x 1 level of face " << f;
    }
}

TEST_F(MultiImageSourceTest, VolumeSlicesStackBottomRowFirst)
{
    WriteSolid2x2(root / "GameData/images/forty.png", 40, 0, 0, 255);
    Project(R"({ "class": "Texture3D", "id": "v", "fields": { "m_Name": "Fog", "slices": ["images/tile.png", "images/forty.png"], "format": "R8",
                 "readable": true, "wrapMode": 1 } })");
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    Texture3D* volume = Load<Texture3D>(2);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetDepth(), 2);
    EXPECT_EQ(volume->GetTextureFormat(), kTexFormatR8);
    EXPECT_EQ(volume->GetSettings().m_WrapW, 1);
    ASSERT_EQ(volume->GetDataSize(), 8u);
    ASSERT_NE(volume->GetPixelData(), nullptr);
    // Slice 0 is the tile's red channel, bottom row first; slice 1 is all 40.
    const std::vector<uint8_t> bytes(volume->GetPixelData(), volume->GetPixelData() + 8);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 255, 255, 0, 40, 40, 40, 40}));
}

TEST_F(MultiImageSourceTest, ArrayElementsCarryTheirWholeChain)
{
    Project(R"({ "class": "Texture2DArray", "id": "a", "fields": { "slices": ["images/tile.png", "images/face2.png"], "mipmaps": true, "readable": true } },
               { "class": "CubemapArray", "id": "ca", "fields": { "faces": )" +
            Faces(12) + R"(, "readable": true } })");
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    Texture2DArray* array = Load<Texture2DArray>(2);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetDepth(), 2);
    ASSERT_EQ(array->GetElementSize(), 20u);
    ASSERT_NE(array->GetPixelData(), nullptr);
    EXPECT_EQ(std::memcmp(array->GetPixelData(), kTileBottomFirst, 16), 0);
    const uint8_t face2[4] = {30, 1, 2, 255};
    EXPECT_EQ(std::memcmp(array->GetPixelData() + 20, face2, 4), 0) << "slice 1 starts after slice 0's chain";
    EXPECT_EQ(std::memcmp(array->GetPixelData() + 36, face2, 4), 0) << "its 1 x 1 level";

    CubemapArray* cubes = Load<CubemapArray>(3);
    ASSERT_NE(cubes, nullptr);
    EXPECT_EQ(cubes->GetCubemapCount(), 2);
    ASSERT_EQ(cubes->GetElementSize(), 16u);
    for (int e = 0; e < 12; ++e)
        EXPECT_EQ(cubes->GetPixelData()[e * 16], 10 * (e % 6 + 1)) << "face " << e % 6 << " of cubemap " << e / 6;
}

TEST_F(MultiImageSourceTest, UnusableSourcesAreNamed)
{
    ASSERT_NE(stbi_write_png((root / "GameData/images/wide.png").string().c_str(), 2, 1, 4, kTopFirst, 8), 0);
    struct Case
    {
        std::string asset;
        const char* problem;
    } cases[] = {
        {R"("Cubemap", "id": "t", "fields": { "faces": )" + Faces(5), "faces: a cubemap has six faces (+x, -x, +y, -y, +z, -z), 5 given"},
        {R"("Cubemap", "id": "t", "fields": { "faces": ["images/wide.png", "images/wide.png", "images/wide.png", "images/wide.png", "images/wide.png", "images/wide.png"])",
         "faces: cube faces are square"},
        {R"("Cubemap", "id": "t", "fields": { "format": "DXT5Crunched", "faces": )" + Faces(6), "format: only a Texture2D is stored crunched"},
        {R"("Texture3D", "id": "t", "fields": { "slices": ["images/tile.png", "images/wide.png"])", "slices[1]: 2 x 1, unlike the first image's 2 x 2"},
        {R"("Texture3D", "id": "t", "fields": { "format": "DXT1", "slices": ["images/tile.png"])", "format: volume textures take"},
        {R"("Texture3D", "id": "t", "fields": { "slices": [])", "slices: must list image paths in the source folder"},
        {R"("Texture2DArray", "id": "t", "fields": { "streamed": true, "slices": ["images/tile.png"])", "streamed: only a Texture2D or a Cubemap streams"},
        {R"("Texture2DArray", "id": "t", "fields": { "slices": ["../tile.png"])", "slices[0]: source paths stay inside the source folder"},
        {R"("CubemapArray", "id": "t", "fields": { "faces": )" + Faces(7), "faces: a cubemap array takes square faces, six per cubemap"},
    };
    for (const Case& c : cases)
    {
        Project(R"({ "class": )" + c.asset + " } }");
        std::string error;
        EXPECT_FALSE(Build(error)) << c.problem;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}
