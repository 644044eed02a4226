// Sampler state in GL terms, shared by sampler objects and per-texture parameters.
#include <algorithm>
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/SamplersGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr GLenum kMirrorClampToEdge = 0x8743;
constexpr GLenum kWraps[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, kMirrorClampToEdge};
} // namespace

GLenum GetWrapModeGLES(GLenum target, int32_t wrap)
{
    if (target == GL_TEXTURE_EXTERNAL_OES)
        return GL_CLAMP_TO_EDGE;
    if (wrap == 3 && !GetGraphicsCaps().supportsTextureWrapMirrorOnce)
        wrap = 2;
    return kWraps[std::clamp(wrap, 0, 3)];
}

GLenum GetMagFilterGLES(int32_t filter) { return filter == 0 ? GL_NEAREST : GL_LINEAR; }

GLenum GetMinFilterGLES(GLenum target, int32_t filter, bool hasMipmaps)
{
    if (hasMipmaps && target != GL_TEXTURE_EXTERNAL_OES)
    {
        constexpr GLenum kWithMips[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
        return kWithMips[std::clamp(filter, 0, 2)];
    }
    // Trilinear without mipmaps is plain linear: there is no level to blend with.
    return filter == 0 ? GL_NEAREST : GL_LINEAR;
}

GLuint GLWrapperGLES::CreateSamplerObject(GLenum target, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy)
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GetWrapModeGLES(target, wrapU));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GetWrapModeGLES(target, wrapV));
    if (GetGraphicsCaps().has3DTextures)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GetWrapModeGLES(target, wrapW));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GetMagFilterGLES(filter));
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GetMinFilterGLES(target, filter, false));
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (anisotropy >= 1 && caps.hasAnisoFilter)
        glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(caps.maxAnisoLevel, anisotropy));
    return sampler;
}

void GLWrapperGLES::DeleteSamplerObject(GLuint& name)
{
    if (name == 0 || name == kNoGLName)
        return;
    glDeleteSamplers(1, &name);
    name = kNoGLName;
}
