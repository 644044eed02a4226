#pragma once
// PNG or JPEG bytes held in memory loaded into an existing texture, told apart by their first
// byte. Bytes that are neither, or fail to decode, leave an 8 x 8 question mark in the texture
// and still count as loaded, so a caller always has something to show.
#include <cstddef>
#include <cstdint>

class Texture2D;

// Decodes into the texture's CPU copy without uploading it. False when the texture cannot be
// reinitialised or ends compressed (DXT1, DXT3 or DXT5).
bool LoadImageData(Texture2D& texture, const uint8_t* bytes, size_t byteCount, bool compress, bool markNonReadable);
// LoadImageData, then the upload when it succeeded.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t byteCount, bool compress, bool markNonReadable);
