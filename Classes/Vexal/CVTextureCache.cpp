#include "Classes/Vexal/CVTextureCache.h"
#include "Classes/ShellAssert.h"
#include "Classes/Vexal/DisplaySurface.h"
#include "Runtime/Logging/LogAssert.h"

void* CreateTextureCache()
{
    // The same text for both APIs.
    PrintfConsole("Error at CVOpenGLESTextureCacheCreate: %d", int(kTextureCacheUnsupportedStatus));
    return nullptr;
}

void* CreateBGRATextureFromPixelBuffer(void* cache, void* pixelBuffer, int32_t, int32_t)
{
    // Without a cache no texture can see the buffer.
    if (cache == nullptr || pixelBuffer == nullptr)
    {
        PrintfConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", int(kTextureCacheUnsupportedStatus));
        return nullptr;
    }
    return nullptr;
}

uint32_t GetGLTextureFromCVTextureCache(void* texture)
{
    if (VexalSelectedRenderingAPI() == apiMetal)
        ShellAssertionFailure("CVTextureCache", 85, "VexalSelectedRenderingAPI() != apiMetal");
    (void)texture;
    return 0;
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    if (VexalSelectedRenderingAPI() != apiMetal)
        ShellAssertionFailure("CVTextureCache", 91, "VexalSelectedRenderingAPI() == apiMetal");
    (void)texture;
    return nullptr;
}

void* CreatePixelBuffer(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* buffer = new PixelBuffer;
    buffer->width = width;
    buffer->height = height;
    buffer->bytes.resize(size_t(width) * size_t(height) * 4);
    return buffer;
}

void* CreateTextureFromNewPixelBuffer(void* cache, int32_t width, int32_t height, void** pixelBuffer)
{
    *pixelBuffer = CreatePixelBuffer(width, height);
    return CreateBGRATextureFromPixelBuffer(cache, *pixelBuffer, width, height);
}

void ReleaseTextureCacheObjects(void*& texture, void*& pixelBuffer, void*& cache)
{
    texture = nullptr;
    delete static_cast<PixelBuffer*>(pixelBuffer);
    pixelBuffer = nullptr;
    cache = nullptr;
}
