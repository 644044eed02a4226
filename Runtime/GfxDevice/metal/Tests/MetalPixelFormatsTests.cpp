#include <gtest/gtest.h>
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"

namespace
{
TEST(MetalPixelFormats, TextureFormatsWithConversionsAndSRGB)
{
    struct Case
    {
        int32_t format;
        bool sRGB;
        uint32_t pixelFormat;
        int32_t upload;
    };
    const Case cases[] = {
        {3, false, 70, 4},
        {3, true, 71, 4},
        {2, false, 42, 13},
        {4, true, 71, 4},
        {14, true, 81, 14},
        {20, false, 125, 20},
        {48, false, 204, 48},
        {54, true, 186, 54},
        {59, true, 200, 59},
        {63, true, 11, 63},
        {10, false, 0, 10},
        {-1, false, 0, -1},
        {66, true, 0, 66},
    };
    for (const Case& c : cases)
    {
        int32_t upload = -99;
        EXPECT_EQ(TextureFormatToMetal(c.format, c.sRGB, &upload), c.pixelFormat) << c.format;
        EXPECT_EQ(upload, c.upload) << c.format;
    }
}

TEST(MetalPixelFormats, RenderTextureFormatsAndTheirInverse)
{
    EXPECT_EQ(RenderTextureFormatToMetal(26, true), 553u);
    EXPECT_EQ(RenderTextureFormatToMetal(26, false), 552u);
    EXPECT_EQ(RenderTextureFormatToMetal(16, true), 11u);
    EXPECT_EQ(RenderTextureFormatToMetal(3, false), 0u);
    // Outside the 29 entries: no format rather than a read past the table.
    for (int32_t outside : {29, 1000, -1})
    {
        EXPECT_EQ(RenderTextureFormatToMetal(outside, false), 0u) << outside;
        EXPECT_EQ(RenderTextureFormatToMetal(outside, true), 0u) << outside;
    }
    EXPECT_EQ(MetalToRenderTextureFormat(70), 7);
    EXPECT_EQ(MetalToRenderTextureFormat(71), 7);
    EXPECT_EQ(MetalToRenderTextureFormat(80), 0);
    EXPECT_EQ(MetalToRenderTextureFormat(81), 0);
    EXPECT_EQ(MetalToRenderTextureFormat(20), 28);
    EXPECT_EQ(MetalToRenderTextureFormat(252), 0);
    // Every format with a pixel format no other format shares maps back to itself, both ways.
    for (int32_t r = 0; r < 29; ++r)
    {
        for (bool sRGB : {false, true})
        {
            const uint32_t f = RenderTextureFormatToMetal(r, sRGB);
            int32_t sharing = 0;
            for (int32_t other = 0; other < 29; ++other)
                sharing += RenderTextureFormatToMetal(other, sRGB) == f;
            if (f != 0 && sharing == 1)
            {
                EXPECT_EQ(MetalToRenderTextureFormat(f), r) << r << (sRGB ? " sRGB" : "");
            }
        }
    }
}

TEST(MetalPixelFormats, DepthStencilAndPerFormatFacts)
{
    EXPECT_EQ(DepthCodeToMetal(2), 252u);
    EXPECT_EQ(StencilCodeToMetal(2), 253u);
    EXPECT_EQ(DepthCodeToMetal(1), 252u);
    EXPECT_EQ(StencilCodeToMetal(1), 0u);
    EXPECT_EQ(DepthCodeToMetal(0), 0u);
    EXPECT_EQ(MetalToDepthCode(260), 2);
    EXPECT_EQ(MetalToDepthCode(252), 1);
    EXPECT_EQ(MetalToTextureFormat(60), 62);
    EXPECT_EQ(MetalToTextureFormat(552), 14);

    struct Facts
    {
        uint32_t format, bytes, minimumCopy;
        bool renderable, blendable;
    };
    const Facts facts[] = {
        {125, 16, 1, true, false},
        {260, 8, 1, false, false},
        {70, 4, 1, true, true},
        {53, 4, 1, true, false},
        {42, 2, 1, true, true},
        {253, 1, 1, false, false},
        {162, 0, 8, false, false},
        {160, 0, 16, false, false},
        {181, 0, 4, false, false},
        {208, 0, 6, false, false},
        {198, 0, 10, false, false},
        {218, 0, 12, false, false},
        {93, 4, 1, true, true},
        {555, 4, 1, true, true},
    };
    for (const Facts& f : facts)
    {
        EXPECT_EQ(MetalBytesPerPixel(f.format), f.bytes) << f.format;
        EXPECT_EQ(MetalMinimumCopySize(f.format), f.minimumCopy) << f.format;
        EXPECT_EQ(IsMetalFormatRenderable(f.format), f.renderable) << f.format;
        EXPECT_EQ(IsMetalFormatBlendable(f.format), f.blendable) << f.format;
    }
}
} // namespace
