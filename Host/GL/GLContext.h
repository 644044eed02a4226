#pragma once
// The host's GL contexts: OpenGL ES contexts on an EGL display of Mesa's surfaceless platform (or
// a desktop window's, chosen first), grouped by sharing, each thread's current one, the
// layer-backed colour renderbuffer and its present with an optional read-back of the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host::gl
{
// A drawable layer: its size in points and how many pixels one point holds.
struct Layer
{
    double width = 0, height = 0;
    double contentsScale = 1;
    int PixelWidth() const;
    int PixelHeight() const;
};

// A frame read back at present: RGBA8, top row first.
struct Frame
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
using FrameSink = std::function<void(const Frame&)>;

// A rectangle in pixels, its origin at the top left.
struct Placement
{
    int x = 0, y = 0, width = 0, height = 0;
};
// The largest rectangle of width:height's aspect inside an area, centred (the bars around it
// split evenly, the odd pixel to the right and below); empty when either size is.
Placement FitKeepingAspect(int width, int height, int areaWidth, int areaHeight);

// A desktop window the presented frames are copied to, as EGL's platform calls take it.
struct PresentWindow
{
    uint32_t platform = 0;         // EGL_PLATFORM_X11_KHR or EGL_PLATFORM_WAYLAND_KHR
    void* nativeDisplay = nullptr; // null: the platform's default one
    void* nativeWindow = nullptr;  // X11: a pointer to the window's id; Wayland: a wl_egl_window
    int32_t nativeVisual = 0;      // X11: the window's visual id, so the surface's config matches it
};
// Makes the window's display the one every context lives on, and each present copy the frame
// onto the window, fitted with its aspect kept, and swap. Before the first context only; false
// with a message when that has passed or EGL cannot open the window's display.
bool UsePresentWindow(const PresentWindow& window, std::string* error);
// What the presents to the window cost: their count, the seconds spent in them (flush, read-back
// and copy included) and the monotonic clock's seconds at the first one's start and the last one's end.
struct PresentWindowStats
{
    uint64_t presents = 0;
    double seconds = 0, firstStart = 0, lastEnd = 0;
};
PresentWindowStats GetPresentWindowStats();
// Called on the presenting thread at the end of each present to the window, with the monotonic
// clock's seconds then; null stops it. Set before the first present and kept to the end.
void SetPresentObserver(void (*observer)(double endSeconds));

// Any GL or EGL entry point by name; null when the driver has none.
using ProcAddress = void (*)();
ProcAddress GetProcAddress(const char* name);

class Context
{
public:
    // An OpenGL ES context of API 2 or 3, sharing its objects with `share` when given.
    // Null with a message in `error` when EGL cannot give one.
    static std::unique_ptr<Context> Create(int api, Context* share = nullptr, std::string* error = nullptr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    int GetAPI() const { return m_API; }
    // Contexts that share objects report the same group.
    const void* GetSharegroup() const { return m_Sharegroup.get(); }

    // Makes `context` this thread's current context (null releases it); false when EGL refuses.
    static bool SetCurrent(Context* context);
    static Context* GetCurrent();

    // Allocates GL_RGBA8 storage at the layer's pixel size for the renderbuffer bound to
    // `target`, cleared to opaque black; GL state is left as it was. Needs this context current.
    bool RenderbufferStorageFromLayer(uint32_t target, const Layer& layer);
    // Flushes, hands the bound renderbuffer's pixels to the frame sink when one is set, and
    // copies them onto the present window when there is one.
    bool PresentRenderbuffer(uint32_t target);
    void SetFrameSink(FrameSink sink) { m_Sink = std::move(sink); }

private:
    Context(int api, void* eglContext, std::shared_ptr<int> sharegroup);
    bool ReadBoundRenderbuffer(Frame& frame);
    bool PresentToWindow();

    int m_API;
    void* m_EGLContext;
    std::shared_ptr<int> m_Sharegroup;
    FrameSink m_Sink;
};
} // namespace host::gl
