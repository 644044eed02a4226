#pragma once
// The memory CPU-built geometry is written into each frame: every thread that writes geometry
// owns one shared vertex and one shared index buffer that chunks are cut from (appended behind
// each other, or started over each time in discard mode), and whole transient buffers are
// handed out for one frame and recycled at its sync point. SharedGeometryVBO is the device's
// DynamicVBO over them, with quads emulated by triangles where the device draws none.
#include <cstdint>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;

enum SharedGeometryMode : int32_t
{
    kSharedGeometryDiscard = 1,
    kSharedGeometryAppend = 2,
    kSharedGeometryUndecided = 5,
};

// A reference to dynamic buffer memory; its usage is the buffer target (1 vertex, 2 index). One
// that is not standalone names the executing
// thread's shared buffer of its usage, whichever that is when it is used.
struct DynamicBufferRef
{
    GfxBuffer* buffer = nullptr;
    bool standalone = false;
    uint32_t usage = 0;
    void* scratch = nullptr;
    void* mapped = nullptr;
};

struct ThreadSharedGeometry
{
    AtomicNode* link = nullptr; // the global list's link comes first
    GfxDevice* device = nullptr;
    GfxSharedGeometryRange vertex;
    GfxSharedGeometryRange index;
};

// Sizes of shared and transient buffers.
enum : uint32_t
{
    kSharedVertexBufferMinimum = 1u << 20,
    kSharedVertexBufferGranularity = 64u << 10,
    kSharedIndexBufferMinimum = 128u << 10,
    kSharedIndexBufferGranularity = 2u << 10,
    kQuadEmulationBatchVertices = 16384,
    // The update mode of shared buffers in append mode: new storage only for writes at 0.
    kSharedGeometryStreamUsage = 2,
};

ThreadSharedGeometry& GetThreadSharedGeometry();
SharedGeometryMode GetSharedGeometryMode();
// The device kinds whose dynamic buffers take fresh scratch memory for every write.
bool UsesScratchGeometryBuffers(const GfxDevice& device);
// Reserves count x stride bytes in the calling thread's shared buffer of the usage; the
// range's write offset is the chunk's start. Null when no buffer could be made.
GfxSharedGeometryRange* ReserveSharedGeometry(GfxDevice& device, uint32_t usage, uint32_t count, uint32_t stride);
DynamicBufferRef ReserveSharedGeometryRef(GfxDevice& device, uint32_t usage, uint32_t count, uint32_t stride);
GfxBuffer* ResolveSharedBufferRef(const DynamicBufferRef& ref);
uint64_t GetSharedBufferOffset(const DynamicBufferRef& ref);

// A whole buffer for this frame.
DynamicBufferRef AcquireTransientGeometryBuffer(GfxDevice& device, uint32_t usage, uint32_t bytes);
// At the frame's sync point: this frame's transient buffers go back for reuse.
void RecycleTransientGeometryBuffers(GfxDevice& device);
// When the device goes: every transient and shared buffer is destroyed.
void ReleaseAllSharedGeometry(GfxDevice& device);
// Deletes every thread's shared buffers; the next reservation makes new ones.
void FreeSharedGeometryBuffers(GfxDevice& device);
// The device has already destroyed its buffers: the records forget them.
void ForgetSharedGeometryOf(const GfxDevice& device);
// Tests: the mode decision starts over.
void ResetSharedGeometryModeForTests();

class SharedGeometryVBO final : public DynamicVBO
{
public:
    explicit SharedGeometryVBO(GfxDevice& device);
    ~SharedGeometryVBO() override = default;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int32_t renderMode, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(VertexDeclaration* declaration) override;
    void FreeRetiredBuffers() override;

    GfxDevice& GetDevice() const { return m_Device; }
    int32_t GetRenderMode() const { return m_RenderMode; }
    uint32_t GetIndexCount() const { return m_IndexCount; }

private:
    void Fail();
    void ConvertQuads();

    DynamicBufferRef m_VertexRef;
    DynamicBufferRef m_IndexRef;
    uint64_t m_VertexOffset = 0, m_IndexOffset = 0;
    uint32_t m_VertexStride = 0, m_IndexSize = 0, m_VertexCount = 0, m_IndexCount = 0;
    int32_t m_RenderMode = 0;
    bool m_HasIndices = false;
    bool m_EmulatingQuads = false;
    GfxDevice& m_Device;
    dynamic_array<uint16_t> m_QuadIndices;
};
