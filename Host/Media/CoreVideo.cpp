#include "Host/Media/CoreVideo.h"
#include <GLES3/gl3.h>
#include <new>
#include "Host/GL/GLContext.h"

namespace host::media
{
CVReturn CVPixelBufferCreate(const void*, size_t width, size_t height, uint32_t pixelFormatType, const CVPixelBufferAttributes* attributes, CVPixelBuffer** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (pixelFormatType != kCVPixelFormatType_32BGRA)
        return kCVReturnInvalidPixelFormat;
    // A side past 16384 pixels is no frame this kit can be asked for.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return kCVReturnInvalidSize;
    auto* buffer = new (std::nothrow) CVPixelBuffer;
    if (buffer == nullptr)
        return kCVReturnAllocationFailed;
    buffer->m_Width = width;
    buffer->m_Height = height;
    buffer->m_Format = pixelFormatType;
    if (attributes != nullptr)
        buffer->m_Attributes = *attributes;
    buffer->m_Attributes.pixelFormatType = pixelFormatType;
    buffer->m_Bytes.assign(width * height * 4, 0);
    *out = buffer;
    return kCVReturnSuccess;
}

CVPixelBuffer* CVPixelBufferRetain(CVPixelBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->m_References.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void CVPixelBufferRelease(CVPixelBuffer* buffer)
{
    if (buffer != nullptr && buffer->m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete buffer;
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBuffer* buffer, uint64_t)
{
    return buffer != nullptr ? kCVReturnSuccess : kCVReturnInvalidArgument;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBuffer* buffer, uint64_t)
{
    return buffer != nullptr ? kCVReturnSuccess : kCVReturnInvalidArgument;
}

namespace
{
// Makes the context current for the scope and puts the caller's back.
class ScopedCurrent
{
public:
    explicit ScopedCurrent(host::gl::Context* context) : m_Previous(host::gl::Context::GetCurrent())
    {
        m_Ok = m_Previous == context || host::gl::Context::SetCurrent(context);
    }
    ~ScopedCurrent()
    {
        if (host::gl::Context::GetCurrent() != m_Previous)
            host::gl::Context::SetCurrent(m_Previous);
    }
    bool Ok() const { return m_Ok; }

private:
    host::gl::Context* m_Previous;
    bool m_Ok;
};

constexpr uint32_t kGLBGRA = 0x80E1;
} // namespace

CVReturn CVOpenGLESTextureCacheCreate(const void*, const void*, host::gl::Context* context, const void*, CVOpenGLESTextureCache** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (context == nullptr)
        return kCVReturnInvalidArgument;
    auto* cache = new (std::nothrow) CVOpenGLESTextureCache;
    if (cache == nullptr)
        return kCVReturnAllocationFailed;
    cache->m_Context = context;
    *out = cache;
    return kCVReturnSuccess;
}

CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(const void*, CVOpenGLESTextureCache* cache, CVPixelBuffer* sourceImage, const void*, uint32_t target, int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type, size_t planeIndex, CVOpenGLESTexture** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (cache == nullptr || sourceImage == nullptr || planeIndex != 0 || width <= 0 || height <= 0)
        return kCVReturnInvalidArgument;
    if (target != GL_TEXTURE_2D || internalFormat != GL_RGBA || format != kGLBGRA || type != GL_UNSIGNED_BYTE)
        return kCVReturnInvalidPixelFormat;
    if (size_t(width) > sourceImage->GetWidth() || size_t(height) > sourceImage->GetHeight())
        return kCVReturnInvalidSize;
    ScopedCurrent scope(cache->m_Context);
    if (!scope.Ok())
        return kCVReturnError;
    cache->DeletePending();

    // ES takes no BGRA upload without an extension, so the rows are swizzled to RGBA first.
    const size_t rowBytes = sourceImage->GetBytesPerRow();
    cache->m_Upload.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* src = sourceImage->GetBaseAddress() + size_t(y) * rowBytes;
        uint8_t* dst = cache->m_Upload.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 4)
        {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    GLint previousTexture = 0, previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, cache->m_Upload.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    if (glGetError() != GL_NO_ERROR || name == 0)
    {
        if (name != 0)
            glDeleteTextures(1, &name);
        return kCVReturnError;
    }
    auto* texture = new (std::nothrow) CVOpenGLESTexture;
    if (texture == nullptr)
    {
        glDeleteTextures(1, &name);
        return kCVReturnAllocationFailed;
    }
    texture->m_Cache = cache;
    texture->m_Buffer = CVPixelBufferRetain(sourceImage);
    texture->m_Target = GL_TEXTURE_2D;
    texture->m_Name = name;
    ++cache->m_Live;
    *out = texture;
    return kCVReturnSuccess;
}

void CVOpenGLESTextureCache::DeletePending()
{
    if (!m_PendingDeletes.empty())
        glDeleteTextures(GLsizei(m_PendingDeletes.size()), m_PendingDeletes.data());
    m_PendingDeletes.clear();
}

void CVOpenGLESTextureRelease(CVOpenGLESTexture* texture)
{
    if (texture == nullptr)
        return;
    CVOpenGLESTextureCache* cache = texture->m_Cache;
    cache->m_PendingDeletes.push_back(texture->m_Name);
    --cache->m_Live;
    CVPixelBufferRelease(texture->m_Buffer);
    delete texture;
    if (cache->m_Released && cache->m_Live == 0)
    {
        CVOpenGLESTextureCacheFlush(cache, 0);
        delete cache;
    }
}

uint32_t CVOpenGLESTextureGetName(const CVOpenGLESTexture* texture)
{
    return texture != nullptr ? texture->GetName() : 0;
}

uint32_t CVOpenGLESTextureGetTarget(const CVOpenGLESTexture* texture)
{
    return texture != nullptr ? texture->GetTarget() : 0;
}

void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCache* cache, uint64_t)
{
    if (cache == nullptr || cache->m_PendingDeletes.empty())
        return;
    ScopedCurrent scope(cache->m_Context);
    if (scope.Ok())
        cache->DeletePending();
}

// Textures still alive keep the cache: it goes with the last of them.
void CVOpenGLESTextureCacheRelease(CVOpenGLESTextureCache* cache)
{
    if (cache == nullptr)
        return;
    cache->m_Released = true;
    CVOpenGLESTextureCacheFlush(cache, 0);
    if (cache->m_Live == 0)
        delete cache;
}

GLFence FenceSync(uint32_t condition, uint32_t flags)
{
    if (host::gl::Context::GetCurrent() == nullptr)
        return nullptr;
    return glFenceSync(condition, flags);
}

uint32_t ClientWaitSync(GLFence fence, uint32_t flags, uint64_t timeoutNs)
{
    if (fence == nullptr)
        return kGLWaitFailed;
    return glClientWaitSync(static_cast<GLsync>(fence), flags, timeoutNs);
}

void DeleteSync(GLFence fence)
{
    if (fence != nullptr)
        glDeleteSync(static_cast<GLsync>(fence));
}
} // namespace host::media
