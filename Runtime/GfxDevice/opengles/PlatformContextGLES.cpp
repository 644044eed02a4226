#include "Runtime/GfxDevice/opengles/PlatformContextGLES.h"
#include "Host/GL/GLContext.h"

PlatformContextGLES GetCurrentPlatformContext()
{
    host::gl::Context* current = host::gl::Context::GetCurrent();
    return current ? reinterpret_cast<PlatformContextGLES>(current) : kNoContext;
}
