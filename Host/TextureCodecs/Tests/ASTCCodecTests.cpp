#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Host/TextureCodecs/ASTCCodec.h"

using namespace texcodecs;

namespace
{
// Void extent: every texel of the block has the one 16-bit colour stored in bytes 8-15.
ASTCSymbolicBlock VoidExtent(int edge, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    ASTCSymbolicBlock block;
    const uint64_t high = uint64_t(r) | uint64_t(g) << 16 | uint64_t(b) << 32 | uint64_t(a) << 48;
    ASTCPhysicalToSymbolic(0xFFFFFFFFFFFFFDFCull, high, edge, edge, block);
    return block;
}
} // namespace

TEST(ASTCCodecTest, BlocksDecodeToTheirColoursAndInvalidOnesToMagenta)
{
    ASTCInitConfigurations();
    ASTCInitDecoders();
    ASTCDecodedBlock decoded;
    ASSERT_TRUE(ASTCDecompressSymbolicBlock(VoidExtent(6, 0xFFFF, 0x4040, 0, 0x8080), kASTCDecodeLDR, 12, 6, decoded));
    EXPECT_EQ(decoded.x, 12);
    EXPECT_EQ(decoded.y, 6);
    EXPECT_EQ(decoded.width, 6);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(std::vector<uint8_t>(decoded.texels + i * 4, decoded.texels + i * 4 + 4), (std::vector<uint8_t>{255, 64, 0, 128}));

    // Reserved block mode (all zero) and an HDR void extent in the LDR profile are errors.
    ASTCSymbolicBlock invalid;
    for (uint64_t low : {0ull, 0xFFFFFFFFFFFFFFFCull})
    {
        ASTCPhysicalToSymbolic(low, 0, 4, 4, invalid);
        ASSERT_TRUE(ASTCDecompressSymbolicBlock(invalid, kASTCDecodeLDR, 0, 0, decoded));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(std::vector<uint8_t>(decoded.texels + i * 4, decoded.texels + i * 4 + 4), (std::vector<uint8_t>{255, 0, 255, 255}))
                << std::hex << low;
    }

    // Block sizes outside the six square ones are refused.
    ASTCPhysicalToSymbolic(0, 0, 6, 5, invalid);
    EXPECT_FALSE(ASTCDecompressSymbolicBlock(invalid, kASTCDecodeLDR, 0, 0, decoded));
}

TEST(ASTCCodecTest, WritingClipsAtTheImageEdgeAndAppliesTheChannelOrder)
{
    ASTCImage* image = ASTCAllocImage(7, 5);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ASTCAllocImage(0, 5), nullptr);
    ASTCDecodedBlock decoded;
    ASSERT_TRUE(ASTCDecompressSymbolicBlock(VoidExtent(4, 0xFFFF, 0, 0x8080, 0xFFFF), kASTCDecodeLDR, 4, 4, decoded));
    ASTCWriteDecodedBlock(*image, decoded, ASTCSwizzle{});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const uint8_t* p = image->pixels + (y * 7 + x) * 4;
            const bool covered = x >= 4 && y >= 4;
            EXPECT_EQ(std::vector<uint8_t>(p, p + 4), covered ? (std::vector<uint8_t>{255, 0, 128, 255}) : std::vector<uint8_t>(4, 0))
                << x << "," << y;
        }
    ASTCSwizzle bgra;
    bgra.r = 2;
    bgra.b = 0;
    decoded.x = decoded.y = 0;
    ASTCWriteDecodedBlock(*image, decoded, bgra);
    EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 4), (std::vector<uint8_t>{128, 0, 255, 255}));
    ASTCFreeImage(image);
}
