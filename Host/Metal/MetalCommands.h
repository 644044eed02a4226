#pragma once
// Command queues, command buffers and the encoders that record into them. A named worker
// thread of the device runs committed buffers in each queue's order: load and store actions,
// blits and mipmaps are carried out on the CPU; draws and dispatches are recorded with a
// snapshot of the bound state, not executed. Then the buffer's handlers run there. Misuse is
// refused as a validation layer does: nothing is touched and the buffer ends with status error.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <type_traits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Host/Metal/MetalDevice.h"

namespace host::metal
{
class CommandBuffer;

enum CommandBufferStatus : uint32_t
{
    kStatusNotEnqueued = 0,
    kStatusEnqueued = 1,
    kStatusCommitted = 2,
    kStatusScheduled = 3,
    kStatusCompleted = 4,
    kStatusError = 5,
};
enum LoadAction : uint32_t
{
    kLoadActionDontCare = 0,
    kLoadActionLoad = 1,
    kLoadActionClear = 2,
};
enum StoreAction : uint32_t
{
    kStoreActionDontCare = 0,
    kStoreActionStore = 1,
    kStoreActionMultisampleResolve = 2,
    kStoreActionStoreAndMultisampleResolve = 3,
    kStoreActionUnknown = 4,
};
// What don't-care contents become, repeated over every byte of the image.
constexpr uint32_t kDontCareMarker = 0xDEADBEEFu;

struct RenderPassAttachmentDescriptor
{
    Ref<Texture> texture;
    uint32_t level = 0, slice = 0, depthPlane = 0;
    uint32_t loadAction = kLoadActionDontCare;
    uint32_t storeAction = kStoreActionDontCare;
    Ref<Texture> resolveTexture;
    uint32_t resolveLevel = 0, resolveSlice = 0;
};

// What a pass descriptor holds; the buffer keeps a copy of it per pass.
struct RenderPassAttachments
{
    static constexpr int kColorAttachments = 8;
    struct Color : RenderPassAttachmentDescriptor
    {
        std::array<double, 4> clearColor{0, 0, 0, 1};
    };
    struct Depth : RenderPassAttachmentDescriptor
    {
        double clearDepth = 1.0;
    };
    struct Stencil : RenderPassAttachmentDescriptor
    {
        uint32_t clearStencil = 0;
    };
    std::array<Color, kColorAttachments> colorAttachments;
    Depth depthAttachment;
    Stencil stencilAttachment;
};

struct RenderPassDescriptor : Object, RenderPassAttachments
{
};

enum class EncoderKind : uint8_t
{
    kRender,
    kCompute,
    kBlit,
};

// The state bound on an encoder when a draw or dispatch was recorded.
struct BoundState
{
    struct Binding
    {
        Ref<Object> object;
        uint64_t offset = 0;
    };
    // Stage 0 vertex (or compute), 1 fragment; index -> binding.
    std::map<uint32_t, Binding> buffers[2];
    std::map<uint32_t, Binding> textures[2];
    std::map<uint32_t, Binding> samplers[2];
    std::map<std::string, int64_t> values;
    Ref<Object> pipelineState, depthStencilState;
};

struct RecordedCommand
{
    EncoderKind encoder;
    std::string name;
    std::vector<int64_t> args;
    std::vector<Ref<Object>> objects;
    BoundState state; // draws and dispatches
};

template <class T>
Object* const* Objects(T* const* objects)
{
    static_assert(std::is_base_of_v<Object, T>);
    return reinterpret_cast<Object* const*>(objects);
}

class CommandEncoder : public Object
{
public:
    void endEncoding();
    bool IsOpen() const { return m_Open; }
    EncoderKind Kind() const { return m_Kind; }

protected:
    CommandEncoder(CommandBuffer& buffer, EncoderKind kind) : m_Buffer(&buffer), m_Kind(kind) {}
    // False (and the buffer marked failed) when the encoder was ended already.
    bool CheckOpen(const char* call);
    void Record(RecordedCommand command);
    void Fail(const std::string& description);
    // One call binding a run of textures (kind 1) or sampler states (kind 2) of a stage.
    void BindRun(int stage, int kind, Object* const* objects, uint32_t first, uint32_t count, const char* call);
    CommandBuffer* m_Buffer; // the buffer outlives its encoders' recording
    EncoderKind m_Kind;
    bool m_Open = true;
    BoundState m_State;
};

class RenderCommandEncoder : public CommandEncoder
{
public:
    RenderCommandEncoder(CommandBuffer& buffer, const RenderPassDescriptor& descriptor);
    void setVertexBuffer(Buffer* buffer, uint64_t offset, uint32_t index);
    void setFragmentBuffer(Buffer* buffer, uint64_t offset, uint32_t index);
    void setVertexBufferOffset(uint64_t offset, uint32_t index);
    void setFragmentBufferOffset(uint64_t offset, uint32_t index);
    // One call binding buffers first .. first + count - 1 with their offsets.
    void setVertexBuffers(Buffer* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count);
    void setFragmentBuffers(Buffer* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count);
    void setFrontFacingWinding(uint32_t winding) { setValue("frontFacingWinding", winding); }
    void setTriangleFillMode(uint32_t mode) { setValue("triangleFillMode", mode); }
    void setDepthClipMode(uint32_t mode) { setValue("depthClipMode", mode); }
    // Kept as "depthBias", "depthSlopeScale" and "depthBiasClamp" in thousandths.
    void setDepthBias(float bias, float slopeScale, float clamp);
    void setVertexTexture(Texture* texture, uint32_t index);
    void setFragmentTexture(Texture* texture, uint32_t index);
    void setVertexTextures(Texture* const* textures, uint32_t first, uint32_t count) { BindRun(0, 1, Objects(textures), first, count, "setVertexTextures"); }
    void setFragmentTextures(Texture* const* textures, uint32_t first, uint32_t count) { BindRun(1, 1, Objects(textures), first, count, "setFragmentTextures"); }
    void setVertexSamplerState(SamplerState* sampler, uint32_t index) { BindRun(0, 2, Objects(&sampler), index, 1, "setVertexSamplerState"); }
    void setFragmentSamplerState(SamplerState* sampler, uint32_t index) { BindRun(1, 2, Objects(&sampler), index, 1, "setFragmentSamplerState"); }
    void setVertexSamplerStates(SamplerState* const* samplers, uint32_t first, uint32_t count) { BindRun(0, 2, Objects(samplers), first, count, "setVertexSamplerStates"); }
    void setFragmentSamplerStates(SamplerState* const* samplers, uint32_t first, uint32_t count)
    {
        BindRun(1, 2, Objects(samplers), first, count, "setFragmentSamplerStates");
    }
    // Any other piece of state (cull mode, stencil reference...), kept by name for snapshots.
    void setValue(const char* name, int64_t value);
    void setRenderPipelineState(RenderPipelineState* state);
    void setDepthStencilState(DepthStencilState* state);
    void setStencilReferenceValue(uint32_t value) { setValue("stencilReferenceValue", value); }
    void setCullMode(uint32_t mode) { setValue("cullMode", mode); }
    // Kept as the values "viewport.x", ".y", ".width" and ".height" (whole pixels).
    void setViewport(double x, double y, double width, double height, double znear, double zfar);
    void setScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void drawPrimitives(uint32_t primitive, uint32_t vertexStart, uint32_t vertexCount, uint32_t instanceCount);
    void drawIndexedPrimitives(uint32_t primitive, uint32_t indexCount, uint32_t indexType, Buffer* indexBuffer, uint64_t indexOffset,
                               uint32_t instanceCount);
    // The arguments are read by the GPU: a draw recorded with the arguments' buffer and offset.
    void drawPrimitivesIndirect(uint32_t primitive, Buffer* indirectBuffer, uint64_t indirectOffset);
    void drawIndexedPrimitivesIndirect(uint32_t primitive, uint32_t indexType, Buffer* indexBuffer, uint64_t indexOffset, Buffer* indirectBuffer,
                                       uint64_t indirectOffset);
    // Kept as "tessellationFactorScale" in thousandths.
    void setTessellationFactorScale(float scale);
    // The per-patch factors the patches read, `instanceStride` bytes apart per instance.
    void setTessellationFactorBuffer(Buffer* buffer, uint64_t offset, uint64_t instanceStride);
    // Patches of `controlPoints` each; no patch index buffer is supported by the host.
    void drawPatches(uint32_t controlPoints, uint32_t patchStart, uint32_t patchCount, Buffer* patchIndexBuffer, uint64_t patchIndexOffset,
                     uint32_t instanceCount, uint32_t baseInstance);
    void setColorStoreAction(uint32_t action, uint32_t index);
    void setDepthStoreAction(uint32_t action);
    void setStencilStoreAction(uint32_t action);

private:
    void Bind(int stage, bool texture, Object* object, uint64_t offset, uint32_t index, uint32_t limit, const char* call);
    void BindBufferRun(int stage, Buffer* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count, const char* call);
    void BindOffset(int stage, uint64_t offset, uint32_t index, const char* call);
};

class ComputeCommandEncoder : public CommandEncoder
{
public:
    explicit ComputeCommandEncoder(CommandBuffer& buffer) : CommandEncoder(buffer, EncoderKind::kCompute) {}
    void setBuffer(Buffer* buffer, uint64_t offset, uint32_t index);
    void setTexture(Texture* texture, uint32_t index);
    void setTextures(Texture* const* textures, uint32_t first, uint32_t count) { BindRun(0, 1, Objects(textures), first, count, "setTextures"); }
    void setSamplerState(SamplerState* sampler, uint32_t index) { BindRun(0, 2, Objects(&sampler), index, 1, "setSamplerState"); }
    void setSamplerStates(SamplerState* const* samplers, uint32_t first, uint32_t count) { BindRun(0, 2, Objects(samplers), first, count, "setSamplerStates"); }
    void setValue(const char* name, int64_t value);
    void dispatchThreadgroups(std::array<uint32_t, 3> groups, std::array<uint32_t, 3> threadsPerGroup);
    void setComputePipelineState(ComputePipelineState* state);
    // The grid a stage-input kernel reads its vertex streams over.
    void setStageInRegion(std::array<uint32_t, 3> origin, std::array<uint32_t, 3> size);
    // The group counts are three words the GPU reads at the offset.
    void dispatchThreadgroupsWithIndirectBuffer(Buffer* indirectBuffer, uint64_t indirectOffset, std::array<uint32_t, 3> threadsPerGroup);
};

class BlitCommandEncoder : public CommandEncoder
{
public:
    explicit BlitCommandEncoder(CommandBuffer& buffer) : CommandEncoder(buffer, EncoderKind::kBlit) {}
    void copyFromBuffer(Buffer* source, uint64_t sourceOffset, Buffer* destination, uint64_t destinationOffset, uint64_t size);
    // Rows of `bytesPerRow` from the buffer into a region of one level and slice.
    void copyFromBufferToTexture(Buffer* source, uint64_t sourceOffset, uint64_t bytesPerRow, uint32_t width, uint32_t height, Texture* destination,
                                 uint32_t slice, uint32_t level, uint32_t x, uint32_t y);
    void copyFromTextureToBuffer(Texture* source, uint32_t slice, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                 Buffer* destination, uint64_t destinationOffset, uint64_t bytesPerRow);
    // A box of depth planes z .. z + depth - 1 (of a volume; one plane otherwise), each plane
    // `bytesPerImage` after the last in the buffer.
    void copyFromTextureToBuffer(Texture* source, uint32_t slice, uint32_t level, uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height,
                                 uint32_t depth, Buffer* destination, uint64_t destinationOffset, uint64_t bytesPerRow, uint64_t bytesPerImage);
    void copyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t sourceX, uint32_t sourceY, uint32_t width,
                         uint32_t height, Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX,
                         uint32_t destinationY);
    void fillBuffer(Buffer* buffer, uint64_t offset, uint64_t length, uint8_t value);
    // Every level below the first from the one above it, by a 2x2 box filter.
    void generateMipmapsForTexture(Texture* texture);
};

class CommandQueue : public Object
{
public:
    explicit CommandQueue(Device& device);
    ~CommandQueue() override;
    // A new buffer (the caller owns the reference).
    CommandBuffer* commandBuffer();
    Device& GetDevice() { return *m_Device; }

private:
    // The device outlives its queues: its worker finishes their committed buffers first.
    Device* m_Device;
};

using CommandBufferHandler = std::function<void(CommandBuffer&)>;
class MetalLayer;

// One of a layer's drawables: its texture, handed out by nextDrawable and back in the layer's
// pool once nothing but the layer holds it.
class Drawable : public Object
{
public:
    Drawable(MetalLayer& layer, Ref<Texture> texture, uint64_t id) : m_Layer(&layer), m_Texture(std::move(texture)), m_ID(id) {}
    Texture* texture() const { return m_Texture.Get(); }
    MetalLayer& layer() const { return *m_Layer; }
    uint64_t drawableID() const { return m_ID; }

private:
    MetalLayer* m_Layer; // the layer outlives its drawables' presentation
    Ref<Texture> m_Texture;
    uint64_t m_ID;
};

// The view's Metal layer: three drawables of its size and format; while all three are out
// (held, or waiting for their presentation) nextDrawable waits for one to come back, up to the
// timeout (one second; none without the timeout), and answers null after it.
class MetalLayer : public Object
{
public:
    static constexpr int kDrawables = 3;
    void setDevice(Device* device);
    Device* device() const { return m_Device.Get(); }
    void setPixelFormat(uint32_t format);
    uint32_t pixelFormat() const { return m_PixelFormat; }
    void setFramebufferOnly(bool only) { m_FramebufferOnly = only; }
    bool framebufferOnly() const { return m_FramebufferOnly; }
    void setDrawableSize(uint32_t width, uint32_t height);
    uint32_t drawableWidth() const { return m_Width; }
    uint32_t drawableHeight() const { return m_Height; }
    void setPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
    void setDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
    // The caller owns the returned drawable; null when none came back in time.
    Drawable* nextDrawable();
    void setAllowsNextDrawableTimeout(bool allows);
    // How long nextDrawable waits with the timeout allowed (tests make it 0: answer at once).
    void SetNextDrawableTimeout(std::chrono::milliseconds timeout);
    // Runs on the GPU's thread for each drawable presented, in presentation order.
    void SetPresentedHandler(std::function<void(Drawable&)> handler);
    uint64_t PresentedCount() const;
    std::mutex& Lock() { return m_Mutex; }

private:
    friend class CommandBuffer;
    void Presented(Drawable& drawable);
    // A command buffer let go of drawables of this layer.
    void DrawablesReleased();
    Ref<Drawable>* FreeSlot();
    mutable std::mutex m_Mutex;
    std::condition_variable m_Released;
    bool m_AllowsTimeout = true;
    std::chrono::milliseconds m_Timeout{1000};
    Ref<Device> m_Device;
    uint32_t m_PixelFormat = 80, m_Width = 0, m_Height = 0;
    bool m_FramebufferOnly = true, m_PresentsWithTransaction = false, m_DrawsAsynchronously = false;
    Ref<Drawable> m_Drawables[kDrawables];
    uint64_t m_NextID = 1, m_Presented = 0;
    std::function<void(Drawable&)> m_OnPresented;
};

class CommandBuffer : public Object
{
public:
    CommandBuffer(CommandQueue& queue);
    ~CommandBuffer() override;

    uint32_t status() const;
    // Empty unless the status is error.
    std::string error() const;
    double GPUStartTime() const;
    double GPUEndTime() const;
    CommandQueue& commandQueue() { return *m_Queue; }

    void enqueue();
    void commit();
    void addScheduledHandler(CommandBufferHandler handler);
    void addCompletedHandler(CommandBufferHandler handler);
    void waitUntilScheduled();
    void waitUntilCompleted();

    // Shows the drawable once this buffer has run.
    void presentDrawable(Drawable* drawable);
    // The caller owns the returned encoder; opening one while another is open is refused.
    RenderCommandEncoder* renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor);
    ComputeCommandEncoder* computeCommandEncoder();
    BlitCommandEncoder* blitCommandEncoder();

    // What was recorded, in order; a render pass starts with its "beginRenderPass" entry.
    std::vector<RecordedCommand> RecordedCommands() const;

private:
    friend class CommandEncoder;
    friend class RenderCommandEncoder;
    friend class ComputeCommandEncoder;
    friend class BlitCommandEncoder;
    friend class CommandWorker;
    bool BeginEncoder(const char* call);
    void EncoderEnded() { m_OpenEncoder = false; }
    void Record(RecordedCommand command);
    void Fail(const std::string& description);
    void Execute(const std::string& injectedFailure);
    void Finish(const std::string& error);
    void RunCommands();

    Ref<CommandQueue> m_Queue;
    Device* m_Device;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint32_t m_Status = kStatusNotEnqueued;
    std::string m_Error;
    std::string m_ValidationError;
    double m_Start = 0, m_End = 0;
    bool m_OpenEncoder = false;
    std::vector<RecordedCommand> m_Commands;
    std::vector<RenderPassAttachments> m_Passes; // by the "beginRenderPass" entries' first argument
    std::vector<CommandBufferHandler> m_Scheduled, m_Completed;
    std::vector<Ref<Drawable>> m_Presents;
    bool m_HandlersDone = false;
};

// The device's GPU: runs committed buffers of every queue in enqueue order on its own thread.
class CommandWorker
{
public:
    CommandWorker();
    ~CommandWorker();
    // While held, committed buffers wait; releasing lets the worker run them.
    void Hold();
    void Release();
    // The next buffer to run completes with status error and this description, doing nothing.
    void FailNextBuffer(const std::string& description);
    // Blocks until every committed buffer has run.
    void Drain();
    size_t BuffersRun() const;
    // While kept, each buffer run is held on to, in the order run, with its recorded commands.
    void KeepRunBuffers(bool keep);
    std::vector<Ref<CommandBuffer>> RunBuffers() const;

private:
    friend class CommandBuffer;
    void Enqueue(CommandBuffer* buffer);
    void Committed();
    void Run();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Idle;
    std::map<CommandQueue*, std::deque<CommandBuffer*>> m_Queues; // strong references
    bool m_Held = false, m_Stop = false, m_Busy = false;
    std::string m_FailNext;
    size_t m_Run = 0;
    bool m_Keep = false;
    std::vector<Ref<CommandBuffer>> m_Kept;
    std::thread m_Thread;
};
} // namespace host::metal
