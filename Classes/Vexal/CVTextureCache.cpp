#include "Classes/Vexal/CVTextureCache.h"
#include <GLES3/gl3.h>
#include "Classes/ShellAssert.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/Vexal/DisplaySurface.h"
#include "Host/Media/CoreVideo.h"
#include "Runtime/Logging/LogAssert.h"

using namespace host::media;

void* CreateTextureCache()
{
    // The same text for both APIs; Metal has no cache on this host.
    CVOpenGLESTextureCache* cache = nullptr;
    const CVReturn status = VexalSelectedRenderingAPI() == apiMetal ? kCVReturnError : CVOpenGLESTextureCacheCreate(nullptr, nullptr, GetMainDisplayContextGLES(), nullptr, &cache);
    if (status != kCVReturnSuccess)
    {
        PrintfConsole("Error at CVOpenGLESTextureCacheCreate: %d", int(status));
        return nullptr;
    }
    return cache;
}

void* CreateBGRATextureFromPixelBuffer(void* cache, void* pixelBuffer, int32_t width, int32_t height)
{
    CVOpenGLESTexture* texture = nullptr;
    const CVReturn status = VexalSelectedRenderingAPI() == apiMetal ? kCVReturnError : CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, static_cast<CVOpenGLESTextureCache*>(cache), static_cast<CVPixelBuffer*>(pixelBuffer), nullptr, GL_TEXTURE_2D, GL_RGBA, width, height, 0x80E1, GL_UNSIGNED_BYTE, 0, &texture);
    if (status != kCVReturnSuccess)
    {
        PrintfConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", int(status));
        return nullptr;
    }
    return texture;
}

uint32_t GetGLTextureFromCVTextureCache(void* texture)
{
    if (VexalSelectedRenderingAPI() == apiMetal)
        ShellAssertionFailure("Classes/Vexal/CVTextureCache", 122, "VexalSelectedRenderingAPI() != apiMetal");
    return CVOpenGLESTextureGetName(static_cast<CVOpenGLESTexture*>(texture));
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    if (VexalSelectedRenderingAPI() != apiMetal)
        ShellAssertionFailure("Classes/Vexal/CVTextureCache", 128, "VexalSelectedRenderingAPI() == apiMetal");
    (void)texture;
    return nullptr;
}

void* CreatePixelBuffer(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    CVPixelBufferAttributes attributes;
    attributes.pixelFormatType = kCVPixelFormatType_32BGRA;
    attributes.metalCompatibility = VexalSelectedRenderingAPI() == apiMetal;
    attributes.openGLESCompatibility = !attributes.metalCompatibility;
    attributes.ioSurfaceProperties = true;
    CVPixelBuffer* buffer = nullptr;
    if (CVPixelBufferCreate(nullptr, size_t(width), size_t(height), kCVPixelFormatType_32BGRA, &attributes, &buffer) != kCVReturnSuccess)
        return nullptr;
    return buffer;
}

void* CreateTextureFromNewPixelBuffer(void* cache, int32_t width, int32_t height, void** pixelBuffer)
{
    *pixelBuffer = CreatePixelBuffer(width, height);
    return CreateBGRATextureFromPixelBuffer(cache, *pixelBuffer, width, height);
}

void ReleaseTextureCacheObjects(void*& texture, void*& pixelBuffer, void*& cache)
{
    CVOpenGLESTextureRelease(static_cast<CVOpenGLESTexture*>(texture));
    texture = nullptr;
    CVPixelBufferRelease(static_cast<CVPixelBuffer*>(pixelBuffer));
    pixelBuffer = nullptr;
    CVOpenGLESTextureCacheRelease(static_cast<CVOpenGLESTextureCache*>(cache));
    cache = nullptr;
}
