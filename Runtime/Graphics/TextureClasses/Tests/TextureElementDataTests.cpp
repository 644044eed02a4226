#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/TextureClasses/TextureElementData.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"

namespace
{
class TextureElementDataTest : public TextureDeviceTest
{
protected:
    std::vector<Object*> objects;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        device.Caps().has3DTextures = true;
        device.Caps().textureArraySupport = 3;
        device.Caps().maxTextureSize = 64;
        device.Caps().maxTextureArraySlices = 64;
    }
    void TearDown() override
    {
        for (Object* o : objects)
            DeleteObjectInternal(o);
        TextureDeviceTest::TearDown();
    }
    template <class T>
    T* Make()
    {
        T* t = CreateObjectFromCode<T>(kInitAfterLoadInstantiate, kMemTexture);
        objects.push_back(t);
        return t;
    }
};
} // namespace

TEST_F(TextureElementDataTest, EachKindAnswersItsElementAndFormat)
{
    EXPECT_EQ(GetTextureFormatOfAnyKind(nullptr), -1);
    const TextureElementData none = GetTextureElementData(nullptr, 0);
    EXPECT_EQ(none.pixels, nullptr);
    EXPECT_EQ(none.format, -1);

    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1, nullptr, 4));
    const TextureElementData face = GetTextureElementData(cube, 4);
    EXPECT_EQ(face.pixels, cube->GetImageData()->GetImage(0) + 4 * 64);
    EXPECT_EQ(face.format, kTexFormatRGBA32);

    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGB24, true));
    const TextureElementData slice = GetTextureElementData(array, 2);
    EXPECT_EQ(slice.pixels, array->GetPixelData() + 2 * array->GetElementSize());
    EXPECT_EQ(slice.format, kTexFormatRGB24);

    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    EXPECT_EQ(GetTextureElementData(volume, 5).pixels, volume->GetPixelData()); // the element is ignored
    EXPECT_EQ(GetTextureFormatOfAnyKind(volume), kTexFormatAlpha8);

    // A cube array has a format but no element data.
    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(4, 1, kTexFormatRHalf, false));
    EXPECT_EQ(GetTextureFormatOfAnyKind(cubes), kTexFormatRHalf);
    EXPECT_EQ(GetTextureElementData(cubes, 0).pixels, nullptr);
    EXPECT_EQ(GetTextureElementData(cubes, 0).format, -1);

    // A texture whose CPU copy was released keeps its format.
    Texture2D* released = Make<Texture2D>();
    ASSERT_TRUE(released->InitTexture(4, 4, kTexFormatRGB24, 0, 1, 1, nullptr, 2));
    released->SetIsReadable(false);
    released->UploadTexture();
    const TextureElementData gone = GetTextureElementData(released, 0);
    EXPECT_EQ(gone.pixels, nullptr);
    EXPECT_EQ(gone.format, kTexFormatRGB24);
    // Without any data a stored -1 reads as ARGB32.
    EXPECT_EQ(GetTextureFormatOfAnyKind(Make<Texture2D>()), kTexFormatARGB32);
}

TEST_F(TextureElementDataTest, SharedPixelsAreMadePrivateFirst)
{
    Texture2D* a = Make<Texture2D>();
    ASSERT_TRUE(a->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    Texture2D* b = Make<Texture2D>();
    ASSERT_TRUE(b->SetImageData(const_cast<TextureImageData*>(a->GetImageData())));
    const TextureElementData element = GetTextureElementData(b, 0);
    EXPECT_NE(b->GetImageData(), a->GetImageData());
    EXPECT_EQ(element.pixels, b->GetImageData()->GetImage(0));
}
