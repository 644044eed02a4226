#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/RenderStatesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"

namespace
{
// The state objects over the scriptable driver, bound to the reset configuration as the device
// leaves them after a state reset.
class RenderStatesGLESTest : public GLESContextTest
{
protected:
    DeviceStateGLES device;
    RenderStatesGLES& states = device.renderStates;
    void SetUp() override
    {
        GLESContextTest::SetUp();
        driver.extensions = {"GL_KHR_blend_equation_advanced"};
        Start(kGLContextLevelES31);
        device.Reset(gl, registry);
        driver.calls.clear();
    }
    static GfxBlendState Blend(uint8_t src, uint8_t dst, uint8_t op)
    {
        GfxBlendState desc;
        for (GfxRenderTargetBlend& t : desc.targets)
            t.srcColor = t.srcAlpha = src, t.dstColor = t.dstAlpha = dst, t.colorOp = t.alphaOp = op;
        return desc;
    }
};

TEST_F(RenderStatesGLESTest, EachDescriptorHasOneObjectWithItsGLValues)
{
    const GfxDepthState depth{1, 4};
    EXPECT_EQ(states.CreateDepthState(depth), states.CreateDepthState(depth));
    EXPECT_EQ(states.CreateDepthState(GfxDepthState{0, 0})->glFunc, GL_ALWAYS);
    EXPECT_EQ(states.CreateDepthState(depth)->glFunc, GL_LEQUAL);

    GfxStencilState stencil;
    stencil.enabled = 1;
    stencil.front[0] = 3, stencil.front[1] = 2, stencil.front[2] = 7, stencil.front[3] = 6;
    const StencilStateObjectGLES* made = states.CreateStencilState(stencil);
    EXPECT_EQ(made, states.CreateStencilState(stencil));
    EXPECT_EQ(made->gl.front[0], GL_EQUAL);
    EXPECT_EQ(made->gl.front[1], GL_REPLACE);
    EXPECT_EQ(made->gl.front[2], GL_DECR_WRAP);
    EXPECT_EQ(made->gl.front[3], GL_INCR_WRAP);
    EXPECT_EQ(made->gl.back[0], GL_ALWAYS);

    const struct
    {
        uint8_t src, dst, op;
        bool blending;
        uint16_t kind;
    } blends[] = {{1, 0, 0, false, 0}, {5, 10, 0, true, 0}, {1, 0, 4, true, 1}, {1, 0, 21, true, 2}};
    for (const auto& b : blends)
    {
        const BlendStateGLES* state = states.CreateBlendState(Blend(b.src, b.dst, b.op));
        EXPECT_EQ(state->blending, b.blending) << int(b.op);
        EXPECT_EQ(state->targets[7].kind, b.kind) << int(b.op);
    }
    EXPECT_EQ(states.CreateBlendState(Blend(5, 10, 0))->targets[0].dstColor, GL_ONE_MINUS_SRC_ALPHA);
    // Min/max and an advanced equation in one target.
    GfxBlendState mixed = Blend(1, 0, 0);
    mixed.targets[2].colorOp = 3, mixed.targets[2].alphaOp = 22;
    EXPECT_EQ(states.CreateBlendState(mixed)->targets[2].kind, 3);
    GfxBlendState separate = Blend(1, 0, 0);
    separate.separateTargetBlend = 1;
    EXPECT_TRUE(states.CreateBlendState(separate)->blending) << "per-target blending counts as blending";
}

TEST_F(RenderStatesGLESTest, BindingTheSameObjectTwiceIssuesNothing)
{
    const BlendStateGLES* alpha = states.CreateBlendState(Blend(5, 10, 0));
    const Calls first = CallsOf([&] { states.SetBlendState(gl, nullptr, alpha, 1); });
    // Blending turned on sends factors and equation whatever they were before.
    EXPECT_EQ(first, (Calls{GLCall("glEnable", {GL_BLEND}),
                            GLCall("glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
                            GLCall("glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_ADD})}));
    EXPECT_TRUE(CallsOf([&] { states.SetBlendState(gl, nullptr, alpha, 1); }).empty());
    const DepthStateGLES* less = states.CreateDepthState(GfxDepthState{1, 2});
    states.SetDepthState(gl, nullptr, less);
    EXPECT_TRUE(CallsOf([&] { states.SetDepthState(gl, nullptr, less); }).empty());
}

TEST_F(RenderStatesGLESTest, AStateWithoutBlendingAfterBlendingDisablesItAndSetsOnlyTheMask)
{
    states.SetBlendState(gl, nullptr, states.CreateBlendState(Blend(5, 10, 0)), 1);
    GfxBlendState plain;
    for (GfxRenderTargetBlend& t : plain.targets)
        t.writeMask = 0xE; // no alpha
    EXPECT_EQ(CallsOf([&] { states.SetBlendState(gl, nullptr, states.CreateBlendState(plain), 1); }),
              (Calls{GLCall("glDisable", {GL_BLEND}), GLCall("glColorMask", {1, 1, 1, 0})}));
}

TEST_F(RenderStatesGLESTest, AFirstTargetWithoutColourWritesUsesTheDefaultNoColourState)
{
    GfxBlendState none = Blend(5, 10, 0);
    none.targets[0].writeMask = 0;
    states.SetBlendState(gl, nullptr, states.CreateBlendState(none), 1);
    EXPECT_EQ(states.blend, states.defaultNoColorBlend);
    EXPECT_TRUE(driver.Called(GLCall("glColorMask", {0, 0, 0, 0})));
    EXPECT_EQ(driver.CountCalls("glBlendFuncSeparate"), 0);
}

TEST_F(RenderStatesGLESTest, UnsupportedEquationsSetFactorsButNoEquation)
{
    GetGraphicsCaps().hasBlendMinMax = false;
    GetGraphicsCaps().hasBlendAdvanced = false;
    for (uint8_t op : {uint8_t(4), uint8_t(21)})
    {
        GfxBlendState desc = Blend(1, 1, op);
        const Calls calls = CallsOf([&] { states.SetBlendState(gl, nullptr, states.CreateBlendState(desc), 1); });
        EXPECT_NE(std::find(calls.begin(), calls.end(), GLCall("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ONE, GL_ONE})), calls.end()) << int(op);
        EXPECT_EQ(driver.CountCalls("glBlendEquationSeparate") + driver.CountCalls("glBlendEquation"), 0) << int(op);
        states.SetBlendState(gl, nullptr, states.CreateBlendState(GfxBlendState()), 1);
    }
    GetGraphicsCaps().hasBlendMinMax = true;
    GetGraphicsCaps().hasBlendAdvanced = true;
    states.SetBlendState(gl, nullptr, states.CreateBlendState(Blend(1, 1, 4)), 1);
    EXPECT_TRUE(driver.Called(GLCall("glBlendEquationSeparate", {GL_MAX, GL_MAX})));
    states.SetBlendState(gl, nullptr, states.CreateBlendState(Blend(1, 1, 21)), 1);
    EXPECT_TRUE(driver.Called(GLCall("glBlendEquation", {GL_MULTIPLY_KHR})));
}

TEST_F(RenderStatesGLESTest, DepthClipTurnsDepthClampOnlyWhereTheContextHasIt)
{
    GfxRasterState unclipped;
    unclipped.cullMode = 2;
    unclipped.depthClip = 0;
    GfxRasterState clipped = unclipped;
    clipped.depthClip = 1;
    const long long kDepthClamp = 0x864F;
    GetGraphicsCapsGLES().hasDepthClamp = false;
    states.SetRasterState(gl, states.CreateRasterState(unclipped), 0.0f, 0.0f, -1);
    EXPECT_FALSE(driver.Called(GLCall("glEnable", {kDepthClamp})));

    GetGraphicsCapsGLES().hasDepthClamp = true;
    states.SetRasterState(gl, states.CreateRasterState(clipped), 0.0f, 0.0f, -1);
    EXPECT_EQ(CallsOf([&] { states.SetRasterState(gl, states.CreateRasterState(unclipped), 0.0f, 0.0f, -1); }), (Calls{GLCall("glEnable", {kDepthClamp})}));
    EXPECT_EQ(CallsOf([&] { states.SetRasterState(gl, states.CreateRasterState(clipped), 0.0f, 0.0f, -1); }), (Calls{GLCall("glDisable", {kDepthClamp})}));
}

TEST_F(RenderStatesGLESTest, GlobalDepthBiasIsAddedAndTruncatedAndForcedCullingWins)
{
    GfxRasterState desc;
    desc.cullMode = 2;
    desc.depthBias = 1;
    const RasterStateGLES* state = states.CreateRasterState(desc);
    states.SetRasterState(gl, state, 0.5f, 0.0f, -1);
    EXPECT_TRUE(driver.Called("glPolygonOffset(0, 1)"));
    EXPECT_EQ(states.raster->desc.depthBias, 1);
    EXPECT_TRUE(driver.Called(GLCall("glEnable", {GL_POLYGON_OFFSET_FILL})));

    // Back culling is the reset configuration; forcing 0 turns culling off at once.
    EXPECT_EQ(CallsOf([&] { states.SetRasterState(gl, nullptr, 0.5f, 0.0f, 0); }), (Calls{GLCall("glDisable", {GL_CULL_FACE})}));
    EXPECT_EQ(states.raster->desc.cullMode, 0);
}

TEST_F(RenderStatesGLESTest, ScissorAndViewportReachGLThroughTheFramebufferManagerOnce)
{
    FramebufferManagerGLES* framebuffers = registry.GetFramebufferManager();
    ASSERT_NE(framebuffers, nullptr);
    const Calls calls = CallsOf([&] {
        states.SetScissorRect(gl, framebuffers, {1, 2, 3, 4});
        states.SetScissorRect(gl, framebuffers, {1, 2, 3, 4});
    });
    EXPECT_EQ(calls, (Calls{GLCall("glEnable", {GL_SCISSOR_TEST}), GLCall("glScissor", {1, 2, 3, 4})}));
    EXPECT_TRUE(states.scissorEnabled);
    EXPECT_EQ(CallsOf([&] { states.DisableScissor(gl); }), (Calls{GLCall("glDisable", {GL_SCISSOR_TEST})}));
    EXPECT_TRUE(CallsOf([&] { states.DisableScissor(gl); }).empty());
    EXPECT_TRUE(CallsOf([&] { states.SetViewport(framebuffers, {0, 0, 8, 8}, 1); }).empty()); // stereo sets its own
    EXPECT_EQ(states.viewport, (RectInt{0, 0, 8, 8}));
}

TEST_F(RenderStatesGLESTest, ClearsOverrideTheWriteMasksAndLeaveTheOverridesBound)
{
    states.SetDepthState(gl, nullptr, states.CreateDepthState(GfxDepthState{0, 4}));
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    const Calls calls = CallsOf([&] { states.ClearWithStateOverrides(gl, false, true, false, colour, 0, 1, 1.0f); });
    EXPECT_EQ(calls.front(), GLCall("glDepthMask", {GL_TRUE}));
    EXPECT_EQ(calls.back(), GLCall("glClear", {GL_DEPTH_BUFFER_BIT}));
    EXPECT_EQ(states.depth->depthWrite, 1);
    EXPECT_EQ(states.depth->depthFunc, 4);

    GetGraphicsCaps().hasBlendAdvanced = true;
    GetGraphicsCaps().hasAdvancedBlendCoherent = false;
    EXPECT_EQ(CallsOf([&] { RenderStatesGLES::BlendBarrier(gl); }), (Calls{"glBlendBarrierKHR()"}));
    GetGraphicsCaps().hasAdvancedBlendCoherent = true;
    EXPECT_TRUE(CallsOf([&] { RenderStatesGLES::BlendBarrier(gl); }).empty());
    EXPECT_EQ(CallsOf([&] { RenderStatesGLES::ApplyFrontFace(gl, true, false); }), (Calls{GLCall("glFrontFace", {GL_CCW})}));
}
TEST_F(RenderStatesGLESTest, FramebufferSRGBFollowsTheRequestAndLinearTargets)
{
    GetGraphicsCaps().hasSRGBTextures = true;
    GetGraphicsCapsGLES().srgbWriteControl = true;
    GetGraphicsCapsGLES().srgbWriteFollowsLinearTargets = true;
    const long long srgb = GetCapabilityEnumGLES(kCapFramebufferSRGB);
    // The reset left it off in the GL cache; the setting itself is learnt on the first sync.
    EXPECT_TRUE(CallsOf([&] { states.SyncFramebufferSRGB(gl, false); }).empty());
    EXPECT_EQ(states.framebufferSRGB, 0);
    EXPECT_EQ(CallsOf([&] { states.SyncFramebufferSRGB(gl, true); }), (Calls{GLCall("glEnable", {srgb})}));
    states.linearTarget = 1;
    EXPECT_EQ(CallsOf([&] { states.SyncFramebufferSRGB(gl, true); }), (Calls{GLCall("glDisable", {srgb})}));
    EXPECT_EQ(states.framebufferSRGB, 0);
    GetGraphicsCapsGLES().srgbWriteControl = false; // nothing to switch: only remembered
    states.linearTarget = 0;
    EXPECT_TRUE(CallsOf([&] { states.SyncFramebufferSRGB(gl, true); }).empty());
    EXPECT_EQ(states.framebufferSRGB, 1);
}
} // namespace
