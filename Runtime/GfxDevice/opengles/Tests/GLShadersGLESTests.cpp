#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
class GLShadersGLESTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        Start(kGLContextLevelES31);
    }
};

TEST_F(GLShadersGLESTest, FailedCompilesPrintTheInfoLogOrSayThereIsNoneAndDeleteTheShader)
{
    driver.integers[GL_COMPILE_STATUS] = 0;
    driver.integers[GL_INFO_LOG_LENGTH] = 0;
    GLuint shader = gl.CompileShader(4, "void main() {}");
    EXPECT_TRUE(driver.Called(GLCall("glCreateShader", {GL_FRAGMENT_SHADER})));
    EXPECT_FALSE(gl.CheckShader(shader, "test"));
    EXPECT_EQ(shader, kNoGLName);
    EXPECT_EQ(Logged("GLSL compilation failed, no infolog provided", LogType_Error), 1);
    EXPECT_EQ(driver.CountCalls("glDeleteShader"), 1);

    driver.infoLog = "0:1: syntax error";
    driver.integers[GL_INFO_LOG_LENGTH] = static_cast<GLint>(driver.infoLog.size() + 1);
    shader = gl.CompileShader(0, "x");
    EXPECT_FALSE(gl.CheckShader(shader, "test"));
    EXPECT_EQ(Printed("0:1: syntax error\n"), 1);
    EXPECT_EQ(Logged("no infolog", LogType_Error), 1);

    driver.integers[GL_COMPILE_STATUS] = 1;
    shader = gl.CompileShader(5, "x");
    const GLuint compiled = shader;
    EXPECT_TRUE(gl.CheckShader(shader, "test"));
    EXPECT_EQ(shader, compiled);
}

TEST_F(GLShadersGLESTest, FailedLinksLogTheirInfoLogAndDeleteTheProgram)
{
    driver.integers[GL_LINK_STATUS] = 0;
    driver.integers[GL_INFO_LOG_LENGTH] = 0;
    GLuint program = gl.CreateProgram();
    EXPECT_FALSE(gl.CheckProgram(program));
    EXPECT_EQ(program, kNoGLName);
    EXPECT_EQ(Logged("-------- GLSL link failed, no info log provided.", LogType_Error), 1);

    driver.infoLog = "missing main";
    driver.integers[GL_INFO_LOG_LENGTH] = 13;
    program = gl.CreateProgram();
    EXPECT_FALSE(gl.CheckProgram(program));
    EXPECT_EQ(Logged("-------- GLSL link error: missing main\n\n", LogType_Error), 1);
    EXPECT_EQ(driver.CountCalls("glDeleteProgram"), 2);
}

TEST_F(GLShadersGLESTest, ProgramsAttachTheirStagesInOrderWithTheBinaryHintWhenRetrievable)
{
    GetGraphicsCaps().gles.hasProgramBinaryHint = true;
    const GLuint program = gl.CreateProgramWithShaders(11, 0, 0, 14, 15);
    const std::vector<std::string> expected = {"glCreateProgram()", GLCall("glProgramParameteri", {program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1}),
                                               GLCall("glAttachShader", {program, 11}), GLCall("glAttachShader", {program, 14}),
                                               GLCall("glAttachShader", {program, 15})};
    EXPECT_EQ(driver.calls, expected);
    driver.calls.clear();
    const GLuint shaders[5] = {0, 12, 0, 0, 15};
    gl.DetachShaders(program, shaders);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{GLCall("glDetachShader", {program, 12}), GLCall("glDetachShader", {program, 15})}));
}

TEST_F(GLShadersGLESTest, DeletingTheCurrentProgramStopsUsingItFirst)
{
    GLuint program = 7;
    gl.UseProgram(program, true);
    driver.calls.clear();
    gl.DeleteProgram(program);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{GLCall("glUseProgram", {0}), GLCall("glDeleteProgram", {7})}));
    EXPECT_EQ(program, kNoGLName);
    EXPECT_EQ(gl.GetStateCache().programHasTessellation, 0u);
    driver.calls.clear();
    gl.UseProgram(0, false);
    GLuint none = kNoGLName, zero = 0, other = 9;
    gl.DeleteProgram(none);
    gl.DeleteProgram(zero);
    gl.DeleteShader(none);
    gl.DeleteProgram(other); // not current: no unbinding
    EXPECT_EQ(driver.calls, (std::vector<std::string>{GLCall("glDeleteProgram", {9})}));
}

TEST_F(GLShadersGLESTest, ErrorTextsFollowTheErrorValue)
{
    const std::pair<GLenum, const char*> cases[] = {
        {0x0500, "GL_INVALID_ENUM: enum argument out of range"},
        {0x0501, "GL_INVALID_VALUE: Numeric argument out of range"},
        {0x0502, "GL_INVALID_OPERATION: Operation illegal in current state"},
        {0x0503, "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"},
        {0x0504, "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
        {0x0505, "GL_OUT_OF_MEMORY: Not enough memory left to execute command"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
        {0x0507, "Unknown error"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_STREQ(GetGLErrorTextGLES(error), text) << error;
}

TEST_F(GLShadersGLESTest, PluginErrorChecksReportElevenErrorsThenStop)
{
    EXPECT_TRUE(CheckGLErrorsForPlugin(gl, "Plugin", "file.cpp", 3));
    driver.pendingErrors = {GL_INVALID_VALUE};
    EXPECT_FALSE(CheckGLErrorsForPlugin(gl, "Plugin", "file.cpp", 3));
    EXPECT_EQ(Logged("Plugin: GL_INVALID_VALUE: Numeric argument out of range", LogType_Assert), 1);

    writes.clear();
    driver.pendingErrors.assign(12, GL_INVALID_ENUM);
    EXPECT_FALSE(CheckGLErrorsForPlugin(gl, "Plugin", "file.cpp", 3));
    EXPECT_EQ(Logged("Plugin: GL_INVALID_ENUM: enum argument out of range", LogType_Assert), 11);
    EXPECT_EQ(Printed("GLES: error count exceeds 10, stop reporting errors\n"), 1);
    EXPECT_EQ(driver.pendingErrors.size(), 1u);

    writes.clear();
    ReportGLError(nullptr, "Unknown error", "file.cpp", 3);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Assert);
    EXPECT_NE(writes[0].text.find("Assertion failed: Unknown error"), std::string::npos) << writes[0].text;
}

TEST_F(GLShadersGLESTest, BlitSourcesFollowTheContextLevel)
{
    std::string vertex, fragment;
    BuildBlitSourcesGLES(kGLContextLevelES20, false, false, vertex, fragment);
    EXPECT_EQ(vertex,
              "\n#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
              "#define SAMPLE_TEXTURE_2D texture2D\n\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
              "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
              "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n");
    EXPECT_EQ(fragment.substr(fragment.find("uniform sampler2D tex;\n")),
              "uniform sampler2D tex;\nvoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = vec4(c.rgb, 1.0);\n}\n");

    BuildBlitSourcesGLES(kGLContextLevelES30, true, true, vertex, fragment);
    EXPECT_EQ(fragment,
              "#version 300 es\n#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 "
              "fragColor\n#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n"
              "#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\nvec3 LinearToSRGB(vec3 c)\n{\n"
              "    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\nvoid main()\n{\n"
              "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);\n}\n");

    const struct
    {
        int32_t level;
        bool keepAlpha, srgb;
        const char* firstLine;
        const char* colour;
    } cases[] = {
        {kGLContextLevelES31AEP, true, false, "#version 300 es\n", "FRAG_COLOR = c;"},
        {kGLContextLevelGL45, false, true, "#version 150\n", "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"},
    };
    for (const auto& c : cases)
    {
        BuildBlitSourcesGLES(c.level, c.keepAlpha, c.srgb, vertex, fragment);
        EXPECT_EQ(vertex.rfind(c.firstLine, 0), 0u) << c.level;
        EXPECT_NE(fragment.find(c.colour), std::string::npos) << c.level;
    }
}

TEST_F(GLShadersGLESTest, TheBlitProgramIsMadeOnceAndItsBuffersOnlyWithAProgram)
{
    RecordingGfxDevice device;
    BlitProgram blit;
    EXPECT_TRUE(blit.Create(device, gl, false, false));
    EXPECT_EQ(driver.CountCalls("glGenBuffers"), 2);
    EXPECT_TRUE(driver.Called("glBindAttribLocation(" + std::to_string(blit.program) + ", 0, vertex)"));
    EXPECT_EQ(device.Table({"CreateDepthState", "CreateStencilState", "CreateBlendState", "CreateRasterState"}).size(), 4u);
    driver.calls.clear();
    EXPECT_TRUE(blit.Create(device, gl, true, true));
    EXPECT_TRUE(driver.calls.empty());

    const GLuint program = blit.program;
    blit.Destroy(gl);
    EXPECT_TRUE(driver.Called(GLCall("glDeleteProgram", {program})));
    EXPECT_EQ(driver.CountCalls("glDeleteBuffers"), 2);
    EXPECT_EQ(blit.program, 0u);

    // A driver that hands out program 0 (the two shaders take the last names) leaves the blit
    // without buffers.
    driver.calls.clear();
    driver.nextName = 0xFFFFFFFEu;
    EXPECT_FALSE(blit.Create(device, gl, false, false));
    EXPECT_EQ(blit.program, 0u);
    EXPECT_EQ(driver.CountCalls("glGenBuffers"), 0);
}

TEST_F(GLShadersGLESTest, BlitRegionsScaleTheSourceRectangleAndPutViewportAndScissorBack)
{
    RecordingGfxDevice device;
    DeviceStateGLES state;
    BlitProgram blit;
    ASSERT_TRUE(blit.Create(device, gl, false, false));
    const TextureID id{41};
    TextureRecordGLES record;
    record.name = 77;
    UpdateResource(id, &record);
    device.SetViewport({1, 2, 30, 40});
    device.SetScissorRect({5, 6, 7, 8});
    driver.calls.clear();
    device.ClearLog();

    blit.DrawRegion(device, gl, state, 200, 100, id, 50, 25, 100, 50, RectInt{10, 20, 100, 50});
    EXPECT_TRUE(driver.Called("glUniform4fv(" + std::to_string(blit.uvOffsetAndScaleLocation) + ", 1, 0.25, 0.25, 0.5, 0.5)"));
    EXPECT_TRUE(driver.Called(GLCall("glBindTexture", {GL_TEXTURE_2D, 77})));
    EXPECT_TRUE(driver.Called("glDrawElements(4, 3, 5123, null)"));
    EXPECT_EQ(device.Table({"SetViewport", "DisableScissor", "SetBlendState", "SetRasterState", "SetDepthState", "SetStencilState",
                            "SetScissorRect"}),
              (std::vector<std::string>{"SetViewport({10,20,100,50})", "DisableScissor()", "SetBlendState(null)", "SetRasterState(null)",
                                        "SetDepthState(null)", "SetStencilState(null, 0)", "SetViewport({1,2,30,40})",
                                        "SetScissorRect({5,6,7,8})"}));
    EXPECT_EQ(driver.calls.back(), GLCall("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0}));
    UpdateResource(id, nullptr);
}

TEST_F(GLShadersGLESTest, BlitsOfAnIdOutsideTheResourceTableAreSkipped)
{
    RecordingGfxDevice device;
    DeviceStateGLES state;
    BlitProgram blit;
    ASSERT_TRUE(blit.Create(device, gl, false, false));
    driver.calls.clear();
    blit.DrawFullTexture(device, gl, state, TextureID{0x100000});
    EXPECT_EQ(Logged("Resource ID out of range in GetResource: 1048576 (max is 1048575)", LogType_Error), 1);
    EXPECT_EQ(driver.CountCalls("glDrawElements"), 0);
}
} // namespace
