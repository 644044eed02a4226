#pragma once
// Engine sampler values to GL: wrap modes and filters, for sampler objects and texture parameters.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

// Mirror once falls back to mirror without mirror-clamp support; external textures always clamp.
GLenum GetWrapModeGLES(GLenum target, int32_t wrap);
GLenum GetMagFilterGLES(int32_t filter);
GLenum GetMinFilterGLES(GLenum target, int32_t filter, bool hasMipmaps);
