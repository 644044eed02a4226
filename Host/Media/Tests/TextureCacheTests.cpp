#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <memory>
#include <vector>
#include "Host/GL/GLContext.h"
#include "Host/Media/CoreVideo.h"

using namespace host::media;

namespace
{
class TextureCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_Context = host::gl::Context::Create(3, nullptr, &error);
        ASSERT_NE(m_Context, nullptr) << error;
        ASSERT_TRUE(host::gl::Context::SetCurrent(m_Context.get()));
    }
    void TearDown() override { host::gl::Context::SetCurrent(nullptr); }

    // The texture's pixels through a framebuffer, RGBA, bottom row of GL first.
    std::vector<uint8_t> ReadBack(uint32_t name, int width, int height)
    {
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<uint8_t> out(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        return out;
    }
    std::unique_ptr<host::gl::Context> m_Context;
};

TEST_F(TextureCacheTest, ACacheTextureReadsBackEqualToItsPixelBuffer)
{
    CVOpenGLESTextureCache* cache = nullptr;
    EXPECT_EQ(CVOpenGLESTextureCacheCreate(nullptr, nullptr, nullptr, nullptr, &cache), kCVReturnInvalidArgument);
    ASSERT_EQ(CVOpenGLESTextureCacheCreate(nullptr, nullptr, m_Context.get(), nullptr, &cache), kCVReturnSuccess);
    const int w = 5, h = 3;
    CVPixelBuffer* buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreate(nullptr, w, h, kCVPixelFormatType_32BGRA, nullptr, &buffer), kCVReturnSuccess);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = buffer->GetBaseAddress() + y * buffer->GetBytesPerRow() + x * 4;
            p[0] = uint8_t(10 * x);      // B
            p[1] = uint8_t(100 + y);     // G
            p[2] = uint8_t(200 + x + y); // R
            p[3] = uint8_t(7 * (x + y)); // A
        }
    CVOpenGLESTexture* texture = nullptr;
    EXPECT_EQ(CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, 0, &texture), kCVReturnInvalidPixelFormat) << "the buffer is BGRA";
    EXPECT_EQ(CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, w + 1, h, 0x80E1, GL_UNSIGNED_BYTE, 0, &texture), kCVReturnInvalidSize);
    ASSERT_EQ(CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, w, h, 0x80E1, GL_UNSIGNED_BYTE, 0, &texture), kCVReturnSuccess);
    EXPECT_EQ(CVOpenGLESTextureGetTarget(texture), uint32_t(GL_TEXTURE_2D));
    const uint32_t name = CVOpenGLESTextureGetName(texture);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(buffer->GetRetainCount(), 2) << "the texture holds its buffer";

    const std::vector<uint8_t> pixels = ReadBack(name, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* got = &pixels[(size_t(y) * w + x) * 4];
            EXPECT_EQ(got[0], 200 + x + y) << x << "," << y;
            EXPECT_EQ(got[1], 100 + y) << x << "," << y;
            EXPECT_EQ(got[2], 10 * x) << x << "," << y;
            EXPECT_EQ(got[3], 7 * (x + y)) << x << "," << y;
        }

    CVOpenGLESTextureRelease(texture);
    EXPECT_EQ(buffer->GetRetainCount(), 1);
    EXPECT_TRUE(glIsTexture(name)) << "deleted only at the flush";
    CVOpenGLESTextureCacheFlush(cache, 0);
    EXPECT_FALSE(glIsTexture(name));
    CVPixelBufferRelease(buffer);
    CVOpenGLESTextureCacheRelease(cache);
}

TEST_F(TextureCacheTest, UploadsLeaveTheCallersContextCurrentAndCachesOutliveNoTexture)
{
    auto other = host::gl::Context::Create(3);
    ASSERT_NE(other, nullptr);
    CVOpenGLESTextureCache* cache = nullptr;
    ASSERT_EQ(CVOpenGLESTextureCacheCreate(nullptr, nullptr, other.get(), nullptr, &cache), kCVReturnSuccess);
    CVPixelBuffer* buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreate(nullptr, 2, 2, kCVPixelFormatType_32BGRA, nullptr, &buffer), kCVReturnSuccess);
    CVOpenGLESTexture* texture = nullptr;
    ASSERT_EQ(CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, 2, 2, 0x80E1, GL_UNSIGNED_BYTE, 0, &texture), kCVReturnSuccess);
    EXPECT_EQ(host::gl::Context::GetCurrent(), m_Context.get());
    CVOpenGLESTextureCacheRelease(cache);
    EXPECT_EQ(cache->GetLiveTextureCount(), 1u) << "kept for its texture";
    CVOpenGLESTextureRelease(texture); // frees the cache too (the sanitizers see a leak otherwise)
    CVPixelBufferRelease(buffer);
}

TEST_F(TextureCacheTest, FencesSignalOnceTheCommandsBeforeThemComplete)
{
    GLFence fence = FenceSync(kGLSyncGPUCommandsComplete, 0);
    ASSERT_NE(fence, nullptr);
    glFinish();
    const uint32_t result = ClientWaitSync(fence, 0, 0);
    EXPECT_TRUE(result == kGLAlreadySignaled || result == kGLConditionSatisfied) << std::hex << result;
    DeleteSync(fence);
    EXPECT_EQ(ClientWaitSync(nullptr, 0, 0), kGLWaitFailed);
    host::gl::Context::SetCurrent(nullptr);
    EXPECT_EQ(FenceSync(kGLSyncGPUCommandsComplete, 0), nullptr) << "no context, no fence";
}
} // namespace
