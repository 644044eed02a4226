#pragma once
// The host's GL contexts: OpenGL ES contexts on an EGL display of Mesa's surfaceless platform,
// grouped by sharing, each thread's current one, the layer-backed colour renderbuffer and its
// present with an optional read-back of the frame.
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
    // Flushes, and hands the bound renderbuffer's pixels to the frame sink when one is set.
    bool PresentRenderbuffer(uint32_t target);
    void SetFrameSink(FrameSink sink) { m_Sink = std::move(sink); }

private:
    Context(int api, void* eglContext, std::shared_ptr<int> sharegroup);
    bool ReadBoundRenderbuffer(Frame& frame);

    int m_API;
    void* m_EGLContext;
    std::shared_ptr<int> m_Sharegroup;
    FrameSink m_Sink;
};
} // namespace host::gl
