#include "Host/GL/GLContext.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include "Host/GL/GLLibraries.h"

namespace host::gl
{
namespace
{
struct DisplayState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string error;
};

std::string EGLFailure(const char* what)
{
    char text[160];
    std::snprintf(text, sizeof(text), "EGL: %s failed (error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

// The window frames go to, when one was chosen before the display opened.
struct WindowState
{
    PresentWindow window;
    bool chosen = false;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    PresentWindowStats stats;
    std::mutex lock; // the surface is made on the render thread, the choice on the main one
};

WindowState& GetWindow()
{
    static WindowState state;
    return state;
}

std::atomic<void (*)(double)>& PresentObserver()
{
    static std::atomic<void (*)(double)> observer{nullptr};
    return observer;
}

std::atomic<bool> s_DisplayOpened{false};

// One display for the process; it lives until the process ends. Mesa's surfaceless platform,
// or the window's own when one was chosen first.
const DisplayState& GetDisplay()
{
    static DisplayState state;
    static std::once_flag once;
    std::call_once(once, [] {
        s_DisplayOpened = true;
        const WindowState& window = GetWindow();
        const char* kind = window.chosen ? "window's" : "surfaceless";
        if (!egl::Library().Load(&state.error) || !gles::Library().Load(&state.error))
            return;
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
        {
            state.error = std::string("EGL: eglGetPlatformDisplayEXT is unavailable, no ") + kind + " display can be opened";
            return;
        }
        EGLDisplay display = window.chosen ? getPlatformDisplay(window.window.platform, window.window.nativeDisplay, nullptr)
                                           : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
        {
            state.error = EGLFailure((std::string("opening the ") + kind + " display").c_str());
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor))
        {
            state.error = EGLFailure((std::string("eglInitialize on the ") + kind + " display").c_str());
            return;
        }
        // No config of the surfaceless platform carries the ES3 bit, so contexts are made
        // without one; on a window's display the same contexts draw to its surface.
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context"))
        {
            state.error = std::string("EGL: the ") + kind + " display lacks EGL_KHR_no_config_context";
            eglTerminate(display);
            return;
        }
        state.display = display;
    });
    return state;
}

// The window config whose visual is the window's, or the first opaque 8-bit one.
EGLConfig ChooseWindowConfig(EGLDisplay display, int32_t visual)
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    EGLConfig opaque = nullptr;
    for (EGLConfig config : configs)
    {
        EGLint id = 0, alpha = 0;
        eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &id);
        eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
        if (visual != 0 && id == visual)
            return config;
        if (!opaque && alpha == 0)
            opaque = config;
    }
    return opaque ? opaque : configs[0];
}

thread_local Context* t_Current = nullptr;

GLint GetInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void SetEnabled(GLenum cap, bool enabled)
{
    if (enabled)
        glEnable(cap);
    else
        glDisable(cap);
}
// The state a clear or a blit of ours touches, opened up for it (black, every channel, no
// scissor or discard) and given back as the caller had it when the guard ends.
class DrawStateGuard
{
public:
    explicit DrawStateGuard(int api) : m_ES3(api >= 3)
    {
        m_Draw = GetInteger(GL_FRAMEBUFFER_BINDING);
        m_Read = m_ES3 ? GetInteger(GL_READ_FRAMEBUFFER_BINDING) : m_Draw;
        glGetFloatv(GL_COLOR_CLEAR_VALUE, m_ClearColor);
        glGetBooleanv(GL_COLOR_WRITEMASK, m_ColorMask);
        m_Scissor = glIsEnabled(GL_SCISSOR_TEST);
        m_Discard = m_ES3 && glIsEnabled(GL_RASTERIZER_DISCARD);
        glClearColor(0, 0, 0, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        if (m_Discard)
            glDisable(GL_RASTERIZER_DISCARD);
    }
    ~DrawStateGuard()
    {
        if (m_ES3)
        {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Draw);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Read);
        }
        else
            glBindFramebuffer(GL_FRAMEBUFFER, m_Draw);
        glClearColor(m_ClearColor[0], m_ClearColor[1], m_ClearColor[2], m_ClearColor[3]);
        glColorMask(m_ColorMask[0], m_ColorMask[1], m_ColorMask[2], m_ColorMask[3]);
        SetEnabled(GL_SCISSOR_TEST, m_Scissor);
        if (m_ES3)
            SetEnabled(GL_RASTERIZER_DISCARD, m_Discard);
    }
    DrawStateGuard(const DrawStateGuard&) = delete;
    DrawStateGuard& operator=(const DrawStateGuard&) = delete;

private:
    bool m_ES3;
    GLint m_Draw = 0, m_Read = 0;
    GLfloat m_ClearColor[4] = {};
    GLboolean m_ColorMask[4] = {};
    bool m_Scissor = false, m_Discard = false;
};
} // namespace

int Layer::PixelWidth() const { return static_cast<int>(std::lround(width * contentsScale)); }
int Layer::PixelHeight() const { return static_cast<int>(std::lround(height * contentsScale)); }

bool UsePresentWindow(const PresentWindow& window, std::string* error)
{
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (s_DisplayOpened)
        return fail("EGL: the display is open already; a window must be chosen before the first context");
    {
        WindowState& state = GetWindow();
        std::lock_guard<std::mutex> lock(state.lock);
        state.window = window;
        state.chosen = true;
    }
    const DisplayState& display = GetDisplay();
    if (display.display == EGL_NO_DISPLAY)
        return fail(display.error);
    WindowState& state = GetWindow();
    state.config = ChooseWindowConfig(display.display, window.nativeVisual);
    if (!state.config)
        return fail("EGL: the window's display offers no window config");
    return true;
}

ProcAddress GetProcAddress(const char* name)
{
    // dlsym on the process finds only the core exports of the GLES library; EGL also
    // resolves extension entry points.
    return name ? eglGetProcAddress(name) : nullptr;
}

Context::Context(int api, void* eglContext, std::shared_ptr<int> sharegroup)
    : m_API(api), m_EGLContext(eglContext), m_Sharegroup(std::move(sharegroup))
{
}

std::unique_ptr<Context> Context::Create(int api, Context* share, std::string* error)
{
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    if (api != 2 && api != 3)
        return fail("EGL: OpenGL ES API " + std::to_string(api) + " is not offered (2 or 3)");
    const DisplayState& display = GetDisplay();
    if (display.display == EGL_NO_DISPLAY)
        return fail(display.error);
    // The bound API is per thread.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail(EGLFailure("eglBindAPI(EGL_OPENGL_ES_API)"));
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_NONE};
    EGLContext context = eglCreateContext(display.display, EGL_NO_CONFIG_KHR,
                                          share ? static_cast<EGLContext>(share->m_EGLContext) : EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return fail(EGLFailure("eglCreateContext"));
    auto group = share ? share->m_Sharegroup : std::make_shared<int>(0);
    return std::unique_ptr<Context>(new Context(api, context, std::move(group)));
}

Context::~Context()
{
    EGLDisplay display = GetDisplay().display;
    if (t_Current == this)
        SetCurrent(nullptr);
    eglDestroyContext(display, static_cast<EGLContext>(m_EGLContext));
}

bool Context::SetCurrent(Context* context)
{
    EGLDisplay display = GetDisplay().display;
    if (display == EGL_NO_DISPLAY)
        return context == nullptr;
    EGLContext egl = context ? static_cast<EGLContext>(context->m_EGLContext) : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
        return false;
    t_Current = context;
    return true;
}

Context* Context::GetCurrent() { return t_Current; }

bool Context::RenderbufferStorageFromLayer(uint32_t target, const Layer& layer)
{
    if (t_Current != this || target != GL_RENDERBUFFER)
        return false;
    const GLuint renderbuffer = static_cast<GLuint>(GetInteger(GL_RENDERBUFFER_BINDING));
    const int width = layer.PixelWidth(), height = layer.PixelHeight();
    const int maxSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    if (renderbuffer == 0 || width <= 0 || height <= 0 || width > maxSize || height > maxSize)
        return false;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);

    // Clear through a framebuffer of our own so an undrawn frame is defined, and leave
    // every state the clear touches as the caller had it.
    const DrawStateGuard guard(m_API);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
        glClear(GL_COLOR_BUFFER_BIT);
    glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

bool Context::PresentRenderbuffer(uint32_t target)
{
    if (t_Current != this || target != GL_RENDERBUFFER || GetInteger(GL_RENDERBUFFER_BINDING) == 0)
        return false;
    const auto start = std::chrono::steady_clock::now();
    glFlush();
    if (m_Sink)
    {
        Frame frame;
        if (!ReadBoundRenderbuffer(frame))
            return false;
        m_Sink(frame);
    }
    WindowState& window = GetWindow();
    if (!window.chosen)
        return true;
    const bool presented = PresentToWindow();
    const auto end = std::chrono::steady_clock::now();
    const double endSeconds = std::chrono::duration<double>(end.time_since_epoch()).count();
    {
        std::lock_guard<std::mutex> lock(window.lock);
        PresentWindowStats& stats = window.stats;
        const double startSeconds = std::chrono::duration<double>(start.time_since_epoch()).count();
        if (stats.presents++ == 0)
            stats.firstStart = startSeconds;
        stats.seconds += std::chrono::duration<double>(end - start).count();
        stats.lastEnd = endSeconds;
    }
    if (void (*observer)(double) = PresentObserver().load(std::memory_order_acquire))
        observer(endSeconds);
    return presented;
}

void SetPresentObserver(void (*observer)(double endSeconds)) { PresentObserver().store(observer, std::memory_order_release); }

PresentWindowStats GetPresentWindowStats()
{
    WindowState& window = GetWindow();
    std::lock_guard<std::mutex> lock(window.lock);
    return window.stats;
}

bool Context::PresentToWindow()
{
    WindowState& window = GetWindow();
    const EGLDisplay display = GetDisplay().display;
    const EGLContext context = static_cast<EGLContext>(m_EGLContext);
    std::lock_guard<std::mutex> lock(window.lock);
    if (window.surface == EGL_NO_SURFACE)
    {
        auto createSurface =
            reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
        if (!createSurface)
            return false;
        window.surface = createSurface(display, window.config, window.window.nativeWindow, nullptr);
        if (window.surface == EGL_NO_SURFACE)
            return false;
    }
    // Bound only for the copy: a surface may be current on one thread at a time, and the
    // engine may present from the main thread or the render thread.
    if (!eglMakeCurrent(display, window.surface, window.surface, context))
        return false;
    eglSwapInterval(display, 0);
    const GLuint renderbuffer = static_cast<GLuint>(GetInteger(GL_RENDERBUFFER_BINDING));
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    EGLint windowWidth = 0, windowHeight = 0;
    eglQuerySurface(display, window.surface, EGL_WIDTH, &windowWidth);
    eglQuerySurface(display, window.surface, EGL_HEIGHT, &windowHeight);
    const Placement place = FitKeepingAspect(width, height, windowWidth, windowHeight);
    {
        const DrawStateGuard guard(m_API);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT); // the bars beside the view
        // GL's rows count from the bottom on both sides, so the copy keeps the frame upright.
        const int bottom = windowHeight - place.y - place.height;
        glBlitFramebuffer(0, 0, width, height, place.x, bottom, place.x + place.width, bottom + place.height, GL_COLOR_BUFFER_BIT,
                          place.width == width && place.height == height ? GL_NEAREST : GL_LINEAR);
        glDeleteFramebuffers(1, &framebuffer);
    }
    const bool swapped = eglSwapBuffers(display, window.surface) == EGL_TRUE;
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) && swapped;
}

Placement FitKeepingAspect(int width, int height, int areaWidth, int areaHeight)
{
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return {};
    Placement place;
    // Whichever side fills the area first sets the scale; the other is rounded to a pixel.
    if (static_cast<int64_t>(areaWidth) * height <= static_cast<int64_t>(areaHeight) * width)
    {
        place.width = areaWidth;
        place.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(areaWidth) * height / width)));
    }
    else
    {
        place.height = areaHeight;
        place.width = std::max(1, static_cast<int>(std::lround(static_cast<double>(areaHeight) * width / height)));
    }
    place.x = (areaWidth - place.width) / 2;
    place.y = (areaHeight - place.height) / 2;
    return place;
}

bool Context::ReadBoundRenderbuffer(Frame& frame)
{
    const GLuint renderbuffer = static_cast<GLuint>(GetInteger(GL_RENDERBUFFER_BINDING));
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0)
        return false;

    // Pack state the device may have changed would redirect or reshape the read.
    const bool es3 = m_API >= 3;
    const GLenum bindingQuery = es3 ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING;
    const GLenum bindTarget = es3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    const GLint readBinding = GetInteger(bindingQuery);
    const GLint alignment = GetInteger(GL_PACK_ALIGNMENT);
    GLint packBuffer = 0, rowLength = 0, skipRows = 0, skipPixels = 0;
    if (es3)
    {
        packBuffer = GetInteger(GL_PIXEL_PACK_BUFFER_BINDING);
        rowLength = GetInteger(GL_PACK_ROW_LENGTH);
        skipRows = GetInteger(GL_PACK_SKIP_ROWS);
        skipPixels = GetInteger(GL_PACK_SKIP_PIXELS);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(bindTarget, framebuffer);
    glFramebufferRenderbuffer(bindTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = glCheckFramebufferStatus(bindTarget) == GL_FRAMEBUFFER_COMPLETE;
    std::vector<uint8_t> bottomUp;
    if (complete)
    {
        bottomUp.resize(static_cast<size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    }
    glBindFramebuffer(bindTarget, readBinding);
    glDeleteFramebuffers(1, &framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (es3)
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    }
    if (!complete)
        return false;

    // GL's first row is the bottom one.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.rgba.data() + y * rowBytes, bottomUp.data() + (height - 1 - y) * rowBytes, rowBytes);
    return true;
}
} // namespace host::gl
