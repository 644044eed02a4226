#pragma once
// Base of the GL layer's tests on the real driver: an ES 3 context of the host layer, current on
// this thread, with the wrapper initialised at ES 3.1 and its registry made current. Without EGL
// the set-up fails with the host's message; the tests fail rather than skip.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

class GLESOnMesaTest : public testing::Test
{
protected:
    GraphicsCaps saved = GetGraphicsCaps();
    std::unique_ptr<host::gl::Context> context;
    std::unique_ptr<GLWrapperGLES> gl;
    ContextRegistryGLES registry;
    int32_t level = kGLContextLevelES31;

    void SetUp() override
    {
        std::string error;
        context = host::gl::Context::Create(3, nullptr, &error);
        ASSERT_NE(context, nullptr) << error;
        ASSERT_TRUE(host::gl::Context::SetCurrent(context.get()));
        gl = std::make_unique<GLWrapperGLES>();
        gl->Init(registry, level);
        ASSERT_NE(registry.MakeCurrent(*gl, kPlatformCurrentContext), nullptr);
    }
    void TearDown() override
    {
        gl.reset();
        host::gl::Context::SetCurrent(nullptr);
        ClearExtensionBits();
        GetGraphicsCaps() = saved;
    }
};
