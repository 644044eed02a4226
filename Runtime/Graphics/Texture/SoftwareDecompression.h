#pragma once
// Whether a compressed texture must be decompressed on the CPU for the running device, the
// console warning for it, and the decoding of one compressed image into plain pixels.
#include <cstdint>
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"


// colorSpace: 0 linear, 1 sRGB.
bool NeedsSoftwareDecompression(TextureFormat format, int colorSpace);
void PrintDecompressionWarning(TextureFormat format);

// Decodes one image (one level of one face or slice) into a destination of pitch pixels per
// row and rows rows. True only when a decoder wrote the pixels; false leaves the destination
// untouched.
bool DecompressNativeTextureFormat(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
                                   const void* source, int destinationPitch, int destinationRows, void* destination);
bool DecompressTextureData(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height, int unused,
                           const void* source, int destinationPitch, int destinationRows, void* destination);
bool DecompressASTC(const void* source, int width, int height, int destinationPitch, int destinationRows, void* destination,
                    int blockWidth, int blockHeight);
void EnsureASTCDecoderReady();

// Whether DecompressNativeTextureFormat writes this source format into this destination.
bool HasSoftwareDecoder(TextureFormat sourceFormat, TextureFormat destinationFormat);
