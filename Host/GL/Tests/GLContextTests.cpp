#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstring>
#include <string>
#include <thread>
#include "Host/GL/GLContext.h"

namespace
{
using host::gl::Context;
using host::gl::Frame;
using host::gl::Layer;

// Every test leaves the thread without a current context.
class GLContextTest : public testing::Test
{
protected:
    std::unique_ptr<Context> context;
    void SetUp() override
    {
        std::string error;
        context = Context::Create(3, nullptr, &error);
        // No EGL here is a failure of the machine's set-up, not a reason to skip.
        ASSERT_NE(context, nullptr) << error;
        ASSERT_TRUE(Context::SetCurrent(context.get()));
    }
    void TearDown() override { Context::SetCurrent(nullptr); }

    // A renderbuffer with layer-backed storage, bound, and the frames its presents read back.
    GLuint MakeLayerRenderbuffer(const Layer& layer, std::vector<Frame>& frames)
    {
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        EXPECT_TRUE(context->RenderbufferStorageFromLayer(GL_RENDERBUFFER, layer));
        context->SetFrameSink([&frames](const Frame& frame) { frames.push_back(frame); });
        return renderbuffer;
    }
};

TEST_F(GLContextTest, ContextsOfBothAPIsAreOpenGLES)
{
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES 3.", 0), 0u) << version;
    EXPECT_EQ(context->GetAPI(), 3);

    auto es2 = Context::Create(2);
    ASSERT_NE(es2, nullptr);
    ASSERT_TRUE(Context::SetCurrent(es2.get()));
    EXPECT_EQ(Context::GetCurrent(), es2.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).rfind("OpenGL ES ", 0), 0u);
}

TEST_F(GLContextTest, OnlyAPIs2And3AreOffered)
{
    for (int api : {0, 1, 4})
    {
        std::string error;
        EXPECT_EQ(Context::Create(api, nullptr, &error), nullptr) << api;
        EXPECT_EQ(error, "EGL: OpenGL ES API " + std::to_string(api) + " is not offered (2 or 3)");
    }
}

TEST_F(GLContextTest, ASharedContextSeesTheObjectsOfItsGroup)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);

    auto shared = Context::Create(3, context.get());
    auto alone = Context::Create(3);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(shared->GetSharegroup(), context->GetSharegroup());
    EXPECT_NE(alone->GetSharegroup(), context->GetSharegroup());

    ASSERT_TRUE(Context::SetCurrent(shared.get()));
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(Context::SetCurrent(alone.get()));
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(GLContextTest, EachThreadHasItsOwnCurrentContext)
{
    Context* seen = context.get();
    bool madeCurrentThere = true, otherMadeCurrent = false;
    auto other = Context::Create(3);
    ASSERT_NE(other, nullptr);
    std::thread([&] {
        seen = Context::GetCurrent();
        // A context current on another thread is refused.
        madeCurrentThere = Context::SetCurrent(context.get());
        otherMadeCurrent = Context::SetCurrent(other.get());
        Context::SetCurrent(nullptr);
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(madeCurrentThere);
    EXPECT_TRUE(otherMadeCurrent);
    EXPECT_EQ(Context::GetCurrent(), context.get());
}

TEST_F(GLContextTest, LayerStorageIsAtPixelSizeAndOpaqueBlack)
{
    std::vector<Frame> frames;
    MakeLayerRenderbuffer({3, 2, 2}, frames);
    GLint width = 0, height = 0, format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(format, GL_RGBA8);

    ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].width, 6);
    EXPECT_EQ(frames[0].height, 4);
    ASSERT_EQ(frames[0].rgba.size(), 6u * 4 * 4);
    for (size_t i = 0; i < frames[0].rgba.size(); i += 4)
        EXPECT_EQ(std::memcmp(&frames[0].rgba[i], "\0\0\0\xFF", 4), 0) << "pixel " << i / 4;
}

TEST_F(GLContextTest, AllocationLeavesTheCallersStateAlone)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_RASTERIZER_DISCARD);

    std::vector<Frame> frames;
    MakeLayerRenderbuffer({2, 2, 1}, frames);

    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(static_cast<GLuint>(binding), framebuffer);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_EQ(clear[2], 0.75f);
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_RASTERIZER_DISCARD));
    // The clear happened even with the caller's discard and mask in force.
    ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].rgba[3], 0xFF);
}

TEST_F(GLContextTest, PresentReadsTheFrameTopRowFirst)
{
    std::vector<Frame> frames;
    const GLuint renderbuffer = MakeLayerRenderbuffer({2, 3, 1}, frames);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    // Green over GL's row 0, the bottom one.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 2, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A pack buffer bound by the caller must not swallow the read.
    GLuint pack = 0;
    glGenBuffers(1, &pack);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
    glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);

    ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_EQ(frames.size(), 1u);
    const Frame& frame = frames[0];
    ASSERT_EQ(frame.rgba.size(), 2u * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
        {
            const uint8_t* pixel = &frame.rgba[(y * 2 + x) * 4];
            const uint8_t green = y == 2 ? 0xFF : 0;
            EXPECT_EQ(pixel[0], 0) << x << "," << y;
            EXPECT_EQ(pixel[1], green) << x << "," << y;
            EXPECT_EQ(pixel[2], 0) << x << "," << y;
            EXPECT_EQ(pixel[3], 0xFF) << x << "," << y;
        }
    GLint stillBound = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &stillBound);
    EXPECT_EQ(static_cast<GLuint>(stillBound), pack);
}

TEST_F(GLContextTest, StorageAndPresentNeedABoundRenderbufferOfTheCurrentContext)
{
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(context->RenderbufferStorageFromLayer(GL_RENDERBUFFER, {4, 4, 1}));
    EXPECT_FALSE(context->PresentRenderbuffer(GL_RENDERBUFFER));

    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_FALSE(context->RenderbufferStorageFromLayer(GL_RENDERBUFFER, {0, 4, 1}));
    EXPECT_FALSE(context->RenderbufferStorageFromLayer(GL_TEXTURE_2D, {4, 4, 1}));
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    EXPECT_FALSE(context->RenderbufferStorageFromLayer(GL_RENDERBUFFER, {static_cast<double>(maxSize) + 1, 1, 1}));

    auto other = Context::Create(3);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->RenderbufferStorageFromLayer(GL_RENDERBUFFER, {4, 4, 1}));
    EXPECT_FALSE(other->PresentRenderbuffer(GL_RENDERBUFFER));

    // Without a sink, present only flushes.
    ASSERT_TRUE(context->RenderbufferStorageFromLayer(GL_RENDERBUFFER, {4, 4, 1}));
    EXPECT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
}

TEST(GLProcAddress, ResolvesCoreAndExtensionEntryPoints)
{
    EXPECT_NE(host::gl::GetProcAddress("glDrawElements"), nullptr);
    EXPECT_NE(host::gl::GetProcAddress("glDrawElementsBaseVertexOES"), nullptr);
    EXPECT_NE(host::gl::GetProcAddress("glCompressedTexImage3D"), nullptr);
    EXPECT_EQ(host::gl::GetProcAddress(nullptr), nullptr);
}
} // namespace
