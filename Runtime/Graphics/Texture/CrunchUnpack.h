#pragma once
// Turns a Crunch-compressed texture file into ordinary block data for a run of mip levels
// and all faces.
#include <cstdint>
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Memory/MemoryLabels.h"

// Face f starts at f times the chain size of the first unpacked level; dataSize becomes the
// buffer's size and format the unpacked format. The caller frees the buffer with label.
// Null on failure (logged).
void* UnpackCrunchTexture(const void* file, uint32_t& dataSize, TextureFormat& format, int mipCount, int width, int height, int faceCount,
                          MemLabelId label, int firstMip);
