#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include <string>
#include "Runtime/Logging/LogAssert.h"

bool HostMainContextGLES::SetupMainContext(int32_t api)
{
    bool hadContext = false;
    std::string error;
    if (!m_Surface.Setup(api, &hadContext, &error))
        ErrorString(error.c_str());
    return hadContext;
}

void HostMainContextGLES::GetMainSurface(uint32_t& framebuffer, int32_t& width, int32_t& height)
{
    framebuffer = m_Surface.GetFramebuffer();
    width = m_Surface.GetWidth();
    height = m_Surface.GetHeight();
}

void HostMainContextGLES::PresentMainDisplay(const GfxFrameStats& stats)
{
    m_Surface.Present();
    if (m_OnPresent)
        m_OnPresent(stats);
}
