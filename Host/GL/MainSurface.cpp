#include "Host/GL/MainSurface.h"
#include <GLES3/gl3.h>

namespace host::gl
{
MainSurface::~MainSurface()
{
    if (m_Context && (Context::GetCurrent() == m_Context.get() || Context::SetCurrent(m_Context.get())))
        Release();
    if (Context::GetCurrent() == m_Context.get())
        Context::SetCurrent(nullptr);
}

bool MainSurface::Setup(int api, bool* hadContext, std::string* error)
{
    if (hadContext != nullptr)
        *hadContext = m_Context != nullptr;
    if (!m_Context)
    {
        m_Context = Context::Create(api, nullptr, error);
        if (!m_Context)
            return false;
        m_Context->SetFrameSink(m_Sink);
    }
    if (!Context::SetCurrent(m_Context.get()))
    {
        if (error != nullptr)
            *error = "EGL: the main context cannot be made current";
        return false;
    }
    if (m_Framebuffer != 0)
        return true;
    GLint renderbufferBinding = 0, framebufferBinding = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferBinding);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferBinding);
    glGenRenderbuffers(1, &m_Colour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Colour);
    const Layer layer{double(m_Width), double(m_Height), 1};
    const bool colourMade = m_Context->RenderbufferStorageFromLayer(GL_RENDERBUFFER, layer);
    glGenRenderbuffers(1, &m_DepthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_DepthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_Width, m_Height);
    glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencil);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebufferBinding));
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbufferBinding));
    if (!colourMade || !complete)
    {
        if (error != nullptr)
            *error = "GL: the main surface of " + std::to_string(m_Width) + "x" + std::to_string(m_Height) + " cannot be made";
        Release();
        return false;
    }
    return true;
}

bool MainSurface::MakeCurrent() { return m_Context && Context::SetCurrent(m_Context.get()); }

void MainSurface::ClearCurrent() { Context::SetCurrent(nullptr); }

bool MainSurface::Present()
{
    if (!m_Context || m_Colour == 0)
        return false;
    GLint renderbufferBinding = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferBinding);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Colour);
    const bool presented = m_Context->PresentRenderbuffer(GL_RENDERBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbufferBinding));
    return presented;
}

void MainSurface::Release()
{
    if (m_Framebuffer != 0)
        glDeleteFramebuffers(1, &m_Framebuffer);
    if (m_Colour != 0)
        glDeleteRenderbuffers(1, &m_Colour);
    if (m_DepthStencil != 0)
        glDeleteRenderbuffers(1, &m_DepthStencil);
    m_Framebuffer = m_Colour = m_DepthStencil = 0;
}

void MainSurface::SetFrameSink(FrameSink sink)
{
    m_Sink = std::move(sink);
    if (m_Context)
        m_Context->SetFrameSink(m_Sink);
}
} // namespace host::gl
