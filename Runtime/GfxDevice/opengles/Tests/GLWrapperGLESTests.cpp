#include <gtest/gtest.h>
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
class GLWrapperGLESTest : public GLESDriverTest
{
protected:
    GLWrapperGLES gl;
    ContextRegistryGLES registry;
    void SetUp() override
    {
        GLESDriverTest::SetUp();
        GetGraphicsCaps().gles.useVertexArrayObjects = true;
    }
    void TearDown() override
    {
        host::gl::Context::SetCurrent(nullptr);
        GLESDriverTest::TearDown();
    }
    // Real platform contexts, so the registry's handles are what the platform reports current;
    // the GL calls still go to the scriptable driver.
    std::unique_ptr<host::gl::Context> a = host::gl::Context::Create(3), b = host::gl::Context::Create(3);
    static PlatformContextGLES Handle(const std::unique_ptr<host::gl::Context>& context)
    {
        return reinterpret_cast<PlatformContextGLES>(context.get());
    }
    ContextRecordGLES* MakeCurrent(const std::unique_ptr<host::gl::Context>& context)
    {
        EXPECT_TRUE(host::gl::Context::SetCurrent(context.get()));
        return registry.MakeCurrent(gl, Handle(context));
    }
};

TEST_F(GLWrapperGLESTest, ConstructionLeavesNoContextAnInvalidCacheAndStandIns)
{
    EXPECT_EQ(gl.GetCurrentContext(), kNoContext);
    EXPECT_FALSE(gl.IsCacheValid());
    EXPECT_EQ(gl.GetOwnerThread(), std::this_thread::get_id());
    const StateCacheGLES& cache = gl.GetStateCache();
    EXPECT_EQ(cache.scratchFramebuffer, (ContextBoundName{kNoGLName, kNoContext}));
    EXPECT_EQ(cache.vertexArray, (ContextBoundName{0, kUnmatchedContext}));
    EXPECT_EQ(cache.attributes[14].stride, 0xFFFFFFFFu);
    EXPECT_FALSE(gl.IsLoaded(kSlot_glGetError));
    EXPECT_EQ(gl.glGetError(), 0u); // the stand-in, not a null call
}

TEST_F(GLWrapperGLESTest, InitReadsExtensionsBeforeChoosingAlternativesAndThenSettlesTheLevel)
{
    driver.extensions = {"GL_OES_texture_view", "GL_KHR_debug"};
    driver.alsoExported = {{"glTextureViewOES", "glTextureView"}, {"glTexBufferEXT", "glTexBuffer"}};
    driver.SetVersion("OpenGL ES 3.0", 3, 0);
    int32_t level = kGLContextLevelES31;
    gl.Init(registry, level, FakeGLES::Resolve);
    EXPECT_EQ(level, kGLContextLevelES30);
    EXPECT_EQ(GetGraphicsCaps().gles.featureLevel, kGLContextLevelES30);
    // The alternatives were chosen for the requested level.
    EXPECT_TRUE(gl.IsLoaded(kSlot_glTexBuffer));
    level = kGLContextLevelES30;
    gl.Init(registry, level, FakeGLES::Resolve);

    EXPECT_EQ(GetLiveGLWrapper(), &gl);
    EXPECT_EQ(GetGraphicsCaps().gles.featureLevel, kGLContextLevelES30);
    EXPECT_TRUE(HasGLExtension(kGL_OES_texture_view));
    EXPECT_TRUE(HasGLExtension(kGL_KHR_debug));
    EXPECT_TRUE(gl.IsLoaded(kSlot_glTextureView));
    EXPECT_TRUE(gl.IsLoaded(kSlot_glDrawArrays));
    for (uint32_t target : gl.GetStateCache().textureTargets)
        EXPECT_EQ(target, static_cast<uint32_t>(GL_TEXTURE_2D));
    EXPECT_FALSE(gl.IsCacheValid());
}

TEST_F(GLWrapperGLESTest, TheLiveWrapperDiesWithItsWrapper)
{
    {
        GLWrapperGLES other;
        int32_t level = kGLContextLevelES30;
        other.Init(registry, level, FakeGLES::Resolve);
        EXPECT_EQ(GetLiveGLWrapper(), &other);
    }
    EXPECT_EQ(GetLiveGLWrapper(), nullptr);
}

TEST_F(GLWrapperGLESTest, SettingNoContextKeepsTheRecordedOne)
{
    EXPECT_TRUE(gl.SetCurrentContext(0x1000));
    EXPECT_FALSE(gl.SetCurrentContext(kNoContext));
    EXPECT_EQ(gl.GetCurrentContext(), 0x1000u);
}

TEST_F(GLWrapperGLESTest, ObjectsOfAnotherContextAreNeverNamedToGL)
{
    gl.Load(kGLContextLevelES30, FakeGLES::Resolve);
    gl.SetCurrentContext(0xB);
    EXPECT_EQ(gl.NameInCurrentContext({5, 0xA}), kNoGLName);
    EXPECT_EQ(gl.NameInCurrentContext({5, 0xB}), 5u);
    EXPECT_EQ(gl.NameInCurrentContext({0, 0xA}), 0u);

    gl.BindVertexArray({5, 0xA});
    EXPECT_TRUE(driver.Called("glBindVertexArray(4294967295)"));
    gl.BindVertexArray({5, 0xB});
    EXPECT_TRUE(driver.Called("glBindVertexArray(5)"));
    // Until the cache is valid every bind is issued.
    gl.BindVertexArray({5, 0xB});
    EXPECT_EQ(driver.CountCalls("glBindVertexArray"), 3);
}

TEST_F(GLWrapperGLESTest, ThePlatformsCurrentContextGetsOneMasterRecord)
{
    gl.Load(kGLContextLevelES30, FakeGLES::Resolve);
    ContextRecordGLES* master = registry.MakeCurrent(gl, kPlatformCurrentContext);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->context, kPlatformCurrentContext);
    EXPECT_EQ(registry.GetMasterRecord(), master);
    EXPECT_EQ(driver.CountCalls("glGenVertexArrays"), 1);
    EXPECT_NE(master->defaultVertexArray.name, 0u);

    EXPECT_EQ(registry.MakeCurrent(gl, kPlatformCurrentContext), master);
    EXPECT_EQ(registry.GetRecordCount(), 1u);
    EXPECT_EQ(driver.CountCalls("glGenVertexArrays"), 1);
}

TEST_F(GLWrapperGLESTest, EachContextHasItsOwnRecordAndTheFirstStaysMaster)
{
    ASSERT_TRUE(a && b);
    gl.Load(kGLContextLevelES30, FakeGLES::Resolve);
    ContextRecordGLES* first = MakeCurrent(a);
    ContextRecordGLES* second = MakeCurrent(b);
    EXPECT_NE(first, second);
    EXPECT_EQ(gl.GetCurrentContext(), Handle(b));
    EXPECT_EQ(second->defaultVertexArray.context, Handle(b));
    EXPECT_EQ(registry.GetMasterRecord(), first);
    EXPECT_EQ(MakeCurrent(a), first);
    EXPECT_EQ(registry.GetRecordCount(), 2u);
    EXPECT_EQ(driver.CountCalls("glGenVertexArrays"), 2);
    // Every switch sends the whole state again and leaves the cache valid.
    EXPECT_TRUE(gl.IsCacheValid());
    EXPECT_EQ(driver.CountCalls("glUseProgram"), 3);
}

TEST_F(GLWrapperGLESTest, WithoutVertexArrayObjectsTheDefaultIsNone)
{
    ASSERT_TRUE(a);
    GetGraphicsCaps().gles.useVertexArrayObjects = false;
    gl.Load(kGLContextLevelES20, FakeGLES::Resolve);
    ContextRecordGLES* record = MakeCurrent(a);
    EXPECT_EQ(record->defaultVertexArray, (ContextBoundName{0, kNoContext}));
    EXPECT_EQ(registry.GetDefaultVertexArray(), (ContextBoundName{0, kNoContext}));
    EXPECT_EQ(driver.CountCalls("glGenVertexArrays"), 0);
    EXPECT_EQ(driver.CountCalls("glIsVertexArray"), 0);
    EXPECT_EQ(driver.CountCalls("glBindVertexArray"), 0);
}

TEST_F(GLWrapperGLESTest, ALostDefaultVertexArrayIsMadeAgain)
{
    ASSERT_TRUE(a);
    gl.Load(kGLContextLevelES30, FakeGLES::Resolve);
    ContextRecordGLES* record = MakeCurrent(a);
    const ContextBoundName first = record->defaultVertexArray;
    EXPECT_EQ(registry.GetDefaultVertexArray(), first);
    EXPECT_EQ(gl.GetStateCache().vertexArray, first);

    driver.vertexArrays.clear();
    const ContextBoundName second = registry.GetDefaultVertexArray();
    EXPECT_NE(second.name, first.name);
    EXPECT_EQ(second.context, Handle(a));
    EXPECT_EQ(record->defaultVertexArray, second);
}

TEST_F(GLWrapperGLESTest, ResetAllBindsEveryDefaultAndLeavesNoneCurrent)
{
    ASSERT_TRUE(a && b);
    gl.Load(kGLContextLevelES30, FakeGLES::Resolve);
    ContextRecordGLES* first = MakeCurrent(a);
    ContextRecordGLES* second = MakeCurrent(b);
    driver.calls.clear();
    registry.ResetAll(gl);
    // Through the cache: the other context's array goes by no name at all, never by its own.
    EXPECT_TRUE(driver.Called("glBindVertexArray(4294967295)"));
    EXPECT_FALSE(driver.Called("glBindVertexArray(" + std::to_string(first->defaultVertexArray.name) + ")"));
    EXPECT_NE(first->defaultVertexArray.name, second->defaultVertexArray.name);
    EXPECT_EQ(registry.GetCurrentRecord(), nullptr);
    EXPECT_EQ(registry.GetMasterRecord(), first);
}

// The real driver: Mesa's ES context through the host layer.
TEST(GLWrapperGLESOnMesa, LoadsTheTableAndTheExtensionsOfARealContext)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    std::string error;
    auto context = host::gl::Context::Create(3, nullptr, &error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(host::gl::Context::SetCurrent(context.get()));

    GLWrapperGLES gl;
    ContextRegistryGLES registry;
    int32_t level = kGLContextLevelES31;
    gl.Init(registry, level);
    EXPECT_EQ(gl.GetCurrentContext(), reinterpret_cast<PlatformContextGLES>(context.get()));
    EXPECT_TRUE(gl.IsLoaded(kSlot_glCompressedTexImage3D));
    EXPECT_TRUE(gl.IsLoaded(kSlot_glDrawElementsBaseVertex));
    EXPECT_TRUE(gl.IsLoaded(kSlot_glTexBuffer));
    EXPECT_TRUE(HasGLExtension(kGL_KHR_debug));
    EXPECT_TRUE(gl.HasExtension("GL_KHR_debug"));
    EXPECT_FALSE(gl.HasExtension("GL_KHR_debu"));
    EXPECT_EQ(std::string(gl.GetString(2)).rfind("OpenGL ES", 0), 0u);

    GLint attributes = 0;
    gl.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.gles.maxVertexAttributes, std::min(attributes, 15));
    // A 3.2 driver keeps the requested 3.1.
    EXPECT_EQ(level, kGLContextLevelES31);
    EXPECT_EQ(caps.gles.glMajorVersion, 3);
    EXPECT_TRUE(caps.isGLES);
    EXPECT_TRUE(caps.gles.useVertexArrayObjects);
    EXPECT_NE(caps.shaderCaps & GraphicsCaps::kShaderCapsCompute, 0u);

    // The state reset of the first make-current is all calls the driver accepts.
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    ASSERT_NE(registry.MakeCurrent(gl, kPlatformCurrentContext), nullptr);
    EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(gl.IsCacheValid());
    GLint vertexArray = 0;
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_EQ(static_cast<GLuint>(vertexArray), registry.GetCurrentRecord()->defaultVertexArray.name);
    host::gl::Context::SetCurrent(nullptr);
    GetGraphicsCaps() = saved;
}
} // namespace
