#include <gtest/gtest.h>
#include "Runtime/Graphics/Texture/PixelFormatLayout.h"
#include "Runtime/Graphics/Texture/PixelFormats.h"

TEST(PixelFormatLayout, RowsAgreeWithThePixelFormatDescriptions)
{
    int compared = 0;
    for (int32_t f = 1; f < 1100; ++f)
    {
        const TextureFormat format = TextureFormat(f);
        if (!HasPixelFormatDesc(format))
            continue;
        const PixelFormatDesc& desc = GetPixelFormatDesc(format);
        const PixelFormatLayout& layout = GetPixelFormatLayout(format);
        EXPECT_EQ(layout.GetBytesPerPixel(), desc.bytesPerPixel) << f;
        EXPECT_EQ(layout.fifthMask, 0u) << f;
        const uint32_t expectedKind = desc.kind == kPixelKindFloat ? 2 : desc.kind == kPixelKindHalf ? 4
                                                                                                     : (layout.GetChannelKind() == 1 ? 1 : 0);
        EXPECT_EQ(layout.GetChannelKind(), expectedKind) << f;
        // Integer formats carry bit masks; float and half formats channel-presence bits.
        if (desc.kind == kPixelKindOther)
        {
            EXPECT_EQ(layout.alphaMask, desc.alphaMask) << f;
            EXPECT_EQ(layout.redMask, desc.redMask) << f;
            EXPECT_EQ(layout.greenMask, desc.greenMask) << f;
            EXPECT_EQ(layout.blueMask, desc.blueMask) << f;
        }
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

TEST(PixelFormatLayout, KnownRowsAndTheDefault)
{
    const PixelFormatLayout& rgba32 = GetPixelFormatLayout(kTexFormatRGBA32);
    EXPECT_EQ(rgba32.GetBytesPerPixel(), 4u);
    EXPECT_EQ(rgba32.redMask, 0xFFu); // red in the lowest byte
    EXPECT_EQ(rgba32.word1, 0x20806008u);
    const PixelFormatLayout& rgbaFloat = GetPixelFormatLayout(TextureFormat(20));
    EXPECT_EQ(rgbaFloat.GetChannelKind(), 2u);
    EXPECT_EQ(rgbaFloat.GetBytesPerPixel(), 16u);
    EXPECT_EQ(rgbaFloat.alphaMask, 8u);
    for (int32_t unlisted : {1, 12, 1001, 5000})
    {
        const PixelFormatLayout& row = GetPixelFormatLayout(TextureFormat(unlisted));
        EXPECT_EQ(row.word0, 0x00010009u) << unlisted;
        EXPECT_EQ(row.alphaMask, 0xFFu) << unlisted;
        EXPECT_EQ(row.GetBytesPerPixel(), 1u) << unlisted;
    }
}
