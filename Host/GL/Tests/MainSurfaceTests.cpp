#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <string>
#include <vector>
#include "Host/GL/MainSurface.h"

namespace
{
using host::gl::Frame;
using host::gl::MainSurface;

// The bottom `rows` of the surface in one colour, the rest in another, through its framebuffer.
void PaintHalves(const MainSurface& surface, int rows)
{
    glBindFramebuffer(GL_FRAMEBUFFER, surface.GetFramebuffer());
    glViewport(0, 0, surface.GetWidth(), surface.GetHeight());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, surface.GetWidth(), rows);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST(MainSurfaceTest, APresentHandsTheFrameOverTopRowFirstAndLeavesThePackStateAlone)
{
    for (int api : {2, 3})
    {
        MainSurface surface(6, 4);
        std::string error;
        ASSERT_TRUE(surface.Setup(api, nullptr, &error)) << error;
        std::vector<Frame> frames;
        surface.SetFrameSink([&](const Frame& frame) { frames.push_back(frame); });
        PaintHalves(surface, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        ASSERT_TRUE(surface.Present());
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].width, 6);
        ASSERT_EQ(frames[0].height, 4);
        for (int y = 0; y < 4; ++y)
        {
            const uint8_t* p = &frames[0].rgba[size_t(y) * 6 * 4];
            const bool bottom = y == 3;
            EXPECT_EQ(p[0], bottom ? 255 : 0) << "api " << api << " row " << y;
            EXPECT_EQ(p[1], bottom ? 0 : 255) << "api " << api << " row " << y;
        }
        GLint alignment = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 1);
        bool hadContext = false;
        EXPECT_TRUE(surface.Setup(api, &hadContext));
        EXPECT_TRUE(hadContext);
    }
    MainSurface::ClearCurrent();
}
} // namespace
