#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include <string>
#include "Runtime/Logging/LogAssert.h"

const char* GetGLErrorTextGLES(GLenum error)
{
    switch (error)
    {
        case 0x0500: return "GL_INVALID_ENUM: enum argument out of range";
        case 0x0501: return "GL_INVALID_VALUE: Numeric argument out of range";
        case 0x0502: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case 0x0503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case 0x0504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case 0x0505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

void ReportGLError(const char* tag, const char* errorText, const char* file, int line)
{
    const std::string message = tag != nullptr ? std::string(tag) + ": " + errorText : std::string(errorText);
    LogMessageAt(message.c_str(), file, line, kLogModeAssert);
}

bool CheckGLErrorsForPlugin(const FunctionTableGLES& gl, const char* tag, const char* file, int line)
{
    if (!gl.IsLoaded(kSlot_glGetError))
        return true;
    // A driver that keeps raising errors must not keep us here: eleven are enough to see.
    constexpr int kMaxReported = 11;
    int reported = 0;
    for (GLenum error = gl.glGetError(); error != GL_NO_ERROR; error = gl.glGetError())
    {
        ReportGLError(tag, GetGLErrorTextGLES(error), file, line);
        if (++reported == kMaxReported)
        {
            PrintfConsole("GLES: error count exceeds %i, stop reporting errors\n", 10);
            return false;
        }
    }
    return reported == 0;
}
