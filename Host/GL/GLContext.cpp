#include "Host/GL/GLContext.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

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

// One display for the process; it lives until the process ends.
const DisplayState& GetDisplay()
{
    static DisplayState state;
    static std::once_flag once;
    std::call_once(once, [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
        {
            state.error = "EGL: eglGetPlatformDisplayEXT is unavailable, no surfaceless display can be opened";
            return;
        }
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
        {
            state.error = EGLFailure("opening the surfaceless display");
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor))
        {
            state.error = EGLFailure("eglInitialize on the surfaceless display");
            return;
        }
        // No config of this platform carries the ES3 bit, so contexts are made without one.
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context"))
        {
            state.error = "EGL: the surfaceless display lacks EGL_KHR_no_config_context";
            eglTerminate(display);
            return;
        }
        state.display = display;
    });
    return state;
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
} // namespace

int Layer::PixelWidth() const { return static_cast<int>(std::lround(width * contentsScale)); }
int Layer::PixelHeight() const { return static_cast<int>(std::lround(height * contentsScale)); }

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
    const GLint drawBinding = GetInteger(GL_FRAMEBUFFER_BINDING);
    const GLint readBinding = m_API >= 3 ? GetInteger(GL_READ_FRAMEBUFFER_BINDING) : drawBinding;
    GLfloat clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    GLboolean colorMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    const bool discard = m_API >= 3 && glIsEnabled(GL_RASTERIZER_DISCARD);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        glClearColor(0, 0, 0, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        if (discard)
            glDisable(GL_RASTERIZER_DISCARD);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDeleteFramebuffers(1, &framebuffer);

    if (m_API >= 3)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawBinding);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readBinding);
    }
    else
        glBindFramebuffer(GL_FRAMEBUFFER, drawBinding);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    SetEnabled(GL_SCISSOR_TEST, scissor);
    if (m_API >= 3)
        SetEnabled(GL_RASTERIZER_DISCARD, discard);
    return complete;
}

bool Context::PresentRenderbuffer(uint32_t target)
{
    if (t_Current != this || target != GL_RENDERBUFFER || GetInteger(GL_RENDERBUFFER_BINDING) == 0)
        return false;
    glFlush();
    if (!m_Sink)
        return true;
    Frame frame;
    if (!ReadBoundRenderbuffer(frame))
        return false;
    m_Sink(frame);
    return true;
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
