#pragma once
// The descriptors of blending, depth, stencil and rasterisation that callers hand to the device
// once to get a state object back; each field is a small engine code, not a GL value.
#include <cstdint>

struct GfxDepthState
{
    uint8_t depthWrite = 0;
    uint8_t depthFunc = 0; // 0 no test, 1 never ... 8 always
};

struct GfxStencilState
{
    uint8_t enabled = 0, readMask = 0xFF, writeMask = 0xFF;
    // Compare function, pass, fail, depth-fail: front face, then back face.
    uint8_t front[4] = {8, 0, 0, 0};
    uint8_t back[4] = {8, 0, 0, 0};
};

struct GfxRenderTargetBlend
{
    uint8_t writeMask = 0xF; // bit 3 red, 2 green, 1 blue, 0 alpha
    uint8_t srcColor = 1, dstColor = 0, srcAlpha = 1, dstAlpha = 0;
    uint8_t colorOp = 0, alphaOp = 0;
    uint8_t padding = 0;
};

struct GfxBlendState
{
    GfxRenderTargetBlend targets[8];
    uint8_t separateTargetBlend = 0;
    uint8_t alphaToCoverage = 0;
};

struct GfxRasterState
{
    int32_t cullMode = 0; // 0 off, 1 front, 2 back
    int32_t depthBias = 0;
    float slopeDepthBias = 0;
    uint8_t depthClip = 1;
};

// What the device hands back for a descriptor; each back end derives its own record.
struct DeviceDepthState
{
};
struct DeviceStencilState
{
};
struct DeviceBlendState
{
};
struct DeviceRasterState
{
};
