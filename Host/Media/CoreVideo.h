#pragma once
// Reference-counted BGRA pixel buffers, and texture caches over the host's GL contexts. Nothing
// here shares memory between CPU and GPU: a cache texture is a GL texture the pixel buffer's
// bytes were uploaded into when it was made. GL sync objects stand for the fences.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Host/Media/CoreMedia.h"

namespace host::gl
{
class Context;
}

namespace host::media
{
typedef int32_t CVReturn;
constexpr CVReturn kCVReturnSuccess = 0;
constexpr CVReturn kCVReturnError = -6660;
constexpr CVReturn kCVReturnInvalidArgument = -6661;
constexpr CVReturn kCVReturnAllocationFailed = -6662;
constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;
constexpr CVReturn kCVReturnInvalidSize = -6681;
constexpr CVReturn kCVReturnPixelBufferNotOpenGLCompatible = -6683;

// Pixel-buffer attributes: the keys the kit reads; the others are kept and ignored.
struct CVPixelBufferAttributes
{
    uint32_t pixelFormatType = kCVPixelFormatType_32BGRA; // kCVPixelBufferPixelFormatTypeKey
    bool openGLESCompatibility = false;                   // kCVPixelBufferOpenGLESCompatibilityKey
    bool metalCompatibility = false;                      // kCVPixelBufferMetalCompatibilityKey
    bool ioSurfaceProperties = false;                     // kCVPixelBufferIOSurfacePropertiesKey (an empty dictionary)
};

// Counted: made with one reference; the last CVPixelBufferRelease frees it.
class CVPixelBuffer
{
public:
    size_t GetWidth() const { return m_Width; }
    size_t GetHeight() const { return m_Height; }
    uint32_t GetPixelFormatType() const { return m_Format; }
    size_t GetBytesPerRow() const { return m_Width * 4; }
    uint8_t* GetBaseAddress() { return m_Bytes.data(); }
    const uint8_t* GetBaseAddress() const { return m_Bytes.data(); }
    const CVPixelBufferAttributes& GetAttributes() const { return m_Attributes; }
    int32_t GetRetainCount() const { return m_References.load(); }

private:
    friend CVReturn CVPixelBufferCreate(const void*, size_t, size_t, uint32_t, const CVPixelBufferAttributes*, CVPixelBuffer**);
    friend CVPixelBuffer* CVPixelBufferRetain(CVPixelBuffer*);
    friend void CVPixelBufferRelease(CVPixelBuffer*);
    CVPixelBuffer() = default;
    size_t m_Width = 0, m_Height = 0;
    uint32_t m_Format = kCVPixelFormatType_32BGRA;
    CVPixelBufferAttributes m_Attributes;
    std::vector<uint8_t> m_Bytes;
    std::atomic<int32_t> m_References{1};
};
typedef CVPixelBuffer* CVPixelBufferRef;

// Only 'BGRA' buffers exist here; other formats answer kCVReturnInvalidPixelFormat. The bytes
// start zeroed. The allocator is ignored.
CVReturn CVPixelBufferCreate(const void* allocator, size_t width, size_t height, uint32_t pixelFormatType, const CVPixelBufferAttributes* attributes, CVPixelBuffer** out);
// Both accept null.
CVPixelBuffer* CVPixelBufferRetain(CVPixelBuffer* buffer);
void CVPixelBufferRelease(CVPixelBuffer* buffer);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBuffer* buffer, uint64_t lockFlags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBuffer* buffer, uint64_t lockFlags);

class CVOpenGLESTextureCache;

// A GL texture made from a pixel buffer; it keeps the buffer and the texture until released.
class CVOpenGLESTexture
{
public:
    uint32_t GetTarget() const { return m_Target; }
    uint32_t GetName() const { return m_Name; }
    CVPixelBuffer* GetPixelBuffer() const { return m_Buffer; }

private:
    friend CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(const void*, CVOpenGLESTextureCache*, CVPixelBuffer*, const void*, uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, size_t, CVOpenGLESTexture**);
    friend void CVOpenGLESTextureRelease(CVOpenGLESTexture*);
    CVOpenGLESTexture() = default;
    CVOpenGLESTextureCache* m_Cache = nullptr;
    CVPixelBuffer* m_Buffer = nullptr;
    uint32_t m_Target = 0, m_Name = 0;
};
typedef CVOpenGLESTexture* CVOpenGLESTextureRef;
void CVOpenGLESTextureRelease(CVOpenGLESTexture* texture);
uint32_t CVOpenGLESTextureGetName(const CVOpenGLESTexture* texture);
uint32_t CVOpenGLESTextureGetTarget(const CVOpenGLESTexture* texture);

// Textures are made in the cache's context (made current for the upload, the caller's current
// context restored after); a released texture's GL name is deleted at the next flush, upload or
// the cache's end. A cache released while textures live goes with the last of them.
class CVOpenGLESTextureCache
{
public:
    host::gl::Context* GetContext() const { return m_Context; }
    size_t GetLiveTextureCount() const { return m_Live; }

private:
    friend CVReturn CVOpenGLESTextureCacheCreate(const void*, const void*, host::gl::Context*, const void*, CVOpenGLESTextureCache**);
    friend CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(const void*, CVOpenGLESTextureCache*, CVPixelBuffer*, const void*, uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, size_t, CVOpenGLESTexture**);
    friend void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCache*, uint64_t);
    friend void CVOpenGLESTextureCacheRelease(CVOpenGLESTextureCache*);
    friend void CVOpenGLESTextureRelease(CVOpenGLESTexture*);
    CVOpenGLESTextureCache() = default;
    void DeletePending();
    host::gl::Context* m_Context = nullptr;
    std::vector<uint32_t> m_PendingDeletes;
    std::vector<uint8_t> m_Upload;
    size_t m_Live = 0;
    bool m_Released = false;
};
typedef CVOpenGLESTextureCache* CVOpenGLESTextureCacheRef;

// kCVReturnInvalidArgument without a context.
CVReturn CVOpenGLESTextureCacheCreate(const void* allocator, const void* cacheAttributes, host::gl::Context* context, const void* textureAttributes, CVOpenGLESTextureCache** out);
// Target GL_TEXTURE_2D, internal format GL_RGBA, format BGRA (0x80E1), type GL_UNSIGNED_BYTE and
// plane 0 are what a 'BGRA' buffer takes; width and height at most the buffer's. Anything else
// answers an error and no texture.
CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(const void* allocator, CVOpenGLESTextureCache* cache, CVPixelBuffer* sourceImage, const void* textureAttributes, uint32_t target, int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type, size_t planeIndex, CVOpenGLESTexture** out);
// Deletes the GL textures of released cache textures.
void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCache* cache, uint64_t options);
void CVOpenGLESTextureCacheRelease(CVOpenGLESTextureCache* cache);

// GL fences over the context's sync objects (OpenGL ES 3); the condition and results are GL's.
constexpr uint32_t kGLSyncGPUCommandsComplete = 0x9117;
constexpr uint32_t kGLAlreadySignaled = 0x911A;
constexpr uint32_t kGLTimeoutExpired = 0x911B;
constexpr uint32_t kGLConditionSatisfied = 0x911C;
constexpr uint32_t kGLWaitFailed = 0x911D;
typedef void* GLFence;
// Needs a current context; null when it has no sync objects.
GLFence FenceSync(uint32_t condition, uint32_t flags);
uint32_t ClientWaitSync(GLFence fence, uint32_t flags, uint64_t timeoutNs);
void DeleteSync(GLFence fence);
} // namespace host::media
