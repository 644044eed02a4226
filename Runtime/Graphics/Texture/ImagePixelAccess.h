#pragma once
// Pixel reads and writes on raw CPU pixel blocks: one pixel, a bilinear sample, and
// rectangles, with the texture's wrap addressing; compressed data is read by decoding just
// the blocks a request covers.
#include <cstdint>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Math/Color.h"

// A coordinate addressed on an axis of size n: wrap mode 0 repeats, any other clamps; 0
// for an empty axis.
int AddressPixel(int64_t coordinate, int size, int wrapMode);

// The pixel at (x, y), which must lie inside the image.
ColorRGBAf ReadImagePixel(const ImageReference& image, int x, int y);
ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapU, int wrapV, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapU, int wrapV, float u,
                                 float v);
void SetImagePixel(ImageReference& image, int x, int y, int wrapU, int wrapV, const ColorRGBAf& color);

// Rectangles, row by row; false (logged, output or pixels untouched) on a refused request.
bool GetImagePixels(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBA32* out);
bool SetImagePixels(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, int64_t count,
                    const ColorRGBAf* colors);

// The RGBA32 pixels of the blocks covering a rectangle, under "TempAlloc" (the caller frees
// it). Image pixel (px, py) of the rectangle at (x, y) is at (x mod blockSize + px - x,
// y mod blockSize + py - y), rows rowLength pixels apart. Null when no decoder writes the format.
uint8_t* DecompressImageRegion(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h,
                               int& blockSize, int& rowLength);

// Formats whose covering blocks can be decoded on their own.
bool IsPartiallyDecodableFormat(TextureFormat format);
