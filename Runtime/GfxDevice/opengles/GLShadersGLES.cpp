#include <vector>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr GLenum kShaderTypes[] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                   GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};

bool IsNoName(GLuint name) { return name == 0 || name == kNoGLName; }
} // namespace

GLuint GLWrapperGLES::CompileShader(int32_t stage, const char* source)
{
    if (stage < 0 || stage > 5)
        return 0;
    const GLuint shader = glCreateShader(kShaderTypes[stage]);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool GLWrapperGLES::CheckShader(GLuint& shader, const char* tag)
{
    (void)tag;
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        PrintfConsole("%s\n", log.data());
    }
    else
        ErrorString("GLSL compilation failed, no infolog provided");
    DeleteShader(shader);
    return false;
}

void GLWrapperGLES::DeleteShader(GLuint& shader)
{
    if (IsNoName(shader))
        return;
    glDeleteShader(shader);
    shader = kNoGLName;
}

GLuint GLWrapperGLES::CreateProgram() { return glCreateProgram(); }

GLuint GLWrapperGLES::CreateProgramWithShaders(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment)
{
    const GLuint program = glCreateProgram();
    if (GetGraphicsCapsGLES().hasProgramBinaryHint)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (shader != 0)
            glAttachShader(program, shader);
    return program;
}

GLuint GLWrapperGLES::CreateComputeProgram(GLuint compute)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, compute);
    glLinkProgram(program);
    return program;
}

void GLWrapperGLES::DetachShaders(GLuint program, const GLuint shaders[5])
{
    for (int i = 0; i < 5; ++i)
        if (shaders[i] != 0)
            glDetachShader(program, shaders[i]);
}

void GLWrapperGLES::LinkProgram(GLuint program) { glLinkProgram(program); }

bool GLWrapperGLES::CheckProgram(GLuint& program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        ErrorString(Format("-------- GLSL link error: %s\n\n", log.data()).c_str());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void GLWrapperGLES::DeleteProgram(GLuint& program)
{
    if (IsNoName(program))
        return;
    if (m_Cache.program == program)
    {
        m_Cache.program = 0;
        m_Cache.programHasTessellation = 0;
        glUseProgram(0);
    }
    glDeleteProgram(program);
    program = kNoGLName;
}
