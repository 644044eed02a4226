#include "Host/GL/MainSurface.h"
#include <GLES3/gl3.h>
#include <cstring>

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
    if (!m_Context || m_Framebuffer == 0 || Context::GetCurrent() != m_Context.get())
        return false;
    glFlush();
    if (!m_Sink)
        return true;
    // Read straight from the surface's own framebuffer into the kept frame, top row first; the
    // pack state the engine may have changed is put back afterwards.
    const bool es3 = m_Context->GetAPI() >= 3;
    const GLenum readTarget = es3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    GLint readBinding = 0, alignment = 4, packBuffer = 0, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(es3 ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    if (es3)
    {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (m_ReverseRows < 0)
    {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        m_ReverseRows = extensions != nullptr && std::strstr(extensions, "GL_ANGLE_pack_reverse_row_order") != nullptr ? 1 : 0;
    }
    constexpr GLenum kPackReverseRowOrder = 0x93A4;
    glBindFramebuffer(readTarget, m_Framebuffer);
    const size_t rowBytes = size_t(m_Width) * 4;
    m_Frame.width = m_Width;
    m_Frame.height = m_Height;
    m_Frame.rgba.resize(rowBytes * size_t(m_Height));
    if (m_ReverseRows == 1)
    {
        glPixelStorei(kPackReverseRowOrder, GL_TRUE);
        glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, m_Frame.rgba.data());
        glPixelStorei(kPackReverseRowOrder, GL_FALSE);
    }
    else
    {
        // GL's first row is the bottom one.
        m_BottomUp.resize(m_Frame.rgba.size());
        glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, m_BottomUp.data());
        for (int y = 0; y < m_Height; ++y)
            std::memcpy(m_Frame.rgba.data() + size_t(y) * rowBytes, m_BottomUp.data() + size_t(m_Height - 1 - y) * rowBytes, rowBytes);
    }
    glBindFramebuffer(readTarget, GLuint(readBinding));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (es3)
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    }
    m_Sink(m_Frame);
    return true;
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

void MainSurface::SetFrameSink(FrameSink sink) { m_Sink = std::move(sink); }
} // namespace host::gl
