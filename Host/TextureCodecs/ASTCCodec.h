#pragma once
// The ASTC decoder kit: RGBA8 images, and one-block unpacking, decoding and writing, over the
// system's ASTC library. Blocks decode on any thread; two threads never share a decoder.
#include <cstdint>

namespace texcodecs
{
struct ASTCImage
{
    int width = 0, height = 0;
    uint8_t* pixels = nullptr; // RGBA8, rows of width * 4 bytes
};

struct ASTCSymbolicBlock
{
    uint8_t bytes[16];
    int blockWidth = 0, blockHeight = 0;
};

constexpr int kASTCMaxBlockEdge = 12;

struct ASTCDecodedBlock
{
    int x = 0, y = 0, width = 0, height = 0;
    uint8_t texels[kASTCMaxBlockEdge * kASTCMaxBlockEdge * 4];
};

enum ASTCDecodeMode
{
    kASTCDecodeLDR = 0, // linear low dynamic range
};

// Channel order a decoded block is written with.
struct ASTCSwizzle
{
    uint8_t r = 0, g = 1, b = 2, a = 3;
};

// One-time start-up: the block configurations, then one decoder per block size.
void ASTCInitConfigurations();
void ASTCInitDecoders();

// An RGBA8 image of width by height by 1, no border, zeroed; null for a non-positive size.
ASTCImage* ASTCAllocImage(int width, int height);
void ASTCFreeImage(ASTCImage* image);

// The two 64-bit words are the block's bytes 0-7 and 8-15, little-endian.
void ASTCPhysicalToSymbolic(uint64_t low, uint64_t high, int blockWidth, int blockHeight, ASTCSymbolicBlock& block);
// False for a block size the kit does not know; an invalid block decodes to magenta.
bool ASTCDecompressSymbolicBlock(const ASTCSymbolicBlock& block, ASTCDecodeMode mode, int x, int y, ASTCDecodedBlock& decoded);
// Texels beyond the image's right or bottom edge are not written.
void ASTCWriteDecodedBlock(ASTCImage& image, const ASTCDecodedBlock& decoded, ASTCSwizzle swizzle);
} // namespace texcodecs
