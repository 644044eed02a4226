#pragma once
// The host's stand-in for a display: a master GL context and a framebuffer object of a chosen
// size (an RGBA8 colour renderbuffer and a 24/8 depth-stencil one) that the engine draws into
// as its screen. Presenting flushes and hands the frame to the sink when one is set.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Host/GL/GLContext.h"

namespace host::gl
{
class MainSurface
{
public:
    MainSurface(int width, int height) : m_Width(width), m_Height(height) {}
    ~MainSurface();
    MainSurface(const MainSurface&) = delete;
    MainSurface& operator=(const MainSurface&) = delete;

    // Makes the context (API 2 or 3) on first use and the surface's objects, and makes the
    // context current; false with a message when EGL or GL refuse. Whether a context existed.
    bool Setup(int api, bool* hadContext = nullptr, std::string* error = nullptr);
    bool MakeCurrent();
    static void ClearCurrent();
    uint32_t GetFramebuffer() const { return m_Framebuffer; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    Context* GetContext() const { return m_Context.get(); }
    // Flushes and, with a sink, reads the frame back (top row first) and hands it over. Needs
    // the context current.
    bool Present();
    // Deletes the framebuffer and renderbuffers; the context stays.
    void Release();
    void SetFrameSink(FrameSink sink);

private:
    int m_Width, m_Height;
    std::unique_ptr<Context> m_Context;
    FrameSink m_Sink;
    uint32_t m_Framebuffer = 0, m_Colour = 0, m_DepthStencil = 0;
    // Kept between presents so a read-back allocates nothing.
    Frame m_Frame;
    std::vector<uint8_t> m_BottomUp;
    int m_ReverseRows = -1; // whether GL can pack rows top first; -1 not asked yet
};
} // namespace host::gl
