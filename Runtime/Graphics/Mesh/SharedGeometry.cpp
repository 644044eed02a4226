#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include <algorithm>
#include <atomic>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Threads/LockFreeStack.h"

namespace
{
std::atomic<int32_t> s_Mode{kSharedGeometryUndecided};
LockFreeStack s_AllGeometry;
thread_local ThreadSharedGeometry* t_Geometry = nullptr;

// Transient buffers: handed out this frame, and free ones by usage (scratch devices only).
dynamic_array<DynamicBufferRef> s_InUse(kMemGfxDevice);
dynamic_array<DynamicBufferRef> s_FreeTransient[2] = {dynamic_array<DynamicBufferRef>(kMemGfxDevice), dynamic_array<DynamicBufferRef>(kMemGfxDevice)};

bool IsScratchKind(int32_t kind) { return kind == 13 || kind == 16 || kind == 18 || kind == 21 || kind == 22 || kind == 23; }
bool IsGLESKind(int32_t kind) { return kind == 8 || kind == 11 || kind == 17; }

uint64_t RoundUp(uint64_t value, uint64_t multiple) { return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple; }
uint32_t Granularity(uint32_t usage) { return usage == kGfxBufferTargetVertex ? kSharedVertexBufferGranularity : kSharedIndexBufferGranularity; }
uint32_t Minimum(uint32_t usage) { return usage == kGfxBufferTargetVertex ? kSharedVertexBufferMinimum : kSharedIndexBufferMinimum; }

void DecideMode(GfxDevice& device)
{
    int32_t expected = kSharedGeometryUndecided;
    if (!s_Mode.compare_exchange_strong(expected, kSharedGeometryAppend, std::memory_order_acq_rel))
        return;
    const int32_t kind = device.GetRenderer();
    // Without ranged mapping a GL buffer can only be orphaned whole.
    if (IsScratchKind(kind) || (IsGLESKind(kind) && !GetGraphicsCaps().gles.hasMapBufferRange))
        s_Mode.store(kSharedGeometryDiscard, std::memory_order_release);
}

void CreateSharedBuffer(GfxDevice& device, GfxSharedGeometryRange& range, uint32_t usage, uint64_t bytes, uint32_t stride)
{
    const uint32_t size = uint32_t(RoundUp(std::max<uint64_t>(bytes, Minimum(usage)), Granularity(usage)));
    void* scratch = nullptr;
    range.buffer = device.CreateDynamicBuffer(size, usage, usage == kGfxBufferTargetIndex ? 2 : stride, &scratch);
    range.scratch = scratch;
    // Appended chunks never overlap what earlier draws read, so the storage only needs
    // replacing when a reservation starts over at offset 0: the buffer is written as a stream
    // (update mode 2). As a dynamic buffer every chunk behind a draw would take new storage.
    if (range.buffer != nullptr && scratch == nullptr && GetSharedGeometryMode() == kSharedGeometryAppend)
        range.buffer->desc.usage = kSharedGeometryStreamUsage;
    if (range.buffer != nullptr && scratch == nullptr)
        device.UpdateBuffer(range.buffer, nullptr, size);
}

void DestroyDynamicBuffer(GfxDevice& device, GfxBuffer*& buffer, void*& scratch)
{
    scratch = nullptr; // the device's scratch memory goes with its buffer
    if (buffer != nullptr)
        device.DeleteBuffer(buffer);
    buffer = nullptr;
}

template <class Visit>
void ForEachThreadGeometry(Visit visit)
{
    // Records are never removed, so the chain can be walked while it is put back.
    AtomicNode* chain = s_AllGeometry.PopAll();
    AtomicNode* last = nullptr;
    for (AtomicNode* node = chain; node != nullptr; node = node->Next())
    {
        visit(*reinterpret_cast<ThreadSharedGeometry*>(node));
        last = node;
    }
    if (chain != nullptr)
        s_AllGeometry.PushRange(chain, last);
}
} // namespace

ThreadSharedGeometry& GetThreadSharedGeometry()
{
    if (t_Geometry == nullptr)
    {
        // Lives to process end: a thread's buffers may be drawn after it stopped writing.
        t_Geometry = VX_NEW(ThreadSharedGeometry, kMemGfxDevice);
        s_AllGeometry.Push(reinterpret_cast<AtomicNode*>(t_Geometry));
    }
    return *t_Geometry;
}

SharedGeometryMode GetSharedGeometryMode() { return SharedGeometryMode(s_Mode.load(std::memory_order_acquire)); }
void ResetSharedGeometryModeForTests() { s_Mode.store(kSharedGeometryUndecided); }

bool UsesScratchGeometryBuffers(const GfxDevice& device) { return IsScratchKind(device.GetRenderer()); }

GfxSharedGeometryRange* ReserveSharedGeometry(GfxDevice& device, uint32_t usage, uint32_t count, uint32_t stride)
{
    ThreadSharedGeometry& geometry = GetThreadSharedGeometry();
    if (geometry.device != &device)
    {
        // Buffers of another device are that device's; this one starts afresh.
        geometry.vertex = GfxSharedGeometryRange();
        geometry.index = GfxSharedGeometryRange();
        geometry.device = &device;
    }
    GfxSharedGeometryRange& range = usage == kGfxBufferTargetVertex ? geometry.vertex : geometry.index;
    const uint64_t bytes = uint64_t(count) * stride;
    if (range.buffer == nullptr)
    {
        DecideMode(device);
        CreateSharedBuffer(device, range, usage, bytes, stride);
        range.usedBytes = 0;
        if (range.buffer == nullptr)
            return nullptr;
        if (range.scratch == nullptr)
        {
            range.writeOffset = 0;
            range.usedBytes = bytes;
            return &range;
        }
    }
    if (range.scratch != nullptr)
    {
        device.AttachBufferRange(range.buffer, 0, uint32_t(bytes));
        range.writeOffset = 0;
        range.usedBytes = bytes;
        return &range;
    }
    if (GetSharedGeometryMode() == kSharedGeometryAppend)
    {
        // A whole number of vertices in: draws address the chunk by base vertex.
        const uint64_t offset = RoundUp(range.usedBytes, stride);
        if (offset + bytes <= range.buffer->desc.size)
        {
            range.writeOffset = offset;
            range.usedBytes = offset + bytes;
            return &range;
        }
    }
    if (bytes > range.buffer->desc.size)
    {
        device.DeleteBuffer(range.buffer);
        range.buffer = nullptr;
        CreateSharedBuffer(device, range, usage, bytes, stride);
        if (range.buffer == nullptr)
            return nullptr;
    }
    range.writeOffset = 0;
    range.usedBytes = bytes;
    return &range;
}

DynamicBufferRef ReserveSharedGeometryRef(GfxDevice& device, uint32_t usage, uint32_t count, uint32_t stride)
{
    DynamicBufferRef ref;
    if (GfxSharedGeometryRange* range = ReserveSharedGeometry(device, usage, count, stride))
    {
        ref.buffer = range->buffer;
        ref.scratch = range->scratch;
        ref.usage = usage;
    }
    return ref;
}

GfxBuffer* ResolveSharedBufferRef(const DynamicBufferRef& ref)
{
    if (ref.standalone || ref.usage == 0)
        return ref.buffer;
    ThreadSharedGeometry& geometry = GetThreadSharedGeometry();
    return (ref.usage == kGfxBufferTargetVertex ? geometry.vertex : geometry.index).buffer;
}

uint64_t GetSharedBufferOffset(const DynamicBufferRef& ref)
{
    if (ref.standalone || ref.usage == 0)
        return 0;
    ThreadSharedGeometry& geometry = GetThreadSharedGeometry();
    return (ref.usage == kGfxBufferTargetVertex ? geometry.vertex : geometry.index).writeOffset;
}

// ---- transient buffers ----

DynamicBufferRef AcquireTransientGeometryBuffer(GfxDevice& device, uint32_t usage, uint32_t bytes)
{
    const uint32_t size = uint32_t(RoundUp(bytes, Granularity(usage)));
    DynamicBufferRef ref;
    ref.standalone = true;
    ref.usage = usage;
    if (UsesScratchGeometryBuffers(device))
    {
        dynamic_array<DynamicBufferRef>& free = s_FreeTransient[usage == kGfxBufferTargetVertex ? 0 : 1];
        if (free.empty())
        {
            DynamicBufferRef made = ref;
            made.buffer = device.CreateDynamicBuffer(size, usage, usage == kGfxBufferTargetIndex ? 2 : 0, &made.scratch);
            free.push_back(made);
        }
        ref = free.back();
        free.pop_back();
        if (ref.buffer == nullptr)
            return DynamicBufferRef();
        device.AttachBufferRange(ref.buffer, 0, size);
        ref.mapped = device.BeginBufferWrite(ref.buffer, 0, size);
    }
    else if (RenderBufferManager* manager = GetRenderBufferManager())
        ref.buffer = manager->GetBuffers().Acquire(size, usage, usage == kGfxBufferTargetIndex ? 2 : 0);
    else
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = usage;
        desc.usage = 1;
        ref.buffer = device.CreateBuffer(desc);
    }
    if (ref.buffer != nullptr)
        s_InUse.push_back(ref);
    return ref;
}

void RecycleTransientGeometryBuffers(GfxDevice& device)
{
    RenderBufferManager* manager = GetRenderBufferManager();
    for (DynamicBufferRef& ref : s_InUse)
    {
        ref.mapped = nullptr;
        if (ref.scratch != nullptr || UsesScratchGeometryBuffers(device))
            s_FreeTransient[ref.usage == kGfxBufferTargetVertex ? 0 : 1].push_back(ref);
        else if (manager != nullptr)
            manager->GetBuffers().Release(ref.buffer);
        else
            device.DeleteBuffer(ref.buffer);
    }
    s_InUse.clear();
}

void FreeSharedGeometryBuffers(GfxDevice& device)
{
    ForEachThreadGeometry([&](ThreadSharedGeometry& geometry) {
        if (geometry.device == &device)
        {
            for (GfxSharedGeometryRange* range : {&geometry.vertex, &geometry.index})
            {
                DestroyDynamicBuffer(device, range->buffer, range->scratch);
                *range = GfxSharedGeometryRange();
            }
        }
    });
}

void ForgetSharedGeometryOf(const GfxDevice& device)
{
    ForEachThreadGeometry([&](ThreadSharedGeometry& geometry) {
        if (geometry.device == &device)
        {
            geometry.vertex = GfxSharedGeometryRange();
            geometry.index = GfxSharedGeometryRange();
            geometry.device = nullptr;
        }
    });
}

void ReleaseAllSharedGeometry(GfxDevice& device)
{
    RecycleTransientGeometryBuffers(device);
    for (dynamic_array<DynamicBufferRef>& free : s_FreeTransient)
    {
        for (DynamicBufferRef& ref : free)
            DestroyDynamicBuffer(device, ref.buffer, ref.scratch);
        free.clear_dealloc();
    }
    s_InUse.clear_dealloc();
    FreeSharedGeometryBuffers(device);
}

// ---- SharedGeometryVBO ----

SharedGeometryVBO::SharedGeometryVBO(GfxDevice& device) : m_Device(device), m_QuadIndices(kMemTempAlloc) {}

void SharedGeometryVBO::Fail()
{
    ReleaseChunk(0, 0);
    m_VertexRef = DynamicBufferRef();
    m_IndexRef = DynamicBufferRef();
    m_RenderMode = -1;
    m_HasIndices = false;
    m_EmulatingQuads = false;
}

bool SharedGeometryVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int32_t renderMode, void** outVertices,
                                 void** outIndices)
{
    m_VertexRef = DynamicBufferRef();
    m_IndexRef = DynamicBufferRef();
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    m_VertexStride = vertexStride;
    m_IndexSize = indexSize;
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    m_RenderMode = renderMode;
    m_HasIndices = indexCount > 0;
    m_EmulatingQuads = renderMode == 2 && !GetGraphicsCaps().hasNativeQuads;

    if (m_EmulatingQuads)
    {
        if (indexSize != 2)
        {
            Fail();
            return false;
        }
        m_QuadIndices.resize_uninitialized(indexCount);
        if (outIndices != nullptr)
            *outIndices = indexCount > 0 ? m_QuadIndices.data() : nullptr;
    }
    const uint64_t vertexBytes = uint64_t(vertexStride) * vertexCount;
    if (vertexBytes > 0)
    {
        GfxSharedGeometryRange* range = m_Device.ReserveSharedGeometryBuffer(kGfxBufferTargetVertex, vertexStride, vertexCount);
        void* pointer = range != nullptr ? m_Device.BeginBufferWrite(range->buffer, uint32_t(range->writeOffset), uint32_t(vertexBytes)) : nullptr;
        if (pointer == nullptr)
        {
            Fail();
            return false;
        }
        m_VertexRef = {range->buffer, false, kGfxBufferTargetVertex, range->scratch, nullptr};
        m_VertexOffset = range->writeOffset;
        *outVertices = pointer;
    }
    const uint64_t indexBytes = uint64_t(indexSize) * indexCount;
    if (!m_EmulatingQuads && indexBytes > 0)
    {
        GfxSharedGeometryRange* range = m_Device.ReserveSharedGeometryBuffer(kGfxBufferTargetIndex, indexSize, indexCount);
        void* pointer = range != nullptr ? m_Device.BeginBufferWrite(range->buffer, uint32_t(range->writeOffset), uint32_t(indexBytes)) : nullptr;
        if (pointer == nullptr)
        {
            Fail();
            return false;
        }
        m_IndexRef = {range->buffer, false, kGfxBufferTargetIndex, range->scratch, nullptr};
        m_IndexOffset = range->writeOffset;
        if (outIndices != nullptr)
            *outIndices = pointer;
    }
    return true;
}

void SharedGeometryVBO::ConvertQuads()
{
    const bool fromIndices = !m_QuadIndices.empty();
    const uint32_t count = fromIndices ? uint32_t(m_QuadIndices.size()) : m_VertexCount;
    const uint32_t quads = count / 4;
    if (quads > 0)
    {
        // Quads in vertex order are drawn a batch at a time over the same index pattern.
        const uint32_t written = fromIndices ? quads : std::min(quads, uint32_t(kQuadEmulationBatchVertices / 4));
        GfxSharedGeometryRange* range = m_Device.ReserveSharedGeometryBuffer(kGfxBufferTargetIndex, 2, written * 6);
        uint16_t* out = range != nullptr ? static_cast<uint16_t*>(m_Device.BeginBufferWrite(range->buffer, uint32_t(range->writeOffset), written * 12)) : nullptr;
        if (out != nullptr)
        {
            for (uint32_t q = 0; q < written; ++q)
            {
                uint16_t a, b, c, d;
                if (fromIndices)
                    a = m_QuadIndices[4 * q], b = m_QuadIndices[4 * q + 1], c = m_QuadIndices[4 * q + 2], d = m_QuadIndices[4 * q + 3];
                else
                    a = uint16_t(4 * q), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
                const uint16_t t[6] = {a, b, c, a, c, d};
                std::copy(t, t + 6, out + 6 * q);
            }
            m_IndexRef = {range->buffer, false, kGfxBufferTargetIndex, range->scratch, nullptr};
            m_IndexOffset = range->writeOffset;
            m_IndexSize = 2;
        }
    }
    m_IndexCount = 6 * quads;
    m_RenderMode = 0;
}

void SharedGeometryVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    if (m_EmulatingQuads)
    {
        m_QuadIndices.resize_uninitialized(std::min<size_t>(m_QuadIndices.size(), indexCount));
        ConvertQuads();
        m_QuadIndices.clear();
    }
    if (m_VertexRef.usage != 0)
        m_Device.EndBufferWrite(ResolveSharedBufferRef(m_VertexRef), m_VertexCount * m_VertexStride);
    if (m_IndexRef.usage != 0)
    {
        const uint32_t written = m_EmulatingQuads && !m_HasIndices ? std::min(m_IndexCount, uint32_t(kQuadEmulationBatchVertices / 4 * 6)) : m_IndexCount;
        m_Device.EndBufferWrite(ResolveSharedBufferRef(m_IndexRef), written * m_IndexSize);
    }
}

void SharedGeometryVBO::DrawChunk(VertexDeclaration* declaration)
{
    if ((m_IndexRef.usage != 0 && m_IndexCount == 0) || m_VertexCount == 0)
        return;
    GfxBuffer* streams[2] = {ResolveSharedBufferRef(m_VertexRef), nullptr};
    uint32_t strides[2] = {m_VertexStride, 0};
    const uint32_t stride = m_VertexStride != 0 ? m_VertexStride : 1;
    const uint32_t baseVertex = uint32_t((m_VertexOffset + stride - 1) / stride);
    const bool indexed = m_IndexRef.usage != 0;
    GfxDrawArgs range;
    range.topology = uint32_t(m_RenderMode);
    range.vertexCount = m_VertexCount;
    if (indexed)
    {
        range.firstIndexByte = uint32_t(m_IndexOffset);
        range.indexCount = m_IndexCount;
        range.baseVertex = baseVertex;
    }
    else
        range.firstVertex = baseVertex;
    int32_t streamCount = 1;
    if (declaration != nullptr && declaration->usesDefaultChannels)
    {
        streams[1] = m_Device.GetDefaultChannelBuffer(0, int32_t(range.firstVertex + baseVertex + m_VertexCount), &strides[1]);
        streamCount = 2;
    }
    GfxBuffer* indexBuffer = indexed ? ResolveSharedBufferRef(m_IndexRef) : nullptr;
    if (!(indexed && m_EmulatingQuads && !m_HasIndices))
    {
        m_Device.DrawBuffers(indexBuffer, int32_t(m_IndexSize), streams, strides, streamCount, &range, 1, declaration);
        return;
    }
    // Quads from vertex order: 16-bit indices never reach past one batch.
    for (uint32_t first = 0; first < m_VertexCount; first += kQuadEmulationBatchVertices)
    {
        const uint32_t batch = std::min<uint32_t>(kQuadEmulationBatchVertices, m_VertexCount - first);
        GfxDrawArgs part = range;
        part.vertexCount = batch;
        part.indexCount = batch / 4 * 6;
        part.baseVertex = baseVertex + first;
        if (part.indexCount > 0)
            m_Device.DrawBuffers(indexBuffer, 2, streams, strides, streamCount, &part, 1, declaration);
    }
}

void SharedGeometryVBO::FreeRetiredBuffers() { FreeSharedGeometryBuffers(m_Device); }
