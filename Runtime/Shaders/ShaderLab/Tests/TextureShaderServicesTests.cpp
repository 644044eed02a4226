// The texture side installed for the device layer and the texture classes.
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

// The texture classes' start-up and shut-down steps (their class callbacks).
void InitializeTextureClass();
void CleanupTextureClass();

namespace
{
class TextureShaderServicesTest : public ShaderSystemTest
{
protected:
    Texture3D* volume = nullptr;
    void SetUp() override
    {
        ShaderSystemTest::SetUp();
        device.Caps().has3DTextures = true;
        volume = CreateObjectFromCode<Texture3D>(kInitAfterLoadInstantiate, kMemTexture);
        ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
        volume->Apply(false);
        device.ClearLog();
    }
    void TearDown() override
    {
        if (volume != nullptr)
            Destroy();
        ShaderSystemTest::TearDown();
    }
    void Destroy()
    {
        volume->CleanupBeforeDestroy();
        DeleteObjectInternal(volume);
        volume = nullptr;
    }
    static const TexturePropertyValue* GlobalTexture(FastPropertyName name)
    {
        const ShaderPropertySheet& sheet = ShaderStateContext::GetGlobal()->properties;
        const int offset = sheet.FindTexturePropertyOffset(name);
        return offset >= 0 ? &sheet.GetValueAt<TexturePropertyValue>(offset) : nullptr;
    }
};

TEST_F(TextureShaderServicesTest, ADeviceResourceReloadUploadsEveryTextureAgain)
{
    ASSERT_TRUE(gGfxTextureServices.IsInstalled());
    device.ReloadGraphicsResources(4);
    EXPECT_EQ(device.Count("UploadTexture3D"), 1);
    device.ClearLog();
    device.ReloadGraphicsResources(1);
    EXPECT_EQ(device.Count("UploadTexture3D"), 0) << "bit 2 alone reloads textures";
}

TEST_F(TextureShaderServicesTest, ARenderPassInputBecomesAGlobalTextureOfItsDimension)
{
    // The texture classes' registry, as their start-up makes it, unless it is already there.
    const bool ownRegistry = FindTextureByID(volume->GetTextureID()) == nullptr;
    if (ownRegistry)
    {
        InitializeTextureClass();
        RegisterTexture(volume->GetTextureID(), volume);
    }
    const FastPropertyName name = Property("_PassInputForServicesTest");
    gGfxTextureServices.Get()->SetGlobalTextureByID(name.index, volume->GetTextureID());
    if (ownRegistry)
        CleanupTextureClass();
    const TexturePropertyValue* value = GlobalTexture(name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->textureID, volume->GetTextureID());
    EXPECT_EQ(value->dimension, kTexDim3D);
    EXPECT_EQ(gGfxTextureServices.Get()->GetQualityVSyncCount(), 0) << "no quality settings loaded";
}

TEST_F(TextureShaderServicesTest, ADestroyedTextureLeavesTheGlobalProperties)
{
    const FastPropertyName name = Property("_DestroyedGlobalForServicesTest");
    const TextureID id = volume->GetTextureID();
    ASSERT_NE(id, TextureID());
    ShaderStateContext::GetGlobal()->properties.SetTextureFromId(name, id, kTexDim3D, 0);
    Destroy();
    const TexturePropertyValue* value = GlobalTexture(name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->textureID, TextureID());
}
} // namespace
