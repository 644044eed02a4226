#include <algorithm>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr GLenum kScaledResolveNicest = 0x90BB; // GL_SCALED_RESOLVE_NICEST_EXT
}

ContextBoundName GLWrapperGLES::GenFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return {name, m_CurrentContext};
}

void GLWrapperGLES::DeleteFramebuffer(ContextBoundName& framebuffer, ContextBoundName fallback)
{
    if (framebuffer.name == 0 || framebuffer == ContextBoundName{kNoGLName, kNoContext})
        return;
    if (fallback == framebuffer)
        fallback = {0, kNoContext};
    if (m_Cache.framebuffers[0] == framebuffer)
        BindFramebuffer(0, fallback);
    // With separate draw and read targets the read slot still names it.
    if (m_Cache.framebuffers[1] == framebuffer)
        BindFramebuffer(1, fallback);
    const GLuint name = NameInCurrentContext(framebuffer);
    glDeleteFramebuffers(1, &name);
    framebuffer = {kNoGLName, kNoContext};
}

void GLWrapperGLES::SetDrawBuffers(GLsizei count, const GLenum* buffers)
{
    if (count > 1 || IsESLevel(GetGraphicsCaps().gles.featureLevel))
        glDrawBuffers(count, buffers);
    else
        glDrawBuffer(buffers[0]);
}

GLuint GLWrapperGLES::CreateRenderbuffer(int32_t samples, GraphicsFormat format, int32_t width, int32_t height)
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum internalFormat = m_Tables->GetFormat(format).internalFormat;
    if (samples > 1 && GetGraphicsCaps().hasMultiSampleRenderTargets)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void GLWrapperGLES::DeleteRenderbuffer(GLuint& name)
{
    if (name == 0 || name == kNoGLName)
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &name);
    name = kNoGLName;
}

void GLWrapperGLES::BlitFramebuffer(const ContextBoundName& source, int32_t readBufferKind, const ContextBoundName& destination,
                                    const ContextBoundName& intermediate, const int32_t sourceOrigin[2], const int32_t sourceSize[2],
                                    const int32_t destinationOrigin[2], const int32_t destinationSize[2], int32_t maskKind)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const ContextBoundName savedDraw = m_Cache.framebuffers[0], savedRead = m_Cache.framebuffers[1];
    BindFramebuffer(0, source);
    const GLint samples = GetInteger(GL_SAMPLES);

    const bool sameSize = sourceSize[0] == destinationSize[0] && sourceSize[1] == destinationSize[1];
    const GLenum filter = sameSize ? GL_NEAREST : samples > 1 ? kScaledResolveNicest
                                                              : GL_LINEAR;

    const bool srgbOff = caps.hasSRGBTextures && caps.gles.srgbWriteControl && (maskKind & 1) && IsEnabled(kCapFramebufferSRGB);
    if (srgbOff)
        Disable(kCapFramebufferSRGB);

    const GLint savedReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(1, source);
    const bool setReadBuffer = readBufferKind != 1;
    if (setReadBuffer)
        glReadBuffer(NameInCurrentContext(source) == 0 ? GL_BACK : readBufferKind >= 3 ? GLenum(GL_COLOR_ATTACHMENT0 + readBufferKind - 3)
                                                                                       : GL_NONE);

    constexpr GLbitfield kMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
    const GLbitfield mask = kMasks[maskKind & 3];
    const int32_t sx0 = sourceOrigin[0], sy0 = sourceOrigin[1], sx1 = sx0 + sourceSize[0], sy1 = sy0 + sourceSize[1];
    const int32_t dx0 = destinationOrigin[0], dy0 = destinationOrigin[1], dx1 = dx0 + destinationSize[0], dy1 = dy0 + destinationSize[1];
    if (sameSize || caps.gles.hasBlitScaled || samples <= 1)
    {
        BindFramebuffer(0, destination);
        glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    }
    else
    {
        // Resolve at the source size first, then scale the single-sampled copy.
        BindFramebuffer(0, intermediate);
        glBlitFramebuffer(sx0, sy0, sx1, sy1, 0, 0, sourceSize[0], sourceSize[1], mask, GL_NEAREST);
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        glBlitFramebuffer(0, 0, sourceSize[0], sourceSize[1], dx0, dy0, dx1, dy1, mask, GL_LINEAR);
    }

    BindFramebuffer(1, savedRead);
    if (setReadBuffer)
        glReadBuffer(static_cast<GLenum>(savedReadBuffer));
    BindFramebuffer(0, savedDraw);
    if (srgbOff)
        Enable(kCapFramebufferSRGB);
}

void GLWrapperGLES::BlitFullFramebuffer(const ContextBoundName& source, int32_t readBufferKind, const ContextBoundName& destination,
                                        const int32_t size[2], int32_t maskKind)
{
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    const int32_t origin[2] = {0, 0};
    BlitFramebuffer(source, readBufferKind, destination, {kNoGLName, kNoContext}, origin, size, origin, size, maskKind);
}

GLWrapperGLES::FramebufferBits GLWrapperGLES::QueryFramebufferBits()
{
    FramebufferBits bits;
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (GetGraphicsCaps().hasMultiSampleRenderTargets)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (GetGraphicsCaps().gles.hasCoverageSample)
    {
        bits.coverageSamples = GetInteger(0x8ED4); // GL_COVERAGE_SAMPLES_NV
        bits.coverageBuffers = GetInteger(0x8ED3); // GL_COVERAGE_BUFFERS_NV
    }
    return bits;
}

void GLWrapperGLES::AttachTexture(const RenderTargetSetup& setup, const RenderSurfaceGLES& surface, GLenum attachment,
                                  const TextureRecordGLES& texture, GLenum framebufferTarget, bool multiview)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t level = setup.mipLevel;
    if (level > 0 && !caps.gles.canRenderToMipLevels)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    const int32_t mips = static_cast<int32_t>(std::max<uint32_t>(texture.mipCount, 1));
    if (level >= mips)
        level = mips - 1;
    const GLuint name = texture.name;
    const int32_t samples = surface.samples;
    switch (surface.dimension)
    {
        case kTexDim3D:
        case kTexDimCube:
        case kTexDim2DArray:
        case kTexDimCubeArray:
            break;
        default:
            if (surface.flags & kSurfaceGLESMultisampleTexture)
                glFramebufferTexture2D(framebufferTarget, attachment, GL_TEXTURE_2D_MULTISAMPLE, name, level);
            else if (samples > 1 && caps.hasMultiSampleAutoResolve)
                glFramebufferTexture2DMultisample(framebufferTarget, attachment, GL_TEXTURE_2D, name, level, samples);
            else
                glFramebufferTexture2D(framebufferTarget, attachment, GL_TEXTURE_2D, name, level);
            return;
    }
    if (surface.dimension == kTexDimCube && !(setup.depthSlice == -1 && IsLoaded(kSlot_glFramebufferTexture)))
    {
        const int32_t face = std::clamp(setup.cubemapFace, 0, 5);
        glFramebufferTexture2D(framebufferTarget, attachment, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), name, level);
        return;
    }
    if (surface.dimension == kTexDim2DArray && setup.depthSlice == -1 && multiview && caps.gles.hasMultiview)
    {
        const GLsizei views = surface.depth;
        for (GLenum point : {attachment, attachment == GL_STENCIL_ATTACHMENT ? GLenum(GL_DEPTH_STENCIL_ATTACHMENT) : GLenum(0)})
        {
            if (point == 0)
                continue;
            if (samples > 1 && caps.hasMultiviewMultiSample)
                glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level, samples, 0, views);
            else
                glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level, 0, views);
        }
        return;
    }
    if (setup.depthSlice == -1 && IsLoaded(kSlot_glFramebufferTexture))
    {
        glFramebufferTexture(framebufferTarget, attachment, name, level);
        return;
    }
    glFramebufferTextureLayer(framebufferTarget, attachment, name, level, std::max(setup.depthSlice, 0));
}
