#pragma once
// The OpenGL ES device's render state objects, one per distinct descriptor and alive as long as
// the device, and the binding of them: only the GL state that differs from the bound object is
// sent. Also the fixed-function settings that are not state objects.
#include <array>
#include <map>
#include <tuple>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

class FramebufferManagerGLES;

struct DepthStateGLES : DeviceDepthState
{
    uint8_t depthWrite = 0;
    uint8_t depthFunc = 0;
    uint16_t glFunc = GL_ALWAYS;
    uint32_t Key() const { return uint32_t(depthWrite) | uint32_t(depthFunc) << 8 | uint32_t(glFunc) << 16; }
};

struct StencilStateObjectGLES : DeviceStencilState
{
    GfxStencilState desc;
    StencilStateGLES gl;
};

struct BlendTargetGLES
{
    uint16_t srcColor, dstColor, srcAlpha, dstAlpha, colorOp, alphaOp;
    uint16_t kind; // bit 0 min or max, bit 1 advanced
};

struct BlendStateGLES : DeviceBlendState
{
    GfxBlendState desc;
    BlendTargetGLES targets[8];
    bool blending = false;
};

struct RasterStateGLES : DeviceRasterState
{
    GfxRasterState desc;
};

// Engine codes to GL: compare functions 0-8, blend factors 0-10, blend operations 0-35, stencil
// operations 0-7. Codes outside the tables give the table's first entry.
GLenum GetCompareFunctionGLES(int32_t code);
GLenum GetBlendFactorGLES(int32_t code);
GLenum GetBlendOperationGLES(int32_t code);
GLenum GetStencilOperationGLES(int32_t code);
StencilStateGLES TranslateStencilState(const GfxStencilState& desc);
BlendStateGLES TranslateBlendState(const GfxBlendState& desc);

struct RenderStatesGLES
{
    using StencilKey = std::tuple<uint8_t, uint8_t, uint8_t, uint32_t, uint32_t>;
    using BlendKey = std::tuple<std::array<uint8_t, 64>, uint8_t, uint8_t>;
    using RasterKey = std::tuple<int32_t, int32_t, uint32_t, uint8_t>;
    std::map<uint32_t, DepthStateGLES> depthStates;
    std::map<StencilKey, StencilStateObjectGLES> stencilStates;
    std::map<BlendKey, BlendStateGLES> blendStates;
    std::map<RasterKey, RasterStateGLES> rasterStates;

    const DepthStateGLES* depth = nullptr;
    const StencilStateObjectGLES* stencil = nullptr;
    const BlendStateGLES* blend = nullptr;
    const RasterStateGLES* raster = nullptr;
    const DepthStateGLES* defaultDepth = nullptr;
    const BlendStateGLES* defaultNoColorBlend = nullptr;
    RectInt viewport, scissor;
    int32_t stencilRef = 0;
    bool oddNegativeScale = false;
    bool scissorEnabled = false;
    int32_t framebufferSRGB = -1; // -1 unknown after a reset
    int32_t linearTarget = -1;    // 1 linear render textures bound, 0 not, -1 after a reset

    const DepthStateGLES* CreateDepthState(const GfxDepthState& desc);
    const StencilStateObjectGLES* CreateStencilState(const GfxStencilState& desc);
    const BlendStateGLES* CreateBlendState(const GfxBlendState& desc);
    const RasterStateGLES* CreateRasterState(const GfxRasterState& desc);
    // The bound (for null) or given object with one field changed.
    const BlendStateGLES* BlendWithWriteMask(const BlendStateGLES* state, uint8_t mask);
    const DepthStateGLES* DepthWithWrite(const DepthStateGLES* state, bool write);
    const StencilStateObjectGLES* StencilWithWriteMask(const StencilStateObjectGLES* state, uint8_t mask);

    // Points the bound objects at the ones describing the GL layer's reset configuration.
    void BindResetConfiguration();

    // `framebuffers` may be null (no target yet); `targetCount` is the active colour count.
    void SetBlendState(GLWrapperGLES& gl, const FramebufferManagerGLES* framebuffers, const BlendStateGLES* state, int32_t targetCount);
    void SetDepthState(GLWrapperGLES& gl, const FramebufferManagerGLES* framebuffers, const DepthStateGLES* state);
    void SetStencilState(GLWrapperGLES& gl, const StencilStateObjectGLES* state, int32_t reference);
    // Null re-binds the bound object under the current global bias and forced cull mode.
    void SetRasterState(GLWrapperGLES& gl, const RasterStateGLES* state, float globalDepthBias, float globalSlopeDepthBias, int32_t forcedCullMode);
    static void ApplyFrontFace(GLWrapperGLES& gl, bool userBackface, bool oddNegativeScale);
    void SetScissorRect(GLWrapperGLES& gl, FramebufferManagerGLES* framebuffers, const RectInt& rect);
    void DisableScissor(GLWrapperGLES& gl);
    void SetViewport(FramebufferManagerGLES* framebuffers, const RectInt& rect, int32_t singlePassStereoMode);
    static void BlendBarrier(GLWrapperGLES& gl);
    void SyncFramebufferSRGB(GLWrapperGLES& gl, bool srgbWriteRequested);
    void ClearWithStateOverrides(GLWrapperGLES& gl, bool clearColor, bool clearDepth, bool clearStencil, const float colour[4], int32_t stencilValue,
                                 int32_t targetCount, float depthValue);

private:
    void ApplyBlend(GLWrapperGLES& gl, const BlendStateGLES* state, int32_t targetCount);
    void ApplyDepth(GLWrapperGLES& gl, const DepthStateGLES* state);
};
