#pragma once
// Mip chain arithmetic, the compressed block copy between level layouts, and in-place
// generation of the levels of an uncompressed chain.
#include "Runtime/Graphics/Texture/TextureFormat.h"

int CalculateMipMapCount3D(int width, int height, int depth);
int CalculateImageMipsSize(int width, int height, TextureFormat format, int levelCount);
int CalculateImageSize(int width, int height, TextureFormat format, int levelCount);
int CalculateFullMipChainSize(int width, int height, TextureFormat format);
int CalculateMipLevelSize(int width, int height, TextureFormat format, int level);

void CopyCompressedImageBlocks(TextureFormat format, const void* source, int sourceWidth, int sourceHeight, void* destination,
                               int destinationWidth, int destinationHeight, bool zeroFill);

// Fills levels 1 and up of a tightly packed chain from level 0; 2D images pass depth 1.
void CreateMipMaps(void* chain, int width, int height, int depth, TextureFormat format);
