// Graphics.Blit on the OpenGL ES device over the host's GL, with the game's own copy shader: a
// point-filtered 2 x 2 texture of four colours fills the four quadrants of a larger target.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/Tests/GameShadersOnGLES.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"

#ifdef VX_GAMEDATA_DIR
namespace
{
constexpr int kTarget = 64;

class BlitTestOnGLES : public GameShadersOnGLES
{
protected:
    BlitTestOnGLES() : GameShadersOnGLES(kTarget) {}

    // The active target's pixels, in a readable texture of the target's size.
    Texture2D* ReadActiveTarget()
    {
        Texture2D* readback = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(readback);
        if (!readback->InitTexture(kTarget, kTarget, kTexFormatRGBA32, 0, 1, 1, nullptr, 2) ||
            !readback->ReadPixels(0, 0, 0, kTarget, kTarget, 0, 0, false, false))
            return nullptr;
        return readback;
    }
};
} // namespace

TEST_F(BlitTestOnGLES, APointFilteredTwoByTwoTextureFillsTheFourQuadrants)
{
    AddGameShader("Hidden/BlitCopy", "shaders/BlitCopy/BlitCopy.glsl");
    // Rows bottom up: red, green; blue, white.
    const ColorRGBAf colours[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1)};
    Texture2D* source = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    made.push_back(source);
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    source->SetPixels(0, 0, 2, 2, colours, 4, 0, 0);
    source->SetFilterMode(0);
    source->Apply(false, false);

    RenderTexture* target = MakeTarget(kTarget);
    GraphicsBlit(context, source, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);

    SetActiveRenderTexture(target, 0, -1, 0, 0);
    Texture2D* readback = ReadActiveTarget();
    ASSERT_NE(readback, nullptr);
    // Each quadrant's centre shows the texel whose quarter of UV space it covers.
    const int centres[2] = {kTarget / 4, 3 * kTarget / 4};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
        {
            ColorRGBAf pixel;
            ASSERT_TRUE(readback->GetPixels(centres[column], centres[row], 1, 1, 0, 0, &pixel));
            const ColorRGBAf& expected = colours[2 * row + column];
            EXPECT_NEAR(pixel.r, expected.r, 1e-6f) << row << column;
            EXPECT_NEAR(pixel.g, expected.g, 1e-6f) << row << column;
            EXPECT_NEAR(pixel.b, expected.b, 1e-6f) << row << column;
        }
    // Point filtering: the texel edges fall on the middle of the target.
    ColorRGBAf below, above;
    ASSERT_TRUE(readback->GetPixels(1, kTarget / 2 - 1, 1, 1, 0, 0, &below));
    ASSERT_TRUE(readback->GetPixels(1, kTarget / 2, 1, 1, 0, 0, &above));
    EXPECT_NEAR(below.r, 1.0f, 1e-6f);
    EXPECT_NEAR(above.b, 1.0f, 1e-6f);
    EXPECT_NEAR(above.r, 0.0f, 1e-6f);
}
#endif

#ifdef VX_GAMEDATA_DIR
TEST_F(BlitTestOnGLES, ALikeRenderTextureIsCopiedWholeAndLeftActive)
{
    AddGameShader("Hidden/BlitCopy", "shaders/BlitCopy/BlitCopy.glsl");
    RenderTexture* source = MakeTarget(kTarget);
    RenderTexture* target = MakeTarget(kTarget);
    SetActiveRenderTexture(source, 0, -1, 0, 0);
    gles->device->Clear(1, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1, 0);
    GraphicsBlit(context, source, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    EXPECT_EQ(GetActiveRenderTexture(0), target);

    Texture2D* readback = ReadActiveTarget();
    ASSERT_NE(readback, nullptr);
    for (const int xy : {0, 31, 63})
    {
        ColorRGBAf pixel;
        ASSERT_TRUE(readback->GetPixels(xy, 63 - xy, 1, 1, 0, 0, &pixel));
        EXPECT_NEAR(pixel.r, 51.0f / 255.0f, 1e-6f) << xy;
        EXPECT_NEAR(pixel.g, 102.0f / 255.0f, 1e-6f) << xy;
        EXPECT_NEAR(pixel.b, 153.0f / 255.0f, 1e-6f) << xy;
    }
}
#endif

#ifdef VX_GAMEDATA_DIR
TEST_F(BlitTestOnGLES, ASameSizeTextureLandsTexelForTexelTheRightWayUp)
{
    AddGameShader("Hidden/BlitCopy", "shaders/BlitCopy/BlitCopy.glsl");
    // Texel (x, y) holds (x, y, x ^ y) / 255: every texel differs from its neighbours.
    std::vector<ColorRGBAf> texels(kTarget * kTarget);
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
            texels[y * kTarget + x] = ColorRGBAf(x / 255.0f, y / 255.0f, (x ^ y) / 255.0f, 1);
    Texture2D* source = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    made.push_back(source);
    ASSERT_TRUE(source->InitTexture(kTarget, kTarget, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    source->SetPixels(0, 0, kTarget, kTarget, texels.data(), kTarget * kTarget, 0, 0);
    source->Apply(false, false);

    RenderTexture* target = MakeTarget(kTarget);
    GraphicsBlit(context, source, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    EXPECT_EQ(GetActiveRenderTexture(0), target);

    Texture2D* readback = ReadActiveTarget();
    ASSERT_NE(readback, nullptr);
    for (const int x : {0, 1, 17, 63})
        for (const int y : {0, 2, 40, 63})
        {
            ColorRGBAf pixel;
            ASSERT_TRUE(readback->GetPixels(x, y, 1, 1, 0, 0, &pixel));
            EXPECT_NEAR(pixel.r * 255.0f, float(x), 1e-3f) << x << "," << y;
            EXPECT_NEAR(pixel.g * 255.0f, float(y), 1e-3f) << x << "," << y;
            EXPECT_NEAR(pixel.b * 255.0f, float(x ^ y), 1e-3f) << x << "," << y;
        }
}
#endif
