#pragma once
// CPU decoders of ETC, ETC2 and EAC block data. Each walks the 4x4 blocks of one image and
// stores them clipped to the destination's pitch and row count (the destination is never
// smaller than the image).
#include <cstdint>

// Arguments of every decoder: destination pixels, source blocks, image width and height in
// pixels, destination pitch in pixels, destination row count.
#define VX_ETC_DECODER_ARGS void *destination, const void *source, int width, int height, int pitch, int rows

void DecompressETCToRGB565(VX_ETC_DECODER_ARGS);
void DecompressETCToRGBA32(VX_ETC_DECODER_ARGS);
void DecompressETC2PunchThroughToRGBA4444(VX_ETC_DECODER_ARGS);
void DecompressETC2PunchThroughToRGBA32(VX_ETC_DECODER_ARGS);
void DecompressETC2RGBA8ToRGBA4444(VX_ETC_DECODER_ARGS);
void DecompressETC2RGBA8ToRGBA32(VX_ETC_DECODER_ARGS);
void DecompressEACRToRGBA32(VX_ETC_DECODER_ARGS);
void DecompressEACRGToRGBA32(VX_ETC_DECODER_ARGS);
void DecompressEACRToR8(VX_ETC_DECODER_ARGS);
void DecompressEACRGToRG16(VX_ETC_DECODER_ARGS);

// The selectors answer false (and write nothing) for a destination format they do not write:
// RGB565 or RGBA32 for the colour path, RGBA4444 or RGBA32 for the other two.
bool DecompressETCRGB(int destinationFormat, VX_ETC_DECODER_ARGS);
bool DecompressETC2PunchThrough(int destinationFormat, VX_ETC_DECODER_ARGS);
bool DecompressETC2RGBA8(int destinationFormat, VX_ETC_DECODER_ARGS);

// One block word into a 4x4 tile, indexed [y * 4 + x], each pixel red in the low byte up to
// alpha in the high byte; exposed for the tests of each mode.
struct ETCTile
{
    uint32_t rgba[16];
};
void DecodeETC2ColorTile(uint64_t word, bool punchThrough, ETCTile& tile);
void DecodeEACTile(uint64_t word, uint8_t values[16]);
