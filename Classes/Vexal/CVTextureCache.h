#pragma once
// Pixel buffers seen as textures of the selected rendering API without copying. The host has no
// texture caches: a cache is never made, so a surface that asks for one falls back to a plain
// texture; pixel buffers themselves are plain BGRA memory.
#include <cstdint>
#include <vector>

constexpr uint32_t kPixelFormatBGRA = 0x42475241; // 'BGRA'
// The status the host answers for a texture cache it cannot make.
constexpr int32_t kTextureCacheUnsupportedStatus = -6660;

struct PixelBuffer
{
    uint32_t pixelFormat = kPixelFormatBGRA;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

void* CreateTextureCache();
void* CreateBGRATextureFromPixelBuffer(void* cache, void* pixelBuffer, int32_t width, int32_t height);
uint32_t GetGLTextureFromCVTextureCache(void* texture);
void* GetMetalTextureFromCVTextureCache(void* texture);
void* CreatePixelBuffer(int32_t width, int32_t height);
void* CreateTextureFromNewPixelBuffer(void* cache, int32_t width, int32_t height, void** pixelBuffer);
// Releases and clears the three (any may be null).
void ReleaseTextureCacheObjects(void*& texture, void*& pixelBuffer, void*& cache);
