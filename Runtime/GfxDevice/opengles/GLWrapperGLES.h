#pragma once
// The one object every GL call of the OpenGL ES back end goes through: the entry-point table,
// the cache of GL state already set, and which platform context is current. The device embeds
// it; GetLiveGLWrapper reaches the one initialised last.
#include <memory>
#include <thread>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/PlatformContextGLES.h"

class ContextRegistryGLES;

// A context value with every bit set: it matches no platform context.
constexpr PlatformContextGLES kUnmatchedContext = ~PlatformContextGLES(0);

struct VertexAttributeCacheGLES
{
    uint32_t buffer = 0;
    uint16_t format = 0;
    uint8_t components = 0;
    uint32_t stride = 0xFFFFFFFFu;
    uint64_t offset = 0;
};

// GL state as last set through the wrapper; meaningful only once the cache is valid.
struct StateCacheGLES
{
    uint32_t program = 0;
    uint32_t programHasTessellation = 0;
    ContextBoundName framebuffers[2] = {{0, kUnmatchedContext}, {0, kUnmatchedContext}}; // draw, read
    ContextBoundName scratchFramebuffer;
    // Element array, array, copy-write, copy-read, dispatch-indirect, draw-indirect.
    uint32_t bufferTargets[6] = {};
    uint32_t uniformBuffers[64] = {};
    uint32_t transformFeedbackBuffers[4] = {};
    uint32_t storageBuffers[24] = {};
    uint32_t atomicCounterBuffers[8] = {};
    ContextBoundName vertexArray{0, kUnmatchedContext};
    VertexAttributeCacheGLES attributes[15];
    ContextBoundName defaultVertexArray{0, kUnmatchedContext};
    uint32_t enabledAttributes = 0;
    uint32_t cullMode = 0;
    uint32_t patchVertices = 0;
    const void* stencilState = nullptr;
    int32_t stencilReference = 0;
    uint32_t enabledCapabilities = 0;
    bool wireframe = false;
    uint32_t clipDistances = 0;
    int32_t activeTextureUnit = 0;
    uint32_t textures[32] = {};
    uint32_t textureTargets[32] = {};
    uint32_t samplers[32] = {};
};

class GLWrapperGLES : public FunctionTableGLES
{
public:
    GLWrapperGLES();
    ~GLWrapperGLES();
    GLWrapperGLES(const GLWrapperGLES&) = delete;
    GLWrapperGLES& operator=(const GLWrapperGLES&) = delete;

    // Loads the table for the current platform context and makes this the live wrapper. `level`
    // comes back lowered to what the context supports.
    void Init(ContextRegistryGLES& registry, int32_t& level, GLEntryPointResolver resolve = ResolveGLEntryPoint);

    // False, recording nothing, for kNoContext.
    bool SetCurrentContext(PlatformContextGLES context);
    PlatformContextGLES GetCurrentContext() const { return m_CurrentContext; }

    // Asks the driver afresh, so the platform shell can test names the bits do not know.
    bool HasExtension(const char* name) const;
    // 0 vendor, 1 renderer, 2 version, 3 shading-language version.
    const char* GetString(int index) const;

    // The GL name to pass for an object of some context: an object of another context becomes
    // a name that denotes nothing, so it is never touched by accident.
    uint32_t NameInCurrentContext(const ContextBoundName& object) const;
    ContextBoundName GenVertexArray();
    bool IsVertexArray(const ContextBoundName& vertexArray);
    void BindVertexArray(const ContextBoundName& vertexArray);

    bool IsCacheValid() const { return m_CacheValid; }
    const StateCacheGLES& GetStateCache() const { return m_Cache; }
    std::thread::id GetOwnerThread() const { return m_OwnerThread; }

private:
    // Handed to the driver's debug-message callback.
    struct DebugMessageRecord
    {
        GLWrapperGLES* wrapper;
        uintptr_t words[3];
    };
    std::unique_ptr<DebugMessageRecord> m_DebugMessages;
    StateCacheGLES m_Cache;
    PlatformContextGLES m_CurrentContext = kNoContext;
    std::thread::id m_OwnerThread;
    bool m_CacheValid = false;
};

// The wrapper initialised last, or null.
GLWrapperGLES* GetLiveGLWrapper();
