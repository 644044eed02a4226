#pragma once
// The CPU decoder of PVRTC (version 1) images at 2 and 4 bits per pixel, and the block
// addressing, colour unpacking and interpolation steps it is built from.
#include <cstdint>

struct PVRTCColor
{
    int32_t r, g, b, a;
};

// Interleaves a block coordinate's low bits into the even (rows) or odd (columns) bit
// positions of the word index; the longer axis keeps its remaining high bits on top. Both
// take the block counts (down, across) of the image.
uint32_t PVRTCTwiddleEven(uint32_t size, uint32_t otherSize, uint32_t coordinate);
uint32_t PVRTCTwiddleOdd(uint32_t size, uint32_t otherSize, uint32_t coordinate);
inline uint32_t PVRTCTwiddleRow(uint32_t blocksDown, uint32_t blocksAcross, uint32_t by) { return PVRTCTwiddleEven(blocksDown, blocksAcross, by); }
inline uint32_t PVRTCTwiddleColumn(uint32_t blocksDown, uint32_t blocksAcross, uint32_t bx) { return PVRTCTwiddleOdd(blocksDown, blocksAcross, bx); }

// Colours A and B of a word (modulation half in the low 32 bits, colour half in the high):
// 5-bit red, green and blue, 4-bit alpha.
void PVRTCUnpackColours(uint64_t word, PVRTCColor& a, PVRTCColor& b);
inline void PVRTCUnpackColors(uint64_t word, PVRTCColor& a, PVRTCColor& b) { PVRTCUnpackColours(word, a, b); }

// Bilinear upscaling of one colour over a 2 by 2 word window: k1 the top-left colour, k2 the
// top-right minus it, k3 the bottom-left, k4 the bottom-right minus k3; x and y the pixel's
// offset in the window. Answers 8-bit channels.
PVRTCColor PVRTCInterpolate4bpp(const PVRTCColor& k1, const PVRTCColor& k2, const PVRTCColor& k3, const PVRTCColor& k4, int x, int y);
PVRTCColor PVRTCInterpolate2bpp(const PVRTCColor& k1, const PVRTCColor& k2, const PVRTCColor& k3, const PVRTCColor& k4, int x, int y);

// Writes height rows of width RGBA32 pixels, rows pitch pixels apart. Sizes must be powers
// of two (the addressing wraps with masks): any other size is refused with false.
bool DecompressPVRTC(const void* source, int width, int height, bool twoBitsPerPixel, void* destination, int pitch);
