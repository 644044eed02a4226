#pragma once
// Pixel buffers seen as textures of the selected rendering API, over the media kit's pixel
// buffers and OpenGL ES texture caches. The host has no shared memory between CPU and GPU: a
// cache texture holds what its pixel buffer held when it was made. There is no Metal cache.
#include <cstdint>

void* CreateTextureCache();
void* CreateBGRATextureFromPixelBuffer(void* cache, void* pixelBuffer, int32_t width, int32_t height);
uint32_t GetGLTextureFromCVTextureCache(void* texture);
void* GetMetalTextureFromCVTextureCache(void* texture);
// A host::media::CVPixelBuffer, 'BGRA', one reference the caller owns.
void* CreatePixelBuffer(int32_t width, int32_t height);
void* CreateTextureFromNewPixelBuffer(void* cache, int32_t width, int32_t height, void** pixelBuffer);
// Releases and clears the three (any may be null).
void ReleaseTextureCacheObjects(void*& texture, void*& pixelBuffer, void*& cache);
