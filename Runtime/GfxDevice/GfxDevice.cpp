#include "Runtime/GfxDevice/GfxDevice.h"
#include <atomic>
#include <chrono>
#include "Runtime/Threads/Mutex.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/DeviceFrameCallbacks.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/TimeTicks.h"

Slot<IGfxTextureServices> gGfxTextureServices("GfxTextureServices");
Slot<const RenderTargetServices> gRenderTargetServices("RenderTargetServices");
Slot<IAsyncUploadProcessing> gAsyncUploadProcessing("AsyncUploadProcessing");
Slot<IGfxMeshServices> gGfxMeshServices("GfxMeshServices");

bool operator==(const VertexChannelsInfo& a, const VertexChannelsInfo& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

void BuiltinParamValues::Init()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (int i = 8; i < 16; ++i)
        vectors[i].x = 1.0f;
    for (BuiltinTextureEntry& t : textures)
        t = BuiltinTextureEntry{{0, 0, 1, 0, 0, -1}};
}

namespace
{
// What a vertex reads for channels its mesh lacks: kind 1 normal (0, 0, -1) and tangent
// (1, 0, 0, -1); kind 0 the colour and the other channels' defaults.
const float kDefaultNormalTangent[7] = {0, 0, -1, 1, 0, 0, -1};
const uint8_t kDefaultChannelBytes[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
const void* DefaultChannelVertex(int32_t kind) { return kind == 1 ? static_cast<const void*>(kDefaultNormalTangent) : kDefaultChannelBytes; }

void Multiply(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(row, k) * b.Get(k, c);
            r.Get(row, c) = sum;
        }
    out = r;
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}
} // namespace

// ---- Frame statistics ----

GfxFrameStats::GfxFrameStats()
{
    std::memset(this, 0, sizeof(*this));
    preserved = Preserved{{64, 64, 4, 4, 4}, 0xC000, 0};
}

void GfxFrameStats::Reset()
{
    const Preserved keep = preserved;
    const double start = frameStartTime;
    const float frame = frameTime, render = renderThreadFrameTime;
    const uint8_t inside = insideFrame;
    std::memset(this, 0, sizeof(*this));
    preserved = keep;
    frameStartTime = start;
    frameTime = frame;
    renderThreadFrameTime = render;
    insideFrame = inside;
}

TestHook<uint64_t()> gGfxStatsClockHook;

uint64_t GfxStatsNowNanoseconds()
{
    auto* clock = gGfxStatsClockHook.Resolve(&MonotonicNanoseconds);
    return clock != nullptr ? clock() : 0;
}

void AddBufferUploadStats(GfxFrameStats& stats, uint32_t targetFlags, uint64_t bytes)
{
    if (targetFlags & 1u)
        stats.vertexUploadBytes += bytes, ++stats.vertexUploads;
    if (targetFlags & 2u)
        stats.indexUploadBytes += bytes, ++stats.indexUploads;
}

void GfxFrameStats::CopyCountersFrom(const GfxFrameStats& other)
{
    const Preserved keep = preserved;
    const double start = frameStartTime;
    const uint8_t inside = insideFrame;
    std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
    preserved = keep;
    frameStartTime = start;
    insideFrame = inside;
}

// ---- Construction and destruction ----

GfxDevice::GfxDevice(MemLabelId label) : m_MemLabel(label)
{
    static std::atomic<uint32_t> s_LastSerial{0};
    m_Serial = s_LastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    m_BuiltinParams.Init();
    m_WorldMatrix = Matrix4x4f();
    m_ProjectionMatrix = Matrix4x4f();
    m_WorldViewMatrix = Matrix4x4f();
    std::memset(m_WorldMatrix.GetPtr(), 0, 64);
    std::memset(m_ProjectionMatrix.GetPtr(), 0, 64);
    std::memset(m_WorldViewMatrix.GetPtr(), 0, 64);
    static const char* const kInputs[8] = {"_VexalFBInput0", "_VexalFBInput1", "_VexalFBInput2", "_VexalFBInput3",
                                           "_VexalFBInput4", "_VexalFBInput5", "_VexalFBInput6", "_VexalFBInput7"};
    for (int i = 0; i < 8; ++i)
    {
        m_FramebufferFetchInputs[i] = -1;
        m_FramebufferFetchInputs[i] = ResolveFastPropertyName(kInputs[i]).index;
    }
    m_ImmediateData = VX_NEW(ImmediateModeData, kMemGfxDevice, *this);
    m_Buffers = VX_NEW(GfxBuffer, kMemGfxDevice);
    m_Buffers->m_Prev = m_Buffers->m_Next = m_Buffers;
    m_StereoSupport.Init(nullptr, *this);
}

void GfxDevice::ReleaseDynamicVBO()
{
    if (DynamicVBO* vbo = m_DynamicVBO.exchange(nullptr, std::memory_order_acq_rel))
    {
        if (IGfxMeshServices* mesh = gGfxMeshServices.Get())
            mesh->DestroyDynamicVBO(vbo);
    }
}

GfxDevice::~GfxDevice()
{
    ReleaseDynamicVBO();
    for (int32_t id : m_OwnedTextureIDs)
        ::FreeTextureID(TextureID{id});
    m_OwnedTextureIDs.clear();
    VX_DELETE(m_Buffers, kMemGfxDevice);
    // The back end has released the default buffers; the record is freed with them, or here
    // when the back end never made any.
    if (m_ImmediateData != nullptr)
        VX_DELETE(m_ImmediateData, kMemGfxDevice);
}

// ---- State ----

void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = 0;
    m_ForcedCullMode = -1;
    m_StateDirty = 1;
    if (m_ImmediateData != nullptr)
        m_ImmediateData->ResetAttributes();
}

void GfxDevice::BeginPluginEvent() { InvalidateState(); }
void GfxDevice::EndPluginEvent() { InvalidateState(); }
void GfxDevice::SetCapsRuntimeFlag(uint32_t flag) { GetGraphicsCaps().runtimeFlags = flag; }
void GfxDevice::SetMaxBufferedFrames(int32_t frames) { m_MaxBufferedFrames = frames; }
void GfxDevice::SetStencilRef(int32_t stencilRef) { m_StencilRefWithoutState = stencilRef; }

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    if (uint8_t(invert) == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = invert ? 1 : 0;
    m_StateDirty = 1;
    m_BuiltinParams.vectors[kBuiltinVectorProjectionParams].x = invert ? -1.0f : 1.0f;
    Matrix4x4f& proj = m_BuiltinParams.matrices[kBuiltinMatrixProjection];
    for (int i = 1; i < 16; i += 4)
        proj[i] = -proj[i];
    m_BuiltinDirtyMask |= 2;
    m_BuiltinParams.changed = 1;
    Multiply(proj, m_BuiltinParams.matrices[kBuiltinMatrixView], m_BuiltinParams.matrices[kBuiltinMatrixViewProjection]);
}

// ---- Matrices ----

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    SetWorldMatrix(matrix);
    SetOddNegativeScale((transformType & 4) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_WorldViewDirty = 1;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = 1;
    m_BuiltinParams.changed = 1;
    Matrix4x4f* m = m_BuiltinParams.matrices;
    m[kBuiltinMatrixView] = matrix;
    if (!InvertMatrixAffine(matrix, m[kBuiltinMatrixInverseView]))
        std::memset(m[kBuiltinMatrixInverseView].GetPtr(), 0, 64);
    m_WorldMatrix = Matrix4x4f::identity;
    Multiply(m[kBuiltinMatrixProjection], m[kBuiltinMatrixView], m[kBuiltinMatrixViewProjection]);
    m_BuiltinDirtyMask |= 1;
    if (m_StereoSupport.GetMirrorFlag())
    {
        SetStereoMatrix(0, 1, matrix);
        SetStereoMatrix(1, 1, matrix);
    }
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.changed = 1;
    Matrix4x4f& device = m_BuiltinParams.matrices[kBuiltinMatrixProjection];
    device = matrix;
    GfxDevice* real = GetUncheckedRealGfxDevice();
    (real != nullptr ? real : this)->CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesOpenGLClipSpace, m_InvertProjectionMatrix != 0);
    m_ProjectionMatrix = matrix;
    m_BuiltinDirtyMask |= 2;
    if (m_StereoSupport.GetMirrorFlag())
    {
        SetStereoMatrix(0, 0, matrix);
        SetStereoMatrix(1, 0, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    m_BuiltinParams.changed = 1;
    Matrix4x4f* m = m_BuiltinParams.matrices;
    Multiply(m[kBuiltinMatrixProjection], m[kBuiltinMatrixView], m[kBuiltinMatrixViewProjection]);
}

void GfxDevice::UpdateStereoViewProjection(int32_t eye) { m_StereoSupport.UpdateViewProjection(eye, false); }
void GfxDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix) { m_StereoSupport.SetStereoMatrix(eye, kind, matrix); }
void GfxDevice::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f* out) { m_StereoSupport.GetStereoMatrix(eye, kind, out); }
void GfxDevice::SetStereoEyeViewport(int32_t eye, const RectInt& rect) { m_StereoSupport.SetEyeViewport(eye, rect, false); }
void GfxDevice::SetStereoEyeScissorRects(const RectInt& left, const RectInt& right) { m_StereoSupport.SetEyeScissorRects(left, right); }
void GfxDevice::SaveStereoGlobals() { m_StereoSupport.SaveGlobals(); }
void GfxDevice::RestoreStereoGlobals() { m_StereoSupport.RestoreGlobals(); }

void GfxDevice::SetActiveStereoEye(int32_t eye)
{
    m_ActiveStereoEye = eye;
    m_StateDirty = 1;
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_WorldViewDirty)
    {
        Multiply(m_BuiltinParams.matrices[kBuiltinMatrixView], m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewDirty = 0;
    }
    return m_WorldViewMatrix;
}
const Matrix4x4f& GfxDevice::GetWorldMatrix() { return m_WorldMatrix; }
const Matrix4x4f& GfxDevice::GetViewMatrix() { return m_BuiltinParams.matrices[kBuiltinMatrixView]; }
const Matrix4x4f& GfxDevice::GetProjectionMatrix() { return m_ProjectionMatrix; }
const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() { return m_BuiltinParams.matrices[kBuiltinMatrixProjection]; }

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool depthMinusOneToOne, bool invertY)
{
    const bool reversed = GetGraphicsCaps().usesReversedZBuffer;
    if (depthMinusOneToOne)
    {
        if (reversed)
            for (int i = 2; i < 16; i += 4)
                m[i] = -m[i];
        return;
    }
    if (invertY)
        for (int i = 1; i < 16; i += 4)
            m[i] = -m[i];
    const float s = reversed ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m[c * 4 + 2] = s * m[c * 4 + 2] + 0.5f * m[c * 4 + 3];
}

RectInt GfxDevice::GetViewportCopy() { return GetViewport(); }

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties) { SetShaderPropertiesCopied(properties); }

// The GPU-program factory comes with the program code; until then no program is made.
// Every back end builds programs the same way; a call without a creation record builds nothing.
GpuProgram* GfxDevice::CreateGpuProgram(int32_t type, const char* source, void* createInfo)
{
    return createInfo != nullptr ? CreateGpuProgramForDevice(type, source, *static_cast<GpuProgramCreateInfo*>(createInfo)) : nullptr;
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        VX_DELETE(program, kMemGfxDevice);
}

// ---- Constant buffers and buffers ----

void GfxDevice::AllocateConstantBufferUpdates(void** out, int32_t, const uint32_t* sizes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = VX_MALLOC_ALIGNED(kMemTempAlloc, sizes[i], 16);
}

void GfxDevice::UpdateConstantBuffers(JobFence* fence, void* const* blocks, const uint64_t* keys, const uint32_t* sizes, int32_t count)
{
    if (fence != nullptr && fence->HasGroup())
        WaitJobFence(*fence);
    for (int32_t i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(keys[i], blocks[i], sizes[i]);
        VX_FREE(kMemTempAlloc, blocks[i]);
    }
}

GfxBuffer* GfxDevice::CreateDynamicBuffer(uint32_t size, uint32_t target, uint32_t stride, void** mapped)
{
    if (mapped != nullptr)
        *mapped = nullptr;
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    desc.usage = 1;
    return CreateBuffer(desc);
}

void GfxDevice::AttachBufferRange(GfxBuffer* buffer, uint32_t offset, uint32_t size) { buffer->SetRange(offset, size); }
void* GfxDevice::BeginBufferWriteAll(GfxBuffer* buffer) { return BeginBufferWrite(buffer, 0, 0); }

void GfxDevice::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int32_t count, uint32_t begin, uint32_t end)
{
    uint8_t* mapped = static_cast<uint8_t*>(BeginBufferWrite(buffer, begin, end - begin));
    if (mapped == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(mapped + ranges[i].offset, ranges[i].source, ranges[i].size);
    EndBufferWrite(buffer, end - begin);
}

GfxBuffer* GfxDevice::GetDefaultChannelBuffer(int32_t kind, int32_t vertexCount, uint32_t* strideOut)
{
    GfxBuffer*& stored = m_DefaultChannelBuffers[kind == 1 ? 1 : 0];
    if (GetGraphicsCaps().hasZeroStrideVertexBuffers)
    {
        if (strideOut != nullptr)
            *strideOut = 0;
        return stored;
    }
    const uint32_t stride = kind == 1 ? 28 : 16;
    if (strideOut != nullptr)
        *strideOut = stride;
    uint32_t n = uint32_t(vertexCount > 1 ? vertexCount : 1);
    if (stored != nullptr && stored->desc.size >= n * stride)
        return stored;
    if (stored != nullptr)
    {
        DeleteBuffer(stored);
        stored = nullptr;
    }
    n = NextPowerOfTwo(n);
    const uint32_t bytes = n * stride;
    uint8_t stack[2000];
    uint8_t* fill = bytes < sizeof(stack) ? stack : static_cast<uint8_t*>(VX_MALLOC(kMemTempAlloc, bytes));
    for (uint32_t v = 0; v < n; ++v)
        std::memcpy(fill + v * stride, DefaultChannelVertex(kind), stride);
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    stored = CreateBuffer(desc);
    if (stored != nullptr)
        UpdateBuffer(stored, fill, bytes);
    if (fill != stack)
        VX_FREE(kMemTempAlloc, fill);
    return stored;
}

void GfxDevice::CreateDefaultChannelBuffers()
{
    // One vertex each; a device that binds with stride 0 reads them for every vertex.
    for (int kind = 0; kind < 2; ++kind)
    {
        const uint32_t stride = kind == 1 ? 28 : 16;
        GfxBufferDesc desc;
        desc.size = stride;
        desc.target = kGfxBufferTargetVertex;
        desc.stride = stride;
        m_DefaultChannelBuffers[kind] = CreateBuffer(desc);
        if (m_DefaultChannelBuffers[kind] != nullptr)
            UpdateBuffer(m_DefaultChannelBuffers[kind], DefaultChannelVertex(kind), stride);
    }
}

GfxBuffer* GfxDevice::GetSharedQuadIndexBuffer(int32_t quadCount)
{
    const bool small = quadCount <= 0x4000;
    if (!small && !GetGraphicsCaps().has32BitIndexBuffers)
        return nullptr;
    if (small && m_QuadIndexBuffer16 != nullptr)
        return m_QuadIndexBuffer16;
    if (!small && m_QuadIndexBuffer32 != nullptr && quadCount <= m_QuadIndexBuffer32Quads)
        return m_QuadIndexBuffer32;
    const uint32_t quads = small ? 0x4000u : uint32_t(quadCount);
    const uint32_t indexSize = small ? 2 : 4;
    const uint32_t bytes = quads * 6 * indexSize;
    void* data = VX_MALLOC(kMemTempAlloc, bytes);
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint32_t v[6] = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q, 4 * q + 2, 4 * q + 3};
        for (int i = 0; i < 6; ++i)
        {
            if (small)
                static_cast<uint16_t*>(data)[q * 6 + i] = uint16_t(v[i]);
            else
                static_cast<uint32_t*>(data)[q * 6 + i] = v[i];
        }
    }
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = indexSize;
    GfxBuffer* buffer = CreateBuffer(desc);
    if (buffer != nullptr)
    {
        buffer->indexFormat = small ? kGfxIndexFormat16 : kGfxIndexFormat32;
        UpdateBuffer(buffer, data, bytes);
    }
    VX_FREE(kMemTempAlloc, data);
    if (small)
        m_QuadIndexBuffer16 = buffer;
    else
    {
        if (m_QuadIndexBuffer32 != nullptr)
            DeleteBuffer(m_QuadIndexBuffer32);
        m_QuadIndexBuffer32 = buffer;
        m_QuadIndexBuffer32Quads = quadCount;
    }
    return buffer;
}

void GfxDevice::ReleaseDefaultBuffers()
{
    if (m_ImmediateData != nullptr)
    {
        VX_DELETE(m_ImmediateData, kMemGfxDevice);
        m_ImmediateData = nullptr;
    }
    for (GfxBuffer** b : {&m_DefaultChannelBuffers[0], &m_DefaultChannelBuffers[1], &m_QuadIndexBuffer16, &m_QuadIndexBuffer32})
    {
        if (*b != nullptr)
            DeleteBuffer(*b);
        *b = nullptr;
    }
    m_QuadIndexBuffer32Quads = 0;
}

GfxBuffer* GfxDevice::GetBufferListFirst() const { return m_Buffers->m_Next != m_Buffers ? m_Buffers->m_Next : nullptr; }

namespace
{
// Behind a device client, buffers are made on the main thread and deleted on the render thread.
Mutex s_BufferListMutex;

void UnlinkFromList(GfxBuffer* buffer)
{
    if (buffer->m_Next == nullptr)
        return;
    buffer->m_Prev->m_Next = buffer->m_Next;
    buffer->m_Next->m_Prev = buffer->m_Prev;
    buffer->m_Prev = buffer->m_Next = nullptr;
}
} // namespace

void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    Mutex::AutoLock lock(s_BufferListMutex);
    UnlinkFromList(buffer);
}

void GfxDevice::MoveBufferToFront(GfxBuffer* buffer)
{
    Mutex::AutoLock lock(s_BufferListMutex);
    UnlinkFromList(buffer);
    buffer->m_Next = m_Buffers->m_Next;
    buffer->m_Prev = m_Buffers;
    m_Buffers->m_Next->m_Prev = buffer;
    m_Buffers->m_Next = buffer;
}

void GfxDevice::DrawBuffersWithIndexFormat(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                           const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    DrawBuffers(indexBuffer, indexBuffer != nullptr ? indexBuffer->indexFormat : kGfxIndexFormat16, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
}

VertexDeclaration* GfxDevice::GetInstancingVertexDeclaration(const VertexChannelsInfo& layout, int32_t kind)
{
    VertexDeclarationCache4& cache = m_VertexDeclarationCaches[kind & 3];
    int position = 0;
    for (; position < 4; ++position)
    {
        const uint8_t slot = cache.order[position];
        if (slot == 255)
            break;
        if (cache.keys[slot] == layout)
        {
            for (int i = position; i > 0; --i)
                cache.order[i] = cache.order[i - 1];
            cache.order[0] = slot;
            return cache.declarations[slot];
        }
    }
    // A free order position names its free slot; with all four used the oldest goes.
    const uint8_t slot = position < 4 ? uint8_t(position) : cache.order[3];
    cache.keys[slot] = layout;
    cache.declarations[slot] = GetVertexDeclaration(layout);
    for (int i = (position < 4 ? position : 3); i > 0; --i)
        cache.order[i] = cache.order[i - 1];
    cache.order[0] = slot;
    return cache.declarations[slot];
}

GfxSharedGeometryRange* GfxDevice::ReserveSharedGeometryBuffer(int32_t kind, uint32_t stride, uint32_t count)
{
    IGfxMeshServices* mesh = gGfxMeshServices.Get();
    return mesh != nullptr ? mesh->ReserveSharedGeometryRange(*this, kind, stride, count) : nullptr;
}

void GfxDevice::WaitForPendingJobFences()
{
    for (size_t i = m_PendingJobFences.size(); i-- > 0;)
        if (m_PendingJobFences[i].HasGroup())
            WaitJobFence(m_PendingJobFences[i]);
    m_PendingJobFences.clear();
    IGfxMeshServices* mesh = gGfxMeshServices.Get();
    if (mesh != nullptr && mesh->HasGpuSyncRecordQueue())
        mesh->PollGpuSyncRecordQueue();
}

void GfxDevice::AddPendingJobFence(const JobFence& fence) { m_PendingJobFences.push_back(fence); }

void GfxDevice::AddSetPassCallStat() { m_FrameStats.setPassCalls += 1; }
void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (IGfxMeshServices* mesh = gGfxMeshServices.Get(); mesh != nullptr && data != nullptr)
        mesh->ReleaseSharedMeshData(data);
}
void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data) { ReleaseSharedRecord(data); }
void GfxDevice::ReleaseSharedObject(GfxSharedObject* object) { ReleaseSharedRecord(object); }

SkinPoseBuffer* GfxDevice::CreateAndPrepareSkinPoseBuffer()
{
    SkinPoseBuffer* buffer = CreateSkinPoseBuffer();
    PrepareSkinPoseBuffer(buffer);
    return buffer;
}

bool GfxDevice::IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t, int32_t)
{
    const int32_t maxSize = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

void GfxDevice::RunOnDeviceThread(GfxRunOnDeviceFunc function) { function(this, 1); }
void GfxDevice::PresentFrameToDisplay(int32_t displayIndex) { PresentFrame(displayIndex); }

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_StateDirty = 1;
}

void GfxDevice::GetGlobalDepthBias(float* bias, float* slopeBias)
{
    *bias = m_GlobalDepthBias;
    *slopeBias = m_GlobalSlopeDepthBias;
}

int32_t GfxDevice::GetDefaultRenderTextureFormat() { return GetRenderTextureFormatFromGraphicsFormat(GetGraphicsCaps().defaultFormat); }
int32_t GfxDevice::GetDefaultHDRRenderTextureFormat() { return GetRenderTextureFormatFromGraphicsFormat(GetGraphicsCaps().defaultHDRFormat); }

void GfxDevice::CopyBuffer(GfxBuffer*, GfxBuffer*) { ErrorString("CopyBuffer is not supported by this GfxDevice"); }

void GfxDevice::SetSinglePassStereo(int32_t mode)
{
    if (mode != m_SinglePassStereoMode)
        m_StereoSupport.SetMode(mode);
}

void GfxDevice::SetStereoEyeForXR(int32_t eye, int32_t flags)
{
    if (IVRDeviceShim* vr = GetIVRDevice())
        vr->SetStereoEyeForXR(eye, flags);
}

void GfxDevice::ProcessAsyncUploads(int32_t timeSliceMs, const AsyncUploadSettings& settings)
{
    if (IAsyncUploadProcessing* uploads = gAsyncUploadProcessing.Get())
        uploads->ProcessUploads(*this, timeSliceMs, settings);
}

void GfxDevice::WaitForAsyncUpload(AsyncUploadCommand* command, uint32_t generation, const AsyncUploadSettings& settings)
{
    if (IAsyncUploadProcessing* uploads = gAsyncUploadProcessing.Get())
        uploads->WaitForUpload(*this, command, generation, settings);
}

// ---- Snapshots ----

void GfxDevice::SaveState(DeviceStateSnapshot& s)
{
    s.builtins = m_BuiltinParams;
    s.worldMatrix = m_WorldMatrix;
    s.projectionMatrix = m_ProjectionMatrix;
    s.worldViewMatrix = m_WorldViewMatrix;
    s.worldViewDirty = m_WorldViewDirty;
    s.insideFrame = m_InsideFrame;
    s.activeCubeFace = m_ActiveCubeFace;
    s.activeMipLevel = m_ActiveMipLevel;
    s.activeDepthSlice = m_ActiveDepthSlice;
    s.singlePassStereoMode = m_SinglePassStereoMode;
    s.activeStereoEye = m_ActiveStereoEye;
    s.invertProjectionMatrix = m_InvertProjectionMatrix;
    s.userBackfaceMode = m_UserBackfaceMode;
    s.forcedCullMode = m_ForcedCullMode;
    s.globalDepthBias = m_GlobalDepthBias;
    s.globalSlopeDepthBias = m_GlobalSlopeDepthBias;
    s.stateDirty = m_StateDirty;
}

void GfxDevice::RestoreState(const DeviceStateSnapshot& s)
{
    m_BuiltinParams = s.builtins;
    m_WorldMatrix = s.worldMatrix;
    m_ProjectionMatrix = s.projectionMatrix;
    m_WorldViewMatrix = s.worldViewMatrix;
    m_WorldViewDirty = s.worldViewDirty;
    m_InsideFrame = s.insideFrame;
    m_ActiveCubeFace = s.activeCubeFace;
    m_ActiveMipLevel = s.activeMipLevel;
    m_ActiveDepthSlice = s.activeDepthSlice;
    m_SinglePassStereoMode = s.singlePassStereoMode;
    m_ActiveStereoEye = s.activeStereoEye;
    m_InvertProjectionMatrix = s.invertProjectionMatrix;
    m_UserBackfaceMode = s.userBackfaceMode;
    m_ForcedCullMode = s.forcedCullMode;
    m_GlobalDepthBias = s.globalDepthBias;
    m_GlobalSlopeDepthBias = s.globalSlopeDepthBias;
    m_StateDirty = s.stateDirty;
}

void GfxDevice::CopyStateFrom(GfxDevice& other)
{
    DeviceStateSnapshot* snapshot = VX_NEW(DeviceStateSnapshot, kMemTempAlloc);
    std::memset(static_cast<void*>(snapshot), 0, sizeof(*snapshot));
    snapshot->builtins.Init();
    other.SaveState(*snapshot);
    RestoreState(*snapshot);
    VX_DELETE(snapshot, kMemTempAlloc);
}

void GfxDevice::ExecuteRenderJobs(int32_t count, GfxRenderJobFunc function, GfxDeviceAsyncCommandArgScratch** scratch, const void* argument, JobFence* fence)
{
    if (fence != nullptr && fence->HasGroup())
        WaitJobFence(*fence);
    for (int32_t i = 0; i < count; ++i)
    {
        scratch[i]->device = this;
        function(scratch[i], argument);
        scratch[i]->Reset();
    }
}

void GfxDevice::InitRenderSurfaceAlias(RenderSurfaceBase* surface, RenderSurfaceBase** out) { *out = surface; }
void GfxDevice::FreeRenderSurfaceAlias(RenderSurfaceBase** alias) { *alias = nullptr; }

void GfxDevice::InvokeDeviceEventCallbacks()
{
    for (GfxDeviceEventCallback callback : m_DeviceEventCallbacks)
    {
        callback(this, 0);
        callback(this, 1);
    }
}

void GfxDevice::AddDeviceEventCallback(GfxDeviceEventCallback callback) { m_DeviceEventCallbacks.push_back(callback); }

bool GfxDevice::IsStereoEyeSelected(bool firstFlag, uint32_t eyeMask, bool secondFlag) const
{
    if (m_SinglePassStereoMode != 1)
        return true;
    const uint32_t bit = secondFlag ? (firstFlag ? 1u : 2u) : (firstFlag ? 2u : 1u);
    return (eyeMask & bit) != 0;
}

bool GfxDevice::RealDeviceIsGpuSyncRecordDone(GpuSyncRecord* record) { return GetRealGfxDevice().IsGpuSyncRecordDone(record); }
void GfxDevice::RealDeviceReleaseGpuSyncRecord(GpuSyncRecord* record) { GetRealGfxDevice().ReleaseGpuSyncRecord(record); }

void GfxDevice::ReloadGraphicsResources(uint32_t flags)
{
    IGfxTextureServices* textures = gGfxTextureServices.Get();
    if ((flags & 4) != 0 && textures != nullptr)
        textures->ReloadAllTextures();
    if ((flags & 2) != 0)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & 1) != 0)
        if (auto recreate = InstalledTableOrEmpty(gRenderTargetServices).releaseAllRenderTextures)
            recreate();
}

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}
