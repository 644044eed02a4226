#include "Runtime/GfxDevice/opengles/RenderStatesGLES.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr GLenum kCompareFunctions[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum kBlendFactors[11] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR,
                                      GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
// The logical operations are desktop GL names; ES has no enum for them.
constexpr GLenum kBlendOperations[36] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    0x1500 /*CLEAR*/, 0x150F /*SET*/, 0x1503 /*COPY*/, 0x150C, 0x1505 /*NOOP*/,
    0x150A /*INVERT*/, 0x1501 /*AND*/, 0x150E /*NAND*/, 0x1507 /*OR*/, 0x1508 /*NOR*/,
    0x1506 /*XOR*/, 0x1509 /*EQUIV*/, 0x1502 /*AND_REVERSE*/, 0x1504, 0x150B /*OR_REVERSE*/,
    0x150D, GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR,
    GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR,
    GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR,
    GL_HSL_LUMINOSITY_KHR};
constexpr GLenum kStencilOperations[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

template <size_t N>
GLenum Lookup(const GLenum (&table)[N], int32_t code)
{
    return code >= 0 && size_t(code) < N ? table[code] : table[0];
}

uint32_t Pack4(const uint8_t v[4]) { return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24; }

RenderStatesGLES::BlendKey KeyOf(const GfxBlendState& desc)
{
    std::array<uint8_t, 64> bytes{};
    for (int i = 0; i < 8; ++i)
    {
        const GfxRenderTargetBlend& t = desc.targets[i];
        const uint8_t fields[8] = {t.writeMask, t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha, t.colorOp, t.alphaOp, 0};
        std::memcpy(&bytes[i * 8], fields, 8);
    }
    return {bytes, desc.separateTargetBlend, desc.alphaToCoverage};
}

void ColorMask(GLWrapperGLES& gl, uint8_t mask)
{
    gl.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
}

void ColorMaskIndexed(GLWrapperGLES& gl, GLuint i, uint8_t mask)
{
    gl.glColorMaski(i, (mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
}

bool SameFactors(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.srcColor == b.srcColor && a.dstColor == b.dstColor && a.srcAlpha == b.srcAlpha && a.dstAlpha == b.dstAlpha;
}

bool SameOperations(const BlendTargetGLES& a, const BlendTargetGLES& b) { return a.colorOp == b.colorOp && a.alphaOp == b.alphaOp; }

// Index -1 sets the single (non-indexed) equation. Unsupported kinds set nothing.
void SetEquation(GLWrapperGLES& gl, int32_t index, const BlendTargetGLES& t)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (t.kind & 2)
    {
        if (!caps.hasBlendAdvanced)
            return;
        if (index < 0)
            gl.glBlendEquation(t.colorOp);
        else
            gl.glBlendEquationi(GLuint(index), t.colorOp);
        return;
    }
    if ((t.kind & 1) && !caps.hasBlendMinMax)
        return;
    if (index < 0)
        gl.glBlendEquationSeparate(t.colorOp, t.alphaOp);
    else
        gl.glBlendEquationSeparatei(GLuint(index), t.colorOp, t.alphaOp);
}

const RenderSurfaceGLES* ActiveColor(const FramebufferManagerGLES* framebuffers)
{
    return framebuffers != nullptr ? static_cast<const RenderSurfaceGLES*>(framebuffers->GetActiveSetup().color[0]) : nullptr;
}

const RenderSurfaceGLES* ActiveDepth(const FramebufferManagerGLES* framebuffers)
{
    return framebuffers != nullptr ? static_cast<const RenderSurfaceGLES*>(framebuffers->GetActiveSetup().depth) : nullptr;
}
} // namespace

GLenum GetCompareFunctionGLES(int32_t code) { return Lookup(kCompareFunctions, code); }
GLenum GetBlendFactorGLES(int32_t code) { return Lookup(kBlendFactors, code); }
GLenum GetBlendOperationGLES(int32_t code) { return Lookup(kBlendOperations, code); }
GLenum GetStencilOperationGLES(int32_t code) { return Lookup(kStencilOperations, code); }

StencilStateGLES TranslateStencilState(const GfxStencilState& desc)
{
    StencilStateGLES gl;
    gl.enable = desc.enabled;
    gl.readMask = desc.readMask;
    gl.writeMask = desc.writeMask;
    for (int face = 0; face < 2; ++face)
    {
        const uint8_t* from = face == 0 ? desc.front : desc.back;
        uint16_t* to = face == 0 ? gl.front : gl.back;
        to[0] = uint16_t(GetCompareFunctionGLES(from[0]));
        for (int i = 1; i < 4; ++i)
            to[i] = uint16_t(GetStencilOperationGLES(from[i]));
    }
    return gl;
}

BlendStateGLES TranslateBlendState(const GfxBlendState& desc)
{
    BlendStateGLES state;
    state.desc = desc;
    state.blending = desc.separateTargetBlend != 0;
    for (int i = 0; i < 8; ++i)
    {
        const GfxRenderTargetBlend& t = desc.targets[i];
        BlendTargetGLES& g = state.targets[i];
        g.srcColor = uint16_t(GetBlendFactorGLES(t.srcColor));
        g.dstColor = uint16_t(GetBlendFactorGLES(t.dstColor));
        g.srcAlpha = uint16_t(GetBlendFactorGLES(t.srcAlpha));
        g.dstAlpha = uint16_t(GetBlendFactorGLES(t.dstAlpha));
        g.colorOp = uint16_t(GetBlendOperationGLES(t.colorOp));
        g.alphaOp = uint16_t(GetBlendOperationGLES(t.alphaOp));
        auto minMax = [](uint8_t op) { return op == 3 || op == 4; };
        auto advanced = [](uint8_t op) { return op >= 21 && op <= 35; };
        g.kind = uint16_t((minMax(t.colorOp) || minMax(t.alphaOp) ? 1 : 0) | (advanced(t.colorOp) || advanced(t.alphaOp) ? 2 : 0));
        if (g.srcColor != GL_ONE || g.dstColor != GL_ZERO || g.srcAlpha != GL_ONE || g.dstAlpha != GL_ZERO || g.colorOp != GL_FUNC_ADD ||
            g.alphaOp != GL_FUNC_ADD)
            state.blending = true;
    }
    return state;
}

const DepthStateGLES* RenderStatesGLES::CreateDepthState(const GfxDepthState& desc)
{
    DepthStateGLES state;
    state.depthWrite = desc.depthWrite;
    state.depthFunc = desc.depthFunc;
    state.glFunc = uint16_t(GetCompareFunctionGLES(desc.depthFunc));
    return &depthStates.try_emplace(state.Key(), state).first->second;
}

const StencilStateObjectGLES* RenderStatesGLES::CreateStencilState(const GfxStencilState& desc)
{
    const StencilKey key{desc.enabled, desc.readMask, desc.writeMask, Pack4(desc.front), Pack4(desc.back)};
    auto [it, made] = stencilStates.try_emplace(key);
    if (made)
    {
        it->second.desc = desc;
        it->second.gl = TranslateStencilState(desc);
    }
    return &it->second;
}

const BlendStateGLES* RenderStatesGLES::CreateBlendState(const GfxBlendState& desc)
{
    auto [it, made] = blendStates.try_emplace(KeyOf(desc));
    if (made)
        it->second = TranslateBlendState(desc);
    return &it->second;
}

const RasterStateGLES* RenderStatesGLES::CreateRasterState(const GfxRasterState& desc)
{
    uint32_t slope;
    std::memcpy(&slope, &desc.slopeDepthBias, 4);
    const RasterKey key{desc.cullMode, desc.depthBias, slope, desc.depthClip};
    auto [it, made] = rasterStates.try_emplace(key);
    if (made)
        it->second.desc = desc;
    return &it->second;
}

const BlendStateGLES* RenderStatesGLES::BlendWithWriteMask(const BlendStateGLES* state, uint8_t mask)
{
    if (state == nullptr)
        state = blend;
    if (state == nullptr)
        return nullptr;
    GfxBlendState desc = state->desc;
    bool changed = false;
    for (GfxRenderTargetBlend& t : desc.targets)
    {
        changed |= t.writeMask != mask;
        t.writeMask = mask;
    }
    return changed ? CreateBlendState(desc) : state;
}

const DepthStateGLES* RenderStatesGLES::DepthWithWrite(const DepthStateGLES* state, bool write)
{
    if (state == nullptr)
        state = depth;
    if (state == nullptr || (state->depthWrite != 0) == write)
        return state;
    return CreateDepthState(GfxDepthState{uint8_t(write ? 1 : 0), state->depthFunc});
}

const StencilStateObjectGLES* RenderStatesGLES::StencilWithWriteMask(const StencilStateObjectGLES* state, uint8_t mask)
{
    if (state == nullptr)
        state = stencil;
    if (state == nullptr || state->desc.writeMask == mask)
        return state;
    GfxStencilState desc = state->desc;
    desc.writeMask = mask;
    return CreateStencilState(desc);
}

void RenderStatesGLES::BindResetConfiguration()
{
    defaultDepth = depth = CreateDepthState(GfxDepthState{0, 0});
    GfxBlendState noColor;
    for (GfxRenderTargetBlend& t : noColor.targets)
        t.writeMask = 0;
    defaultNoColorBlend = CreateBlendState(noColor);
    blend = CreateBlendState(GfxBlendState());
    stencil = CreateStencilState(GfxStencilState());
    GfxRasterState backCulling;
    backCulling.cullMode = 2;
    raster = CreateRasterState(backCulling);
    scissorEnabled = false;
    framebufferSRGB = linearTarget = -1;
}

void RenderStatesGLES::SetBlendState(GLWrapperGLES& gl, const FramebufferManagerGLES* framebuffers, const BlendStateGLES* state, int32_t targetCount)
{
    if (state == nullptr)
        return;
    const RenderSurfaceGLES* colour = ActiveColor(framebuffers);
    if (colour != nullptr && colour->IsPlaceholder())
        state = BlendWithWriteMask(state, 0);
    else if (state->desc.targets[0].writeMask == 0 && defaultNoColorBlend != nullptr)
        state = defaultNoColorBlend;
    ApplyBlend(gl, state, targetCount);
}

void RenderStatesGLES::ApplyBlend(GLWrapperGLES& gl, const BlendStateGLES* state, int32_t targetCount)
{
    if (state == blend)
        return;
    const BlendStateGLES* old = blend;
    blend = state;
    const uint8_t newMask = state->desc.targets[0].writeMask;
    if (!state->blending)
    {
        if (old == nullptr || old->blending)
            gl.Disable(kCapBlend);
        if (old == nullptr || old->desc.separateTargetBlend != state->desc.separateTargetBlend || old->desc.targets[0].writeMask != newMask)
            ColorMask(gl, newMask);
    }
    else
    {
        if (old == nullptr || !old->blending)
            gl.Enable(kCapBlend);
        const bool force = old == nullptr || !old->blending || old->desc.separateTargetBlend != state->desc.separateTargetBlend;
        if (state->desc.separateTargetBlend)
        {
            for (int32_t i = 0; i < targetCount && i < 8; ++i)
            {
                const BlendTargetGLES& t = state->targets[i];
                if (force || old->desc.targets[i].writeMask != state->desc.targets[i].writeMask)
                    ColorMaskIndexed(gl, GLuint(i), state->desc.targets[i].writeMask);
                if (force || !SameFactors(old->targets[i], t))
                    gl.glBlendFuncSeparatei(GLuint(i), t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha);
                if (force || !SameOperations(old->targets[i], t))
                    SetEquation(gl, i, t);
            }
        }
        else
        {
            const BlendTargetGLES& t = state->targets[0];
            if (old == nullptr || old->desc.separateTargetBlend || old->desc.targets[0].writeMask != newMask)
                ColorMask(gl, newMask);
            if (force || !SameFactors(old->targets[0], t))
                gl.glBlendFuncSeparate(t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha);
            if (force || !SameOperations(old->targets[0], t))
                SetEquation(gl, -1, t);
        }
    }
    if (state->desc.alphaToCoverage)
        gl.Enable(kCapSampleAlphaToCoverage);
    else
        gl.Disable(kCapSampleAlphaToCoverage);
}

void RenderStatesGLES::SetDepthState(GLWrapperGLES& gl, const FramebufferManagerGLES* framebuffers, const DepthStateGLES* state)
{
    const RenderSurfaceGLES* depthSurface = ActiveDepth(framebuffers);
    if (depthSurface != nullptr && depthSurface->IsPlaceholder())
        state = defaultDepth;
    ApplyDepth(gl, state);
}

void RenderStatesGLES::ApplyDepth(GLWrapperGLES& gl, const DepthStateGLES* state)
{
    if (state == nullptr || state == depth)
        return;
    const DepthStateGLES* old = depth;
    depth = state;
    if (old == nullptr || old->depthFunc != state->depthFunc)
        gl.glDepthFunc(state->glFunc);
    if (old == nullptr || old->depthWrite != state->depthWrite)
        gl.glDepthMask(state->depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void RenderStatesGLES::SetStencilState(GLWrapperGLES& gl, const StencilStateObjectGLES* state, int32_t reference)
{
    if (state == nullptr || (state == stencil && reference == stencilRef))
        return;
    stencil = state;
    stencilRef = reference;
    gl.SetStencilState(&state->gl, reference);
}

void RenderStatesGLES::SetRasterState(GLWrapperGLES& gl, const RasterStateGLES* state, float globalDepthBias, float globalSlopeDepthBias,
                                      int32_t forcedCullMode)
{
    if (state == nullptr)
        state = raster;
    if (state == nullptr)
        return;
    if (globalDepthBias != 0.0f || globalSlopeDepthBias != 0.0f)
    {
        GfxRasterState desc = state->desc;
        desc.depthBias = static_cast<int32_t>(std::trunc(globalDepthBias + static_cast<float>(desc.depthBias)));
        desc.slopeDepthBias = globalSlopeDepthBias + desc.slopeDepthBias;
        state = CreateRasterState(desc);
    }
    if (forcedCullMode != -1)
    {
        GfxRasterState desc = state->desc;
        desc.cullMode = forcedCullMode;
        state = CreateRasterState(desc);
    }
    if (state == raster)
        return;
    const RasterStateGLES* old = raster;
    raster = state;
    const GfxRasterState& d = state->desc;
    if (old == nullptr || old->desc.cullMode != d.cullMode)
        gl.SetCullMode(d.cullMode);
    if (GetGraphicsCapsGLES().hasDepthClamp && (old == nullptr || old->desc.depthClip != d.depthClip))
    {
        if (d.depthClip)
            gl.Disable(kCapDepthClamp);
        else
            gl.Enable(kCapDepthClamp);
    }
    if (old == nullptr || old->desc.depthBias != d.depthBias || old->desc.slopeDepthBias != d.slopeDepthBias)
    {
        gl.glPolygonOffset(d.slopeDepthBias, static_cast<float>(d.depthBias));
        if (d.depthBias != 0 || d.slopeDepthBias != 0.0f)
            gl.Enable(kCapPolygonOffsetFill);
        else
            gl.Disable(kCapPolygonOffsetFill);
    }
}

void RenderStatesGLES::ApplyFrontFace(GLWrapperGLES& gl, bool userBackface, bool oddNegativeScale)
{
    gl.glFrontFace(oddNegativeScale == userBackface ? GL_CW : GL_CCW);
}

void RenderStatesGLES::SetScissorRect(GLWrapperGLES& gl, FramebufferManagerGLES* framebuffers, const RectInt& rect)
{
    if (!scissorEnabled)
    {
        gl.Enable(kCapScissorTest);
        scissorEnabled = true;
    }
    scissor = rect;
    if (framebuffers != nullptr)
        framebuffers->SetScissor(rect);
}

void RenderStatesGLES::DisableScissor(GLWrapperGLES& gl)
{
    if (!scissorEnabled)
        return;
    gl.Disable(kCapScissorTest);
    scissorEnabled = false;
}

void RenderStatesGLES::SetViewport(FramebufferManagerGLES* framebuffers, const RectInt& rect, int32_t singlePassStereoMode)
{
    viewport = rect;
    if (singlePassStereoMode != 1 && framebuffers != nullptr)
        framebuffers->SetViewport(rect);
}

void RenderStatesGLES::BlendBarrier(GLWrapperGLES& gl)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasBlendAdvanced && !caps.hasAdvancedBlendCoherent)
        gl.glBlendBarrier();
}

void RenderStatesGLES::SyncFramebufferSRGB(GLWrapperGLES& gl, bool srgbWriteRequested)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasSRGBTextures)
        return;
    const bool wanted = srgbWriteRequested && (!caps.gles.srgbWriteFollowsLinearTargets || linearTarget < 1);
    if (framebufferSRGB == int32_t(wanted))
        return;
    if (caps.gles.srgbWriteControl)
    {
        if (wanted)
            gl.Enable(kCapFramebufferSRGB);
        else
            gl.Disable(kCapFramebufferSRGB);
    }
    framebufferSRGB = wanted ? 1 : 0;
}

void RenderStatesGLES::ClearWithStateOverrides(GLWrapperGLES& gl, bool clearColor, bool clearDepth, bool clearStencil, const float colour[4],
                                               int32_t stencilValue, int32_t targetCount, float depthValue)
{
    GLbitfield bits = 0;
    if (clearColor)
    {
        if (const BlendStateGLES* all = BlendWithWriteMask(nullptr, 0xF))
            ApplyBlend(gl, all, targetCount);
        bits |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCapsGLES().hasCoverageSample)
            bits |= 0x8000; // GL_COVERAGE_BUFFER_BIT_NV
    }
    if (clearDepth)
    {
        ApplyDepth(gl, DepthWithWrite(nullptr, true));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil)
    {
        SetStencilState(gl, StencilWithWriteMask(nullptr, 0xFF), stencilRef);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits != 0)
        gl.Clear(bits, colour, false, stencilValue, depthValue);
}
