#pragma once
// The layout words of the uncompressed texture formats that the pixel read, write and blit
// tables look formats up in: channel kind and bytes per pixel, raw layout bits, and the
// alpha, red, green and blue masks (channel-presence bits for the float and half formats).
#include <cstdint>
#include "Runtime/Graphics/Texture/TextureFormat.h"

struct PixelFormatLayout
{
    uint32_t word0; // bits 0-2 channel kind (1 integer, 2 float, 4 half, 0 other); 3-7 bytes per pixel
    uint32_t word1;
    uint32_t fifthMask;
    uint32_t alphaMask, redMask, greenMask, blueMask;

    uint32_t GetChannelKind() const { return word0 & 0x7; }
    uint32_t GetBytesPerPixel() const { return (word0 >> 3) & 0x1F; }
};

// The format's row; unlisted formats get the one-byte alpha-only default.
const PixelFormatLayout& GetPixelFormatLayout(TextureFormat format);
