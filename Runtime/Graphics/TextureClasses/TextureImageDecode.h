#pragma once
// One slice of a stored texture image decoded into a CPU image: Crunch data unpacked, block
// formats decompressed, the nearest mip chosen when asked; the step synchronous extraction and
// the asynchronous conversion job share.
#include <cstdint>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

bool IsCrunchTextureFormat(TextureFormat format);

// The format block-compressed data decodes into: RGBAHalf for BC6H where the device samples
// it, RGBA32 otherwise.
TextureFormat DecodedFormatFor(TextureFormat compressed);

// The stored bytes of an image: `sliceCount` full mip chains one after another.
struct TextureImageSource
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0, height = 0;
    TextureFormat format = kTexFormatNone;
    int32_t mipCount = 1;
    int32_t sliceCount = 1;
    // The level decoded unless the nearest mip is asked for.
    int32_t mip = 0;
};

// False when the data cannot be decoded: a failed unpack ("Decrunching failed."), no slices, a
// slice or level past the stored bytes, or a failed block decompression.
bool DecodeTextureImage(const TextureImageSource& source, ImageReference& destination, int32_t blitMode, bool nearestMip, int32_t slice);
