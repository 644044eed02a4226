#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESOnMesaTest.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// The recording device with the two settings a blit depends on reaching GL, as the real device
// would send them.
class BlitDevice : public RecordingGfxDevice
{
public:
    explicit BlitDevice(GLWrapperGLES& gl) : m_GL(gl) {}
    void SetViewport(const RectInt& rect) override
    {
        RecordingGfxDevice::SetViewport(rect);
        m_GL.glViewport(rect.x, rect.y, rect.width, rect.height);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        RecordingGfxDevice::SetRasterState(state);
        m_GL.SetCullMode(0);
    }

private:
    GLWrapperGLES& m_GL;
};

class BlitProgramGLESTest : public GLESOnMesaTest
{
};

TEST_F(BlitProgramGLESTest, ARegionBlitCopiesTheSourceTexelsIntoTheDestinationRectangleOnly)
{
    constexpr int kTexW = 200, kTexH = 100, kTargetW = 120, kTargetH = 70;
    const RectInt destination{10, 20, 100, 50};
    std::vector<uint8_t> texels(kTexW * kTexH * 4);
    for (int y = 0; y < kTexH; ++y)
        for (int x = 0; x < kTexW; ++x)
        {
            uint8_t* t = &texels[(y * kTexW + x) * 4];
            t[0] = uint8_t(x), t[1] = uint8_t(y), t[2] = uint8_t((x * 7 + y * 3) & 255), t[3] = 200;
        }
    TextureRecordGLES record;
    gl->glGenTextures(1, &record.name);
    gl->glBindTexture(GL_TEXTURE_2D, record.name);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexW, kTexH, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    const TextureID id{57};
    UpdateResource(id, &record);

    GLuint target = 0, framebuffer = 0;
    gl->glGenRenderbuffers(1, &target);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, target);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetW, kTargetH);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target);
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl->glViewport(0, 0, kTargetW, kTargetH);
    gl->glClearColor(0, 0, 1, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    BlitDevice device(*gl);
    device.SetViewport({0, 0, kTargetW, kTargetH});
    DeviceStateGLES state;
    BlitProgram blit;
    ASSERT_TRUE(blit.Create(device, *gl, false, false));
    blit.DrawRegion(device, *gl, state, kTexW, kTexH, id, 50, 25, 100, 50, destination);
    EXPECT_EQ(device.GetViewport(), (RectInt{0, 0, kTargetW, kTargetH}));

    std::vector<uint8_t> pixels(kTargetW * kTargetH * 4);
    gl->glReadPixels(0, 0, kTargetW, kTargetH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int wrong = 0;
    for (int y = 0; y < kTargetH; ++y)
        for (int x = 0; x < kTargetW; ++x)
        {
            const uint8_t* p = &pixels[(y * kTargetW + x) * 4];
            uint8_t expected[4] = {0, 0, 255, 255}; // the clear, outside the destination
            const int u = x - destination.x, v = y - destination.y;
            if (u >= 0 && u < destination.width && v >= 0 && v < destination.height)
            {
                // The pixel centre maps to the centre of texel (50 + u, 25 + v); alpha is forced opaque.
                const uint8_t* t = &texels[((25 + v) * kTexW + 50 + u) * 4];
                expected[0] = t[0], expected[1] = t[1], expected[2] = t[2], expected[3] = 255;
            }
            if (std::equal(expected, expected + 4, p))
                continue;
            if (++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3])
                              << " expected " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
        }
    EXPECT_EQ(wrong, 0);

    blit.Destroy(*gl);
    UpdateResource(id, nullptr);
    gl->glDeleteFramebuffers(1, &framebuffer);
    gl->glDeleteRenderbuffers(1, &target);
    gl->DeleteTexture(record.name);
}
} // namespace
