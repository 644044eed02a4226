#pragma once
// The one object every GL call of the OpenGL ES back end goes through: the entry-point table,
// the cache of GL state already set, and which platform context is current. The device embeds
// it; GetLiveGLWrapper reaches the one initialised last.
#include <memory>
#include <thread>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/PlatformContextGLES.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

struct SamplerStateGLES;

class ContextRegistryGLES;
class TranslationTablesGLES;

// The GL capabilities the cache tracks, one bit each of the enabled-capabilities mask.
enum CapabilityBitGLES : int32_t
{
    kCapBlend,
    kCapCullFace,
    kCapDebugOutput,
    kCapDebugOutputSynchronous,
    kCapDepthTest,
    kCapDither,
    kCapFramebufferSRGB,
    kCapLineSmooth,
    kCapMultisample,
    kCapPolygonOffsetFill,
    kCapPolygonOffsetLine,
    kCapRasterizerDiscard,
    kCapSampleAlphaToCoverage,
    kCapScissorTest,
    kCapStencilTest,
    kCapTextureCubeMapSeamless,
    kCapProgramPointSize,
    kCapDepthClamp,
    kCapabilityBitCount
};
GLenum GetCapabilityEnumGLES(CapabilityBitGLES bit);

// Stencil state in GL values: per face {function, pass, fail, depth-fail} (front, then back).
struct StencilStateGLES
{
    uint8_t enable = 0, readMask = 0xFF, writeMask = 0xFF;
    uint16_t front[4] = {GL_ALWAYS, GL_KEEP, GL_KEEP, GL_KEEP};
    uint16_t back[4] = {GL_ALWAYS, GL_KEEP, GL_KEEP, GL_KEEP};
};

// Engine primitive topologies 0-5 and memory-barrier bits 0-12 to GL.
GLenum GetTopologyGLES(int32_t topology);
GLbitfield GetMemoryBarrierBitGLES(int32_t bit);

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
    int32_t cullMode = 0;
    int32_t patchVertices = 0;
    const StencilStateGLES* stencilState = nullptr;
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

    // Cached GL state: with the cache valid, a call that would change nothing is not made.
    // Forgets everything and sends the whole state again; the cache is valid afterwards.
    void ResetStateCache(ContextRegistryGLES& registry);
    void UseProgram(GLuint program, bool hasTessellation);
    void Enable(CapabilityBitGLES bit);
    void Disable(CapabilityBitGLES bit);
    void ActiveTexture(int32_t unit);
    void BindTexture(GLuint name, GLenum target); // on the active unit
    void BindTextureOnUnit(int32_t unit, GLuint name, GLenum target);
    void BindSampler(int32_t unit, GLuint sampler);
    void BindBuffer(int32_t targetIndex, GLuint name); // 0-5: element array ... draw indirect
    void BindElementArrayBuffer(GLuint name) { BindBuffer(0, name); }
    void BindUniformBuffer(int32_t index, GLuint name);
    void BindTransformFeedbackBuffer(int32_t index, GLuint name);
    void BindShaderStorageBuffer(int32_t index, GLuint name);
    void BindAtomicCounterBuffer(int32_t index, GLuint name);
    // Slot 0 draw, 1 read.
    void BindFramebuffer(int32_t slot, const ContextBoundName& framebuffer);
    void SetVertexAttribute(int32_t index, GLuint buffer, int32_t format, int32_t components, uint32_t stride, uint64_t offset);
    void DisableVertexAttribute(int32_t index);
    void SetPatchVertices(int32_t count);
    // Skipped when both the state and the reference are the ones set last, even before a reset.
    void SetStencilState(const StencilStateGLES* state, int32_t reference);
    void SetWireframe(bool on);
    void SetCullMode(int32_t mode); // 0 off, 1 front, 2 back
    void SetClipDistances(uint32_t mask);

    void DrawArrays(int32_t topology, GLint first, GLsizei count, GLsizei instances);
    void DrawElements(int32_t topology, uint64_t indexOffset, GLsizei indexCount, GLint baseVertex, GLsizei instances, int32_t indexSize);
    void DrawTransformFeedback(int32_t topology, GLuint buffer, GLsizei count);
    void DrawArraysIndirect(int32_t topology, GLuint buffer, uint64_t offset);
    void DrawElementsIndirect(int32_t topology, GLuint buffer, uint64_t offset, int32_t indexSize);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    void DispatchComputeIndirect(GLuint buffer, uint64_t offset);
    void Clear(GLbitfield flags, const float color[4], bool alphaOnly, GLint stencil, float depth);
    void Submit(int32_t mode); // 0 flush, 1 finish
    GLint GetInteger(GLenum name) const;
    void SetObjectLabel(int32_t kind, GLuint name, const char* label);
    void GetObjectLabel(int32_t kind, GLuint name, GLsizei size, char* out);

    // GL buffer objects. Uploads bind to the capabilities' fixed target index (the requested
    // one on Mali); returns the GL target used.
    GLenum BindBufferForUpload(GLuint name, int32_t targetIndex);
    void UnbindBufferForUpload(int32_t targetIndex);
    GLuint CreateBuffer(int32_t targetIndex, GLsizeiptr size, const void* data, GLenum hint);
    // Unbinds the name from every cached binding first; the name becomes kNoGLName.
    void DeleteBuffer(GLuint& name);
    void BufferData(GLuint name, int32_t targetIndex, GLsizeiptr size, const void* data, GLenum hint);
    void BufferSubData(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint name, int32_t targetIndex);
    void FlushMappedBufferRange(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr length);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset, GLsizeiptr size);
    // Fills the range with zero bytes.
    void ClearBuffer(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr length);

    // Texture objects. Every operation that binds a texture restores the active unit's
    // previous binding afterwards.
    GLuint GenTexture();
    GLuint CreateTexture(GraphicsFormat format, int32_t mips, int32_t samples, int32_t width, int32_t height, int32_t depth);
    // Returns the mip count the texture has (at least one block on its smallest level).
    int32_t AllocateTextureStorage(GLuint name, GLenum target, GraphicsFormat format, int32_t mips, int32_t samples, int32_t width,
                                   int32_t height, int32_t depth);
    // Names 0 and kNoGLName do nothing; the name becomes kNoGLName.
    void DeleteTexture(GLuint& name);
    void UnbindTextureEverywhere(GLuint name);
    void UploadImage(GLuint name, GLenum target, int32_t faceOrLayer, GraphicsFormat format, int32_t level, int32_t width, int32_t height,
                     int32_t depth, GLsizei imageSize, const void* data);
    void UploadSubImage(GLuint name, GLenum target, GraphicsFormat format, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
                        int32_t height, int32_t depth, GLsizei imageSize, const void* data);
    void GenerateMipmaps(GLuint name, GLenum target);
    // On the texture bound to the target of the active unit.
    void ApplySamplerState(GLenum target, const SamplerStateGLES& state, bool srgbDecode);
    // Swizzle sources: 0 red, 1 green, 2 blue, 3 alpha, 4 zero, 5 one.
    void SetSwizzle(GLenum target, int32_t r, int32_t g, int32_t b, int32_t a);
    // False, with a message, when the size is not a multiple of the format's tile size.
    bool CreateSparseTexture(GLenum target, int32_t mips, GraphicsFormat format, int32_t width, int32_t height, int32_t& tileWidth,
                             int32_t& tileHeight, int32_t& sparseLevels);
    void CommitSparsePages(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth, GLboolean commit);
    void AttachTextureBuffer(GLuint name, GraphicsFormat format, GLuint buffer);
    void CopyImage(GLuint source, GLenum sourceTarget, int32_t sourceLevel, int32_t sx, int32_t sy, int32_t sz, GLuint destination,
                   GLenum destinationTarget, int32_t destinationLevel, int32_t dx, int32_t dy, int32_t dz, int32_t width, int32_t height,
                   int32_t depth, int32_t mipCount, int32_t layerCount);
    GLenum GetTextureTarget(int32_t dimension, GLuint name);

    // A sampler object: filter 0 point, 1 bilinear, 2 trilinear; wraps 0 repeat, 1 clamp,
    // 2 mirror, 3 mirror once.
    GLuint CreateSamplerObject(GLenum target, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy);
    // Names 0 and kNoGLName do nothing; the name becomes kNoGLName.
    void DeleteSamplerObject(GLuint& name);

    const TranslationTablesGLES& GetTables() const { return *m_Tables; }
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
    bool IsEnabled(CapabilityBitGLES bit) const { return (m_Cache.enabledCapabilities >> bit) & 1; }
    GLenum DrawTopology(int32_t topology) const;

    // Per dimension 2-7, how the target of a texture is found; chosen on first use.
    using TargetQuery = GLenum (GLWrapperGLES::*)(int32_t dimension, GLuint name);
    GLenum ChooseTargetQuery(int32_t dimension, GLuint name);
    GLenum DefaultTarget(int32_t dimension, GLuint name);
    TargetQuery m_TargetQueries[6];

    std::unique_ptr<TranslationTablesGLES> m_Tables;
    std::unique_ptr<DebugMessageRecord> m_DebugMessages;
    StateCacheGLES m_Cache;
    PlatformContextGLES m_CurrentContext = kNoContext;
    std::thread::id m_OwnerThread;
    bool m_CacheValid = false;
};

// The wrapper initialised last, or null.
GLWrapperGLES* GetLiveGLWrapper();
