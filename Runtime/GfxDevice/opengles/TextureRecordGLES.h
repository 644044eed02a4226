#pragma once
// What the OpenGL ES device keeps per texture id, in the paged resource-id table.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

struct TextureRecordGLES
{
    uint32_t name = 0;
    uint64_t lastWriteEpoch = 0; // barrier epoch after which a shader may have written it
    uint32_t target = GL_TEXTURE_2D;
    uint32_t format = 8;
    uint32_t width = 1, height = 1;
    uint32_t depth = 1, mipCount = 1;
    uint32_t internalFormat = 0;
    uint32_t linearView = 0; // GL texture name, 0 = none
};
