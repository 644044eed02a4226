#pragma once
// A tiny built-in GLSL program that copies a texture into the current render target with one
// full-screen triangle: the shell puts the rendered image on screen with it, and framebuffer
// copies that GL cannot blit use it.
#include <string>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

class GfxDevice;
class GLWrapperGLES;
struct DeviceStateGLES;

// The vertex and fragment sources for a context level.
void BuildBlitSourcesGLES(int32_t level, bool keepAlpha, bool convertToSRGB, std::string& vertex, std::string& fragment);

struct BlitProgram
{
    GLuint program = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLint textureLocation = -1;
    GLint uvOffsetAndScaleLocation = -1;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;

    // Made on the first call (whose arguments decide) and reused afterwards; whether it exists.
    bool Create(GfxDevice& device, GLWrapperGLES& gl, bool keepAlpha, bool convertToSRGB);
    void Destroy(GLWrapperGLES& gl);
    void Draw(GfxDevice& device, GLWrapperGLES& gl, DeviceStateGLES& state, TextureID texture, const float uvOffsetAndScale[4]);
    void DrawFullTexture(GfxDevice& device, GLWrapperGLES& gl, DeviceStateGLES& state, TextureID texture);
    // Copies the source rectangle (texels of a width × height texture) into the destination
    // rectangle of the target; the viewport and scissor are put back afterwards.
    void DrawRegion(GfxDevice& device, GLWrapperGLES& gl, DeviceStateGLES& state, int32_t textureWidth, int32_t textureHeight,
                    TextureID texture, int32_t x, int32_t y, int32_t width, int32_t height, const RectInt& destination);
};
