#pragma once
// Writing a Texture2D's CPU pixels from code: a per-pixel fill (how the engine makes its
// built-in textures) and the copy of one image level between two pixel blocks.
#include <cstdint>
#include "Runtime/Graphics/TextureClasses/Texture2D.h"

// Called once per pixel with the pixel's address (null when the texture has no pixel data),
// its column and row and the texture's data width and height.
template <class Pixel>
using TexturePixelFunction = void(Texture2D& texture, Pixel* pixel, int32_t x, int32_t y, int32_t width, int32_t height);

// Makes the pixel data private, then visits every pixel row by row from the first row,
// stepping by the bytes per pixel of the data's format.
void FillTexturePixelBytes(Texture2D& texture, TexturePixelFunction<void>* function);
template <class Pixel>
void FillTexturePixels(Texture2D& texture, TexturePixelFunction<Pixel>* function)
{
    FillTexturePixelBytes(texture, reinterpret_cast<TexturePixelFunction<void>*>(function));
}

// Copies level `mip` of image `image` of `source` into `destination`: compressed blocks
// as they are when `copyBlocks` (into the level of matching size), otherwise converted
// through an image blit (bilinear when `convert`). A destination without size is left alone.
void CopyTextureImageLevel(TextureImageData& destination, const TextureImageData& source, int32_t image, int32_t mip, bool copyBlocks, bool convert);

// The destination level whose size matches the source level: the larger difference of the
// rounded-up log2 sizes, kept within the destination chain.
int32_t MatchingDestinationLevel(int32_t destinationWidth, int32_t destinationHeight, int32_t sourceWidth, int32_t sourceHeight,
                                 int32_t destinationMipCount);
void CopyCompressedImageToLevel(TextureImageData& destination, const TextureImageData& source, int32_t image, int32_t mip);
