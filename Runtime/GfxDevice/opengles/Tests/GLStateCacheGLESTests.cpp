#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
// The wrapper initialised on the scriptable driver as an ES 3.1 context with 16 texture units
// and 16 attributes; each test starts right after the state-cache reset of a context switch.
class GLStateCacheGLESTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
        driver.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        driver.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 4;
        driver.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 2;
        driver.integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 1;
        Start(kGLContextLevelES31);
    }
};

TEST_F(GLStateCacheGLESTest, TheResetSendsTheWholeStateAndValidatesTheCache)
{
    driver.calls.clear();
    registry.MakeCurrent(gl, kPlatformCurrentContext);
    ASSERT_TRUE(gl.IsCacheValid());
    const Calls& calls = driver.calls;
    auto position = [&calls](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    // Depth test off by a direct call first, then on through the cache with always-pass.
    EXPECT_EQ(calls.front(), GLCall("glDisable", {GL_DEPTH_TEST}));
    EXPECT_LT(position(GLCall("glEnable", {GL_DEPTH_TEST})), static_cast<long>(calls.size()));
    EXPECT_TRUE(driver.Called(GLCall("glDepthFunc", {GL_ALWAYS})));
    EXPECT_TRUE(driver.Called(GLCall("glBlendFuncSeparate", {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO})));
    EXPECT_TRUE(driver.Called(GLCall("glCullFace", {GL_BACK})));
    EXPECT_TRUE(driver.Called(GLCall("glFrontFace", {GL_CW})));
    EXPECT_TRUE(driver.Called(GLCall("glEnable", {GL_DITHER})));
    // Samplers and textures on all 16 units; textures from the top unit down, so unit 0 ends active.
    EXPECT_EQ(driver.CountCalls("glBindSampler"), 16);
    EXPECT_EQ(driver.CountCalls("glBindTexture"), 16);
    EXPECT_LT(position(GLCall("glActiveTexture", {GL_TEXTURE0 + 15})), position(GLCall("glActiveTexture", {GL_TEXTURE0})));
    // Indexed bindings below their counts; compute brings the dispatch-indirect buffer.
    EXPECT_EQ(driver.CountCalls("glBindBufferBase"), 4 + 1 + 2 + 1);
    EXPECT_TRUE(driver.Called(GLCall("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 0})));
    EXPECT_TRUE(driver.Called(GLCall("glPixelStorei", {GL_UNPACK_ROW_LENGTH, 0})));
    EXPECT_TRUE(driver.Called(GLCall("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1})));
    EXPECT_EQ(driver.CountCalls("glDisableVertexAttribArray"), 15);
    EXPECT_TRUE(driver.Called(GLCall("glBindVertexArray", {registry.GetCurrentRecord()->defaultVertexArray.name})));
    // Not on a context without polygon mode or clip distances.
    EXPECT_EQ(driver.CountCalls("glPolygonMode"), 0);
}

TEST_F(GLStateCacheGLESTest, TheResetEnablesSeamlessCubeMapsWhereTheContextHasTheSwitch)
{
    const std::string seamless = GLCall("glEnable", {0x884F});
    for (bool has : {false, true})
    {
        GetGraphicsCaps().gles.hasSeamlessCubemap = has;
        driver.calls.clear();
        registry.MakeCurrent(gl, kPlatformCurrentContext);
        EXPECT_EQ(driver.Called(seamless), has);
    }
    GetGraphicsCaps().gles.hasSeamlessCubemap = false;
}

TEST_F(GLStateCacheGLESTest, RepeatedStateIsFilteredOnceTheCacheIsValid)
{
    EXPECT_EQ(CallsOf([&] {
                  gl.Enable(kCapBlend);
                  gl.Enable(kCapBlend);
                  gl.Disable(kCapScissorTest); // already off after the reset
              }),
              Calls{GLCall("glEnable", {GL_BLEND})});
    EXPECT_EQ(CallsOf([&] {
                  gl.UseProgram(7, false);
                  gl.UseProgram(7, false);
                  gl.BindTextureOnUnit(3, 9, GL_TEXTURE_2D);
                  gl.BindTextureOnUnit(3, 9, GL_TEXTURE_2D);
                  gl.BindSampler(3, 5);
                  gl.BindSampler(3, 5);
                  gl.BindUniformBuffer(1, 4);
                  gl.BindUniformBuffer(1, 4);
                  gl.BindBuffer(1, 8);
                  gl.BindBuffer(1, 8);
              }),
              (Calls{GLCall("glUseProgram", {7}), GLCall("glActiveTexture", {GL_TEXTURE0 + 3}), GLCall("glBindTexture", {GL_TEXTURE_2D, 9}),
                     GLCall("glBindSampler", {3, 5}), GLCall("glBindBufferBase", {GL_UNIFORM_BUFFER, 1, 4}),
                     GLCall("glBindBuffer", {GL_ARRAY_BUFFER, 8})}));
    // Cull mode 3 is remembered but changes no GL state.
    EXPECT_TRUE(CallsOf([&] { gl.SetCullMode(3); }).empty());
    EXPECT_EQ(CallsOf([&] { gl.SetCullMode(1); }), (Calls{GLCall("glCullFace", {GL_FRONT})}));
}

TEST_F(GLStateCacheGLESTest, AnInvalidCacheIssuesEveryCall)
{
    GLWrapperGLES fresh;
    fresh.Load(kGLContextLevelES31, FakeGLES::Resolve);
    driver.calls.clear();
    fresh.Enable(kCapBlend);
    fresh.Enable(kCapBlend);
    EXPECT_EQ(driver.CountCalls("glEnable"), 2);
}

TEST_F(GLStateCacheGLESTest, TheSameStencilStateAndReferenceAreSkippedEvenBeforeAReset)
{
    GLWrapperGLES fresh;
    fresh.Load(kGLContextLevelES31, FakeGLES::Resolve);
    StencilStateGLES state;
    state.enable = 1;
    state.front[0] = GL_EQUAL;
    state.front[1] = GL_REPLACE; // pass
    state.front[2] = GL_ZERO;    // fail
    state.front[3] = GL_INCR;    // depth fail
    driver.calls.clear();
    fresh.SetStencilState(&state, 3);
    EXPECT_TRUE(driver.Called(GLCall("glStencilFuncSeparate", {GL_FRONT, GL_EQUAL, 3, 0xFF})));
    EXPECT_TRUE(driver.Called(GLCall("glStencilOpSeparate", {GL_FRONT, GL_ZERO, GL_INCR, GL_REPLACE})));
    EXPECT_TRUE(driver.Called(GLCall("glEnable", {GL_STENCIL_TEST})));
    const size_t count = driver.calls.size();
    fresh.SetStencilState(&state, 3);
    EXPECT_EQ(driver.calls.size(), count);
    fresh.SetStencilState(&state, 4);
    EXPECT_GT(driver.calls.size(), count);
}

TEST_F(GLStateCacheGLESTest, ConstantVertexAttributesFollowFormatAndOffset)
{
    struct Case
    {
        int32_t format;
        uint64_t offset;
        const char* values;
    };
    for (const Case& c : {Case{0, 0, "0, 0, -1, 0"}, Case{0, 12, "1, 0, 0, -1"}, Case{2, 0, "0, 0, 1, 0"}, Case{2, 4, "1, 0, 0, 1"},
                          Case{2, 8, "1, 1, 1, 1"}, Case{2, 16, "0, 0, 0, 0"}})
    {
        const Calls calls = CallsOf([&] { gl.SetVertexAttribute(2, 6, c.format, 4, 0, c.offset); });
        EXPECT_EQ(calls.back(), std::string("glVertexAttrib4fv(2, ") + c.values + ")") << c.format << " " << c.offset;
    }
}

TEST_F(GLStateCacheGLESTest, VertexAttributesPickTheirPointerCallAndAreCached)
{
    EXPECT_EQ(CallsOf([&] { gl.SetVertexAttribute(1, 6, 0, 3, 12, 4); }),
              (Calls{GLCall("glEnableVertexAttribArray", {1}), GLCall("glBindBuffer", {GL_ARRAY_BUFFER, 6}),
                     "glVertexAttribPointer(1, 3, " + std::to_string(GL_FLOAT) + ", 0, 12, ptr)"}));
    EXPECT_TRUE(CallsOf([&] { gl.SetVertexAttribute(1, 6, 0, 3, 12, 4); }).empty());
    // An integer format; the buffer stays bound.
    EXPECT_EQ(CallsOf([&] { gl.SetVertexAttribute(1, 6, 11, 1, 4, 0); }),
              (Calls{"glVertexAttribIPointer(1, 1, " + std::to_string(GL_UNSIGNED_INT) + ", 4, null)"}));
    // Normalised bytes.
    EXPECT_EQ(CallsOf([&] { gl.SetVertexAttribute(1, 6, 2, 4, 4, 0); }).back(),
              "glVertexAttribPointer(1, 4, " + std::to_string(GL_UNSIGNED_BYTE) + ", 1, 4, null)");
    // A real disable forgets the attribute, so the same set-up is sent again.
    EXPECT_EQ(CallsOf([&] { gl.DisableVertexAttribute(1); }), Calls{GLCall("glDisableVertexAttribArray", {1})});
    EXPECT_EQ(CallsOf([&] { gl.SetVertexAttribute(1, 6, 2, 4, 4, 0); }).size(), 2u);
}

TEST_F(GLStateCacheGLESTest, DrawsChooseTheirCallFromInstancesBaseVertexAndIndexSize)
{
    GetGraphicsCaps().gles.hasBaseVertex = true;
    struct Case
    {
        GLint baseVertex;
        GLsizei instances;
        int32_t indexSize;
        const char* entryPoint;
    };
    for (const Case& c : {Case{0, 1, 2, "glDrawElements"}, Case{0, 3, 2, "glDrawElementsInstanced"},
                          Case{5, 1, 4, "glDrawElementsBaseVertex"}, Case{5, 3, 2, "glDrawElementsInstancedBaseVertex"}})
    {
        const Calls calls = CallsOf([&] { gl.DrawElements(0, 0, 6, c.baseVertex, c.instances, c.indexSize); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].substr(0, calls[0].find('(')), c.entryPoint);
        const std::string type = std::to_string(c.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT);
        EXPECT_NE(calls[0].find(", " + type + ", "), std::string::npos) << calls[0];
    }
    // Without base-vertex support the base vertex is dropped.
    GetGraphicsCaps().gles.hasBaseVertex = false;
    EXPECT_EQ(CallsOf([&] { gl.DrawElements(3, 0, 6, 5, 1, 2); }),
              (Calls{"glDrawElements(" + std::to_string(GL_LINES) + ", 6, " + std::to_string(GL_UNSIGNED_SHORT) + ", null)"}));
    EXPECT_EQ(CallsOf([&] { gl.DrawArrays(5, 2, 9, 4); }), (Calls{GLCall("glDrawArraysInstanced", {GL_POINTS, 2, 9, 4})}));
    // A program with tessellation stages draws patches.
    gl.UseProgram(3, true);
    EXPECT_EQ(CallsOf([&] { gl.DrawArrays(0, 0, 3, 1); }), (Calls{GLCall("glDrawArrays", {GL_PATCHES, 0, 3})}));
}

TEST_F(GLStateCacheGLESTest, AThirtyTwoBitDrawWithoutSupportIsSkippedWithAMessageEachTime)
{
    GetGraphicsCaps().has32BitIndexBuffers = false;
    EXPECT_TRUE(CallsOf([&] {
                    gl.DrawElements(0, 0, 6, 0, 1, 4);
                    gl.DrawElements(0, 0, 6, 0, 1, 4);
                }).empty());
    int messages = 0;
    for (const CapturedWrite& write : writes)
        messages += write.text.find("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call") != std::string::npos;
    EXPECT_EQ(messages, 2);
}

TEST_F(GLStateCacheGLESTest, IndirectDrawsAndDispatchesBindTheirBuffersThroughTheCache)
{
    EXPECT_EQ(CallsOf([&] {
                  gl.DrawArraysIndirect(0, 12, 16);
                  gl.DrawArraysIndirect(0, 12, 32);
                  gl.DispatchComputeIndirect(13, 0);
              }),
              (Calls{GLCall("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 12}), "glDrawArraysIndirect(" + std::to_string(GL_TRIANGLES) + ", ptr)",
                     "glDrawArraysIndirect(" + std::to_string(GL_TRIANGLES) + ", ptr)", GLCall("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 13}),
                     GLCall("glDispatchComputeIndirect", {0})}));
}

TEST_F(GLStateCacheGLESTest, ClearsSetOnlyTheValuesTheirFlagsName)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1};
    EXPECT_TRUE(CallsOf([&] { gl.Clear(0, color, true, 0, 1); }).empty());
    EXPECT_EQ(CallsOf([&] { gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, true, 7, 1); }),
              (Calls{GLCall("glColorMask", {0, 0, 0, 1}), "glClearColor(0.25, 0.5, 0.75, 1)", GLCall("glClearStencil", {7}),
                     GLCall("glClear", {GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}), GLCall("glColorMask", {1, 1, 1, 1})}));
    EXPECT_EQ(CallsOf([&] { gl.Clear(GL_DEPTH_BUFFER_BIT, color, false, 0, 0.5f); }),
              (Calls{"glClearDepthf(0.5)", GLCall("glClear", {GL_DEPTH_BUFFER_BIT})}));
    GetGraphicsCaps().gles.hasClearDepthf = false;
    EXPECT_EQ(CallsOf([&] { gl.Clear(GL_DEPTH_BUFFER_BIT, color, false, 0, 0.5f); }).front(), "glClearDepth(0.5)");
}

TEST_F(GLStateCacheGLESTest, WireframeAndClipDistancesNeedTheirCapabilities)
{
    EXPECT_TRUE(CallsOf([&] {
                    gl.SetWireframe(true);
                    gl.SetClipDistances(3);
                }).empty());
    GetGraphicsCaps().gles.hasPolygonMode = true;
    GetGraphicsCaps().gles.hasClipDistances = true;
    EXPECT_EQ(CallsOf([&] { gl.SetWireframe(true); }),
              (Calls{GLCall("glEnable", {0x2A02}), GLCall("glPolygonMode", {GL_FRONT_AND_BACK, 0x1B01})}));
    EXPECT_EQ(CallsOf([&] { gl.SetClipDistances(5); }), (Calls{GLCall("glEnable", {0x3000}), GLCall("glEnable", {0x3002})}));
    EXPECT_EQ(CallsOf([&] { gl.SetClipDistances(4); }), (Calls{GLCall("glDisable", {0x3000})}));
}

TEST_F(GLStateCacheGLESTest, ObjectLabelsUseTheLabelKindsTypeWhenSupported)
{
    EXPECT_TRUE(CallsOf([&] { gl.SetObjectLabel(kLabelTexture, 4, "sky"); }).empty());
    GetGraphicsCaps().gles.hasDebugLabels = true;
    EXPECT_EQ(CallsOf([&] { gl.SetObjectLabel(kLabelTexture, 4, "sky"); }),
              (Calls{"glLabelObjectEXT(" + std::to_string(GL_TEXTURE) + ", 4, 0, ptr)"}));
}
TEST_F(GLStateCacheGLESTest, DeviceTextureBindingsCheckTheUnitAndMakeEachSamplerOnce)
{
    DeviceStateGLES state;
    // Units past the last one, the first of them included, and below 0.
    const int32_t units = GetGraphicsCaps().maxTexUnits;
    ASSERT_LT(units, 40);
    for (const int32_t unit : {40, units, -1})
        EXPECT_TRUE(CallsOf([&] { state.BindTexture(gl, 5, GL_TEXTURE_2D, unit, 0); }).empty()) << unit;
    int errors = 0;
    for (const CapturedWrite& write : writes)
        errors += write.text.find("OpenGL Error: Invalid texture unit!") != std::string::npos;
    EXPECT_EQ(errors, 3);

    // Key 0x26: trilinear (2), wrap U clamp (1), V mirror (2), W repeat (0).
    const Calls first = CallsOf([&] { state.BindTexture(gl, 5, GL_TEXTURE_2D, 2, 0x26); });
    EXPECT_EQ(std::count(first.begin(), first.end(), GLCall("glGenSamplers", {1})), 1);
    const std::string sampler = std::to_string(state.samplers[0x26]);
    EXPECT_NE(state.samplers[0x26], 0u);
    EXPECT_TRUE(std::find(first.begin(), first.end(), GLCall("glBindSampler", {2, state.samplers[0x26]})) != first.end());
    EXPECT_TRUE(std::find(first.begin(), first.end(), "glSamplerParameteri(" + sampler + ", " + std::to_string(GL_TEXTURE_WRAP_S) + ", " + std::to_string(GL_CLAMP_TO_EDGE) + ")") != first.end());
    EXPECT_TRUE(std::find(first.begin(), first.end(), "glSamplerParameteri(" + sampler + ", " + std::to_string(GL_TEXTURE_WRAP_T) + ", " + std::to_string(GL_MIRRORED_REPEAT) + ")") != first.end());
    // A sampler object has no mipmap chain to blend: trilinear minifies linearly.
    EXPECT_TRUE(std::find(first.begin(), first.end(), "glSamplerParameteri(" + sampler + ", " + std::to_string(GL_TEXTURE_MIN_FILTER) + ", " + std::to_string(GL_LINEAR) + ")") != first.end());
    EXPECT_EQ(first.back(), GLCall("glBindTexture", {GL_TEXTURE_2D, 5}));
    EXPECT_EQ(state.usedUnits, 3);

    // The same binding again costs nothing; another unit with the same key reuses the object.
    EXPECT_TRUE(CallsOf([&] { state.BindTexture(gl, 5, GL_TEXTURE_2D, 2, 0x26); }).empty());
    const Calls other = CallsOf([&] { state.BindTexture(gl, 6, GL_TEXTURE_2D, 1, 0x26); });
    EXPECT_EQ(std::count(other.begin(), other.end(), GLCall("glGenSamplers", {1})), 0);

    // A forgotten name is bound again.
    state.ForgetTexture(5);
    EXPECT_EQ(state.units[2].name, kNoGLName);
    EXPECT_EQ(state.units[1].name, 6u);
}

TEST_F(GLStateCacheGLESTest, ApplyingAProgramSetsItsTessellationAndClipState)
{
    DeviceStateGLES state;
    GetGraphicsCaps().gles.hasClipDistances = true;
    EXPECT_EQ(CallsOf([&] { state.ApplyProgram(gl, 9, false, 3, 1); }), (Calls{GLCall("glUseProgram", {9}), GLCall("glEnable", {0x3000})}));
    EXPECT_TRUE(state.dirty);
    // ES 3.1 has no tessellation in its level row: no patch size is set.
    EXPECT_EQ(CallsOf([&] { state.ApplyProgram(gl, 10, true, 3, 1); }), (Calls{GLCall("glUseProgram", {10})}));
}
} // namespace
