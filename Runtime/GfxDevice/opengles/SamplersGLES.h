#pragma once
// Engine sampler values to GL: wrap modes and filters, for sampler objects and texture parameters.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

// Mirror once falls back to mirror without mirror-clamp support; external textures always clamp.
GLenum GetWrapModeGLES(GLenum target, int32_t wrap);
GLenum GetMagFilterGLES(int32_t filter);
GLenum GetMinFilterGLES(GLenum target, int32_t filter, bool hasMipmaps);

// The sampler settings of a texture as the GL layer reads them.
struct SamplerStateGLES
{
    int32_t filter = 1;                      // 0 point, 1 bilinear, 2 trilinear
    int32_t wrapU = 0, wrapV = 0, wrapW = 0; // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t anisotropy = 1;
    float mipBias = 0;
    bool hasMipmaps = false;
    int32_t compareMode = 1; // 0 compare less-or-equal, 1 no compare, other: left alone
};
