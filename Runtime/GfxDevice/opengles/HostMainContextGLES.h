#pragma once
// A display for the OpenGL ES device where no shell runs (the device's tests and benchmarks): the
// host layer's main surface (a master context with a framebuffer object of a fixed size) behind
// the device's context table. The player uses the shell's display surfaces instead.
#include <functional>
#include <memory>
#include "Host/GL/MainSurface.h"
#include "Runtime/GfxDevice/MainContextGLES.h"

class HostMainContextGLES : public IMainContextGLES
{
public:
    HostMainContextGLES(int width, int height) : m_Surface(width, height) {}

    bool SetupMainContext(int32_t api) override;
    bool MakeMainContextCurrent() override { return m_Surface.MakeCurrent(); }
    void ClearCurrentContext() override { host::gl::MainSurface::ClearCurrent(); }
    void GetMainSurface(uint32_t& framebuffer, int32_t& width, int32_t& height) override;
    void PresentMainDisplay(const GfxFrameStats& stats) override;
    void ReleaseMainSurface() override { m_Surface.Release(); }
    bool IsContextValid() override { return true; }
    bool CheckContextLost(bool& lost) override
    {
        lost = false;
        return true;
    }
    host::gl::Context* GetMainContext() override { return m_Surface.GetContext(); }

    host::gl::MainSurface& GetSurface() { return m_Surface; }
    // Called after each present with the frame's statistics (the shell's present).
    void SetPresentCallback(std::function<void(const GfxFrameStats&)> callback) { m_OnPresent = std::move(callback); }

private:
    host::gl::MainSurface m_Surface;
    std::function<void(const GfxFrameStats&)> m_OnPresent;
};
