#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kVertexFormat[] = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 "
                             "texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * "
                             "uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
const char kFragmentFormat[] = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    "
                               "DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = "
                               "SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
const char kDefinesES20[] = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR "
                            "gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char kDefines[] = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 "
                        "fragColor\n#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
const char kLinearToSRGB[] = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
                             "step(vec3(0.003130), c));\n}\n";

// One triangle over the whole viewport: x, y, u, v per vertex.
const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
const uint16_t kIndices[3] = {0, 1, 2};
} // namespace

void BuildBlitSourcesGLES(int32_t level, bool keepAlpha, bool convertToSRGB, std::string& vertex, std::string& fragment)
{
    const char* version = level == kGLContextLevelES20 ? "" : IsESLevel(level) ? "#version 300 es"
                                                                               : "#version 150";
    const char* defines = level == kGLContextLevelES20 ? kDefinesES20 : kDefines;
    const char* colour = convertToSRGB ? (keepAlpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)")
                                       : (keepAlpha ? "c" : "vec4(c.rgb, 1.0)");
    vertex = Format(kVertexFormat, version, defines).c_str();
    fragment = Format(kFragmentFormat, version, defines, convertToSRGB ? kLinearToSRGB : "", colour).c_str();
}

bool BlitProgram::Create(GfxDevice& device, GLWrapperGLES& gl, bool keepAlpha, bool convertToSRGB)
{
    if (program != 0)
        return true;
    std::string vertexSource, fragmentSource;
    BuildBlitSourcesGLES(GetGraphicsCaps().gles.featureLevel, keepAlpha, convertToSRGB, vertexSource, fragmentSource);
    // Built-in sources: compile and link are not checked, a program name of 0 says it all.
    GLuint vertexShader = gl.CompileShader(0, vertexSource.c_str());
    GLuint fragmentShader = gl.CompileShader(4, fragmentSource.c_str());
    program = gl.CreateProgramWithShaders(vertexShader, 0, 0, 0, fragmentShader);
    gl.glBindAttribLocation(program, 0, "vertex");
    gl.LinkProgram(program);
    gl.DeleteShader(vertexShader);
    gl.DeleteShader(fragmentShader);
    textureLocation = gl.glGetUniformLocation(program, "tex");
    uvOffsetAndScaleLocation = gl.glGetUniformLocation(program, "uvOffsetAndScale");
    if (program != 0)
    {
        vertexBuffer = gl.CreateBuffer(1, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        indexBuffer = gl.CreateBuffer(0, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }
    depthState = device.CreateDepthState(GfxDepthState());
    stencilState = device.CreateStencilState(GfxStencilState());
    blendState = device.CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = 0;
    rasterState = device.CreateRasterState(raster);
    return program != 0;
}

void BlitProgram::Destroy(GLWrapperGLES& gl)
{
    gl.DeleteProgram(program);
    gl.DeleteBuffer(vertexBuffer);
    gl.DeleteBuffer(indexBuffer);
    *this = BlitProgram();
}

void BlitProgram::Draw(GfxDevice& device, GLWrapperGLES& gl, DeviceStateGLES& state, TextureID texture, const float uvOffsetAndScale[4])
{
    // An id the resource table cannot hold names no texture: nothing sensible to draw.
    if (!IsTextureIdInRangeGLES(texture))
        return;
    state.ApplyProgram(gl, program, false, 0, 0);
    gl.SetVertexAttribute(0, vertexBuffer, 0, 4, 16, 0);
    gl.BindElementArrayBuffer(indexBuffer);
    const auto* record = static_cast<const TextureRecordGLES*>(LookupTextureResourceGLES(texture));
    state.BindTexture(gl, record != nullptr ? record->name : 0, record != nullptr ? record->target : GL_TEXTURE_2D, 0, kNoGLName);
    gl.glUniform1i(textureLocation, 0);
    gl.glUniform4fv(uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    device.SetBlendState(blendState);
    device.SetRasterState(rasterState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 0);
    gl.DrawElements(0, 0, 3, 0, 1, 2);
    gl.BindElementArrayBuffer(0);
}

void BlitProgram::DrawFullTexture(GfxDevice& device, GLWrapperGLES& gl, DeviceStateGLES& state, TextureID texture)
{
    const float whole[4] = {0, 0, 1, 1};
    Draw(device, gl, state, texture, whole);
}

void BlitProgram::DrawRegion(GfxDevice& device, GLWrapperGLES& gl, DeviceStateGLES& state, int32_t textureWidth, int32_t textureHeight,
                             TextureID texture, int32_t x, int32_t y, int32_t width, int32_t height, const RectInt& destination)
{
    const float m = 1.0f / static_cast<float>(textureWidth);
    const float n = 1.0f / static_cast<float>(textureHeight);
    const float uvOffsetAndScale[4] = {x * m, y * n, width * m, height * n};
    const bool scissorWasEnabled = device.IsScissorEnabled();
    const RectInt scissor = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(destination);
    device.DisableScissor();
    Draw(device, gl, state, texture, uvOffsetAndScale);
    device.SetViewport(viewport);
    if (scissorWasEnabled)
        device.SetScissorRect(scissor);
}
