#pragma once
// GfxDeviceClient: the device the engine holds in the client threading modes. It answers the
// main thread's getters from copies kept here, hands out client records without waiting, and
// either calls the real device on the calling thread or writes each call as a command for the
// render thread (GfxDeviceWorker) to replay.
#include <cstring>
#include <map>
#include <unordered_map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/ClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

class GfxDeviceWorker;

// How an operation without a body of the client's own behaves.
enum class GfxClientOpPattern : uint8_t
{
    // The real device on the calling thread while no render thread owns it; otherwise the
    // client takes the device over for the call.
    kOwned,
    // The real device on the calling thread in every mode.
    kForward,
    // The base device's own behaviour on the client's state.
    kBase,
    // The command of the same name while serializing, else the real device on the calling
    // thread; the arguments travel as they are.
    kCommand,
};
constexpr GfxClientOpPattern GetGfxClientOpPattern(int32_t op)
{
    switch (op)
    {
        // Answered by the real device on the calling thread in every mode.
        case kGfxOp_GetGraphicsJobSplitCount:
        case kGfxOp_GetMinNodesPerGraphicsJob:
        case kGfxOp_CreateDynamicBuffer:
        case kGfxOp_AttachBufferRange:
        case kGfxOp_BeginBufferWriteAll:
        case kGfxOp_GetVertexDeclaration:
        case kGfxOp_CreateSkinPoseBuffer:
        case kGfxOp_IsRenderTargetSizeSupported:
        case kGfxOp_GetDefaultRenderTextureFormat:
        case kGfxOp_GetDefaultHDRRenderTextureFormat:
        case kGfxOp_IsRenderingSupported:
        case kGfxOp_GetDefaultFrameSyncPoint:
        case kGfxOp_GetDefaultChannelBuffer:
            return GfxClientOpPattern::kForward;
        // The base's behaviour on the client's own copies (matrices, ids, composites of
        // other operations, hooks that do nothing).
        case kGfxOp_BeginPluginEvent:
        case kGfxOp_EndPluginEvent:
        case kGfxOp_SetCapsRuntimeFlag:
        case kGfxOp_SetWorldMatrixAndType:
        case kGfxOp_GetStereoMatrix:
        case kGfxOp_GetWorldViewMatrix:
        case kGfxOp_GetWorldMatrix:
        case kGfxOp_GetViewMatrix:
        case kGfxOp_GetProjectionMatrix:
        case kGfxOp_GetDeviceProjectionMatrix:
        case kGfxOp_CalculateDeviceProjectionMatrix:
        case kGfxOp_GetViewportCopy:
        case kGfxOp_AllocateConstantBufferUpdates:
        case kGfxOp_WaitForPendingJobFences:
        case kGfxOp_CreateAndPrepareSkinPoseBuffer:
        case kGfxOp_CreateRenderColorSurface:
        case kGfxOp_CreateRenderDepthSurface:
        case kGfxOp_DestroyRenderSurface:
        case kGfxOp_GetActiveRenderSurfaces:
        case kGfxOp_GetBackBufferColorSurface:
        case kGfxOp_GetBackBufferDepthSurface:
        case kGfxOp_CreateTextureID:
        case kGfxOp_AllocateSurfaceTextureID:
        case kGfxOp_FreeTextureID:
        case kGfxOp_UpdateStereoEyeConstants:
        case kGfxOp_GetGlobalDepthBias:
        case kGfxOp_UnusedHook197:
        case kGfxOp_UnusedHook198:
        case kGfxOp_UnusedHook199:
        case kGfxOp_UnusedHook200:
        case kGfxOp_UnusedHook201:
        case kGfxOp_UnusedHook202:
        case kGfxOp_UnusedHook203:
        case kGfxOp_UnusedHook204:
        case kGfxOp_UnusedHook205:
        case kGfxOp_CreateComputeBufferID:
        case kGfxOp_SetComputeUniform:
        case kGfxOp_GetNativeDeviceValue:
        case kGfxOp_SaveState:
        case kGfxOp_RestoreState:
        case kGfxOp_OnDeviceThreadChanged:
        case kGfxOp_IsGpuSyncRecordDone:
        case kGfxOp_ReleaseGpuSyncRecord:
            return GfxClientOpPattern::kBase;
        // Passed through as their command (some after the client notes what it mirrors).
        case kGfxOp_InvalidateState:
        case kGfxOp_SetMaxBufferedFrames:
        case kGfxOp_SetInvertProjectionMatrix:
        case kGfxOp_BlendBarrier:
        case kGfxOp_SetSRGBWrite:
        case kGfxOp_SetUserBackfaceMode:
        case kGfxOp_SetForceCullMode:
        case kGfxOp_SetWireframe:
        case kGfxOp_SetWorldMatrix:
        case kGfxOp_SetViewMatrix:
        case kGfxOp_SetProjectionMatrix:
        case kGfxOp_UpdateViewProjectionMatrix:
        case kGfxOp_UpdateStereoViewProjection:
        case kGfxOp_SetStereoMatrix:
        case kGfxOp_SetStereoEyeViewport:
        case kGfxOp_SetStereoEyeScissorRects:
        case kGfxOp_SetActiveStereoEye:
        case kGfxOp_SaveStereoGlobals:
        case kGfxOp_RestoreStereoGlobals:
        case kGfxOp_SetOddNegativeScale:
        case kGfxOp_SetViewport:
        case kGfxOp_SetScissorRect:
        case kGfxOp_DisableScissor:
        case kGfxOp_SetGlobalDepthBias:
        case kGfxOp_SetSinglePassStereo:
        case kGfxOp_SetGpuSyncStage:
        case kGfxOp_DiscardFramebufferAttachments:
        case kGfxOp_DeleteBuffer:
        case kGfxOp_DeleteTexture:
        case kGfxOp_DestroySubProgram:
        case kGfxOp_CopyComputeBufferCount:
        case kGfxOp_CopyBuffer:
        case kGfxOp_DrawNullGeometry:
        case kGfxOp_ImmediateVertex:
        case kGfxOp_ImmediateNormal:
        case kGfxOp_ImmediateColor:
        case kGfxOp_ImmediateTexCoordAll:
        case kGfxOp_ImmediateTexCoord:
        case kGfxOp_ImmediateEnd:
        case kGfxOp_SetRandomWriteTargetTexture:
        case kGfxOp_SetRandomWriteTargetBuffer:
        case kGfxOp_ClearRandomWriteTargets:
        case kGfxOp_EndFrame:
        case kGfxOp_SubmitPendingWork:
        case kGfxOp_FlushCommands:
        case kGfxOp_NotifyPluginsOfDeviceEvent:
        case kGfxOp_IssuePluginEvent:
        case kGfxOp_ResetFrameStats:
        case kGfxOp_BeginFrameStats:
        case kGfxOp_EndFrameStats:
        case kGfxOp_SaveFrameStats:
        case kGfxOp_RestoreFrameStats:
            return GfxClientOpPattern::kCommand;
        default:
            return GfxClientOpPattern::kOwned;
    }
}

// The command row named like each operation, or NoCommand where the command table has none.
namespace gfxclient
{
struct NoCommand
{
};
#define GFX_OP(id, name, ret, params, args, kind) using name = NoCommand;
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP
namespace rows
{
#define GFX_CMD(id, name, publication, tail, ...) using name = gfxcmd::name;
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_CMD
// Found here when a row has the name, else in the enclosing namespace.
#define GFX_OP(id, name, ret, params, args, kind) using name##Command = name;
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP
} // namespace rows

// How an argument lies in its command's item.
template <typename T>
const T& CommandItem(const T& value)
{
    return value;
}
inline uint32_t CommandItem(TextureID texture) { return uint32_t(texture.m_ID); }
template <typename R, typename... A>
const void* CommandItem(R (*function)(A...))
{
    return reinterpret_cast<const void*>(function);
}
} // namespace gfxclient

// The default bodies of every operation, made from the operation and command tables;
// GfxDeviceClient overrides the operations that keep state or write commands of their own shape, and calls these
// for the pass-through after noting its state.
class GfxDeviceClientOps : public GfxDevice
{
public:
    using GfxDevice::GfxDevice;

#define GFX_OP(id, name, ret, params, args, kind) \
    ret name params override \
    { \
        return RunOp<ret, GetGfxClientOpPattern(id), gfxclient::rows::name##Command>( \
            [&](GfxDevice& real) -> ret { return real.name args; }, [&](auto& self) -> ret { return self.GfxDevice::name args; }, \
            [&](auto&& send) { send args; }); \
    }
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP

    GfxDevice* GetRealDevice() const
    {
        return m_RealDevice;
    }

protected:
    template <typename Ret, GfxClientOpPattern Pattern, typename Command, typename Forward, typename Base, typename Pass>
    Ret RunOp(Forward&& forward, Base&& base, Pass&& pass)
    {
        if constexpr (Pattern == GfxClientOpPattern::kBase)
            return base(*this);
        else if constexpr (Pattern == GfxClientOpPattern::kForward)
            return forward(*m_RealDevice);
        else if constexpr (Pattern == GfxClientOpPattern::kCommand)
        {
            static_assert(!std::is_same_v<Command, gfxclient::NoCommand> && std::is_void_v<Ret>, "a passed-through operation has a command of its name");
            if (!m_Serialize)
                return forward(*m_RealDevice);
            pass([this](const auto&... values) { gfxcmd::WriteCommand<Command>(*m_CurrentStream, gfxclient::CommandItem(values)...); });
        }
        else
        {
            // A recording cannot hold what runs here at once: it is not kept for replay.
            if constexpr (std::is_void_v<Ret>)
                m_UnrecordedWork |= m_IsRecording != 0;
            if (!m_Serialize)
                return forward(*m_RealDevice);
            struct Owner
            {
                GfxDevice& device;
                ~Owner() { device.ReleaseThreadOwnership(); }
            } owner{*this};
            AcquireThreadOwnership();
            return forward(*m_RealDevice);
        }
    }

    GfxDevice* m_RealDevice = nullptr;
    // The ring, or the recording while one is made.
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    bool m_Threaded = false;
    bool m_Serialize = false;
    bool m_UnrecordedWork = false;
};

// Orders state descriptions by their bytes; only equality matters to the look-up.
template <typename Description>
struct GfxStateDescriptionLess
{
    bool operator()(const Description& a, const Description& b) const { return std::memcmp(&a, &b, sizeof(Description)) < 0; }
};
template <>
struct GfxStateDescriptionLess<GfxRasterState>
{
    bool operator()(const GfxRasterState& a, const GfxRasterState& b) const
    {
        // Compared member by member: the record has padding after its last byte.
        uint32_t aSlope, bSlope;
        std::memcpy(&aSlope, &a.slopeDepthBias, 4);
        std::memcpy(&bSlope, &b.slopeDepthBias, 4);
        if (a.cullMode != b.cullMode)
            return a.cullMode < b.cullMode;
        if (a.depthBias != b.depthBias)
            return a.depthBias < b.depthBias;
        if (aSlope != bSlope)
            return aSlope < bSlope;
        return a.depthClip < b.depthClip;
    }
};

class GfxDeviceClient final : public GfxDeviceClientOps
{
public:
    static constexpr uint32_t kCommandStreamSize = 0x800000;

    // Threaded unless the mode is the client without a render thread (1); the worker's thread
    // is started by the caller once the real device is attached. With noSync the client never
    // waits on its worker, keeps no idle accounting on the stream and leaves the worker to
    // whoever gave it.
    GfxDeviceClient(int32_t threadingMode, bool noSync, GfxDeviceWorker* worker = nullptr);
    // The client with its real device already attached.
    GfxDeviceClient(GfxDevice* realDevice, int32_t threadingMode);
    ~GfxDeviceClient() override;

    // Takes over what the client mirrors of the real device (renderer, buffered frames, surface
    // format, frame index, back-buffer records, default channel buffers); null detaches.
    void AttachRealDevice(GfxDevice* real);
    bool IsNoSync() const { return m_NoSync; }

    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    // Commands go to the render thread now: threaded, not owned and not recording.
    bool WritesToRenderThread() const { return m_Threaded && m_Serialize && m_RecordingDepth == 0; }
    const ClientStreamContext& GetCurrentContext() const { return *m_CurrentContext; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    bool IsRecordingList() const { return m_RecordingDepth != 0; }
    // What the current recording holds must happen exactly once: it is not kept.
    void MarkNotReusable() { m_CurrentContext->notReusable = 1; }

    // ---- display lists ----
    // Commands from here on go into a recording; recordings do not nest (false, nothing started).
    virtual bool BeginRecording();
    // Ends the recording, plays it once with the parameters and hands the list out for replay;
    // a recording that held one-time work gives false and no list.
    virtual bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* parameters);
    // A played list leaves its shader stages active in the current context.
    void ApplyListShaderStages(const uint8_t stages[6]);
    // The programs of the six stages with their values written from the two sheets straight
    // into the stream; while recording, every value not from the local sheet is patched at
    // each replay.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamTable* const* tables, const ShaderPropertySheet* local,
                              const ShaderPropertySheet* global);
    // The same with values a caller has already written.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values) override;
    bool IsSerializing() const { return m_Serialize; }
    // The staging record of a buffer made through the client; null for other buffers.
    const BufferWriteStaging* GetWriteStaging(GfxBuffer* buffer) const { return FindWriteStaging(buffer); }
    ThreadedStreamBuffer* GetCommandStream() const { return m_CommandStream; }
    // Starts the render thread; the real device passes to it.
    void StartRenderThread();
    // Ends the threaded mode for good: the calling thread takes the real device back.
    void StopRenderThread();
    // How often the main thread waited for the render thread to finish a present.
    uint32_t GetPresentWaits() const { return m_PresentWaits; }
    // Main-thread time spent waiting for room in the command stream, in nanoseconds.
    static uint64_t GetMainThreadWaitNanoseconds();

    // ---- state kept on the main thread ----
    void InvalidateState() override;
    void SetMaxBufferedFrames(int32_t frames) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetStencilRef(int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void UpdateStereoViewProjection(int32_t eye) override;
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix) override;
    void SetStereoEyeViewport(int32_t eye, const RectInt& rect) override;
    void SetActiveStereoEye(int32_t eye) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled == 1; }
    RectInt GetScissorRect() override { return m_ScissorRect; }
    bool IsShaderActive(int32_t stage) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetSinglePassStereo(int32_t mode) override;
    void CopyStateFrom(GfxDevice& other) override;

    // ---- resources ----
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int32_t count, uint32_t begin, uint32_t end) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    GfxComputeProgram* CreateComputeProgram(const uint8_t* code, uint32_t size) override;
    void DestroyComputeProgram(GfxComputeProgram** program) override;
    void SetComputeProgram(GfxComputeProgram* program) override;
    void ResolveComputeProgramResources(GfxComputeProgram* program, GfxComputeResolveRequest* request) override;
    void DispatchComputeProgram(GfxComputeProgram* program, int32_t x, int32_t y, int32_t z) override;
    void DispatchComputeProgramIndirect(GfxComputeProgram* program, uint32_t argsBuffer, uint32_t argsOffset) override;
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* out) override;
    void DestroyComputeConstantBuffers(int32_t count, uint32_t* buffers) override;
    void UpdateComputeConstantBuffers(int32_t count, const uint32_t* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindings) override;
    void SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset) override;
    void GetComputeBufferData(uint32_t id, void* out, uint32_t size, uint32_t offset) override;
    void SetComputeBufferCounterValue(uint32_t id, uint32_t value) override;
    // The handle behind a constant-buffer id the client handed out; null for others.
    const ComputeConstantBufferHandle* FindConstantBuffer(uint32_t id) const;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void DeleteTexture(TextureID texture) override;
    void SetTextures(int32_t stage, int32_t count, const GfxTextureParam* textures) override;
    void UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) override;
    // The sheet travels flattened; an empty one is neither sent nor passed on.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t instancingArraySize) override;
    void SetSamplers(int32_t stage, int32_t count, const GfxSamplerParam* samplers) override;
    // Uploads, copies and sampling settings run once: sent unless the client itself drives the
    // real device, and never kept in a display list.
    void SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSettings* settings) override;
    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region) override;
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture3D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, TextureID destination, int32_t destinationElement) override;
    void CopyTextureRegion(TextureID source, TextureID destination, const GfxTextureRegion& region) override;
    GfxSparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const void* data, int32_t size) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const char* source, void* extraData) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DestroySubProgram(void* subProgram) override;

    // ---- draws ----
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                     const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration) override;
    void AddSetPassCallStat() override;
    void ImmediateBegin(int32_t mode, uint32_t channelMask) override;
    void ImmediateEnd() override;

    // ---- render surfaces and targets ----
    size_t GetRenderSurfaceStructSize(bool) override { return sizeof(ClientRenderSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetSurfaceLoadAction(RenderSurfaceBase* surface, int32_t action) override;
    void SetSurfaceStoreAction(RenderSurfaceBase* surface, int32_t action) override;
    void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void PrepareSurfaceForUse(RenderSurfaceBase* surface, uint32_t flags) override;
    // The caller's reference passes to the render thread, which drops it after the commands
    // before it have run.
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseSharedObject(GfxSharedObject* object) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID oldTexture) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    // No command carries these: the render thread hands the device over for the call.
    void UpdateSurfaceRegion(RenderSurfaceBase* surface, const RectInt& region) override;
    void UpdateSurfaceRegion2(RenderSurfaceBase* surface, const RectInt& region, int32_t slice) override;
    void MarkColorSurfaceUsed(RenderSurfaceBase* surface, int32_t value0, int32_t value1, int32_t value2, float value3) override;
    void MarkDepthSurfaceUsed(RenderSurfaceBase* surface, bool depth, bool stencil, int32_t value0, int32_t value1, int32_t value2, float value3) override;
    void MarkColorSurfaceUnused(RenderSurfaceBase* surface, int32_t value) override;
    void MarkDepthSurfaceUnused(RenderSurfaceBase* surface, int32_t value) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* AllocViewRenderSurface() override;
    void InitRenderSurfaceAlias(RenderSurfaceBase* surface, RenderSurfaceBase** out) override;
    void FreeRenderSurfaceAlias(RenderSurfaceBase** alias) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    void ClearLoadFlagsOnActiveTargets() override;
    void ClearLoadFlagsOnSurface(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    int32_t GetCurrentTargetWidth() override;
    int32_t GetCurrentTargetHeight() override;
    bool IsRenderingToBackBuffer() override;
    void BeforeDrawCall() override;
    bool HasActiveRandomWriteTarget() override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, uint32_t buffer) override;
    void ClearRandomWriteTargets() override;

    // ---- frames, fences, ownership ----
    bool IsReadyForFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(int32_t displayIndex) override;
    void PresentFrameToDisplay(int32_t displayIndex) override;
    uint64_t GetFrameIndex() override { return m_FrameIndex; }
    void FinishCommands() override;
    uint32_t InsertCPUFence() override;
    bool HasCPUFencePassed(uint32_t fence) override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    int32_t GetApiLevel() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void RunOnDeviceThread(GfxRunOnDeviceFunc function) override;
    void InvokeDeviceEventCallbacks() override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeFrameStats() override;

private:
    // The calls' ways out of their common paths, kept out of line so that those make no call.
    [[gnu::noinline]] void SetWorldMatrixOtherwise(const Matrix4x4f& matrix);
    [[gnu::noinline]] void DrawBuffersOtherwise(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                                int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration);
    template <typename Command, typename... Args>
    void Send(const Args&... args)
    {
        gfxcmd::WriteCommand<Command>(*m_CurrentStream, args...);
    }
    template <typename Record, typename Map, typename Command, typename Real>
    Record* FindOrCreateState(Map& map, const decltype(Record::description)& description, Real* (GfxDevice::*create)(const decltype(Record::description)&));
    void SendSync(uint32_t id);
    template <typename Command, typename T>
    void PassReference(T* data, void (GfxDevice::*release)(T*));
    // Texture work goes into the stream unless the client drives the real device itself.
    bool SendsTextureWork() const { return m_Threaded || m_Serialize; }
    template <typename Command, typename Record>
    bool SendUpload(TextureID texture, const GfxTextureUpload& upload);
    // Stage flags of the current context for the programs; the head of the shaders command.
    void SetShaderStages(GpuProgram* const* programs, const GpuProgramParameters* const* params, ClientShadersHead& head);
    // The real device's call, taking the device over from the render thread while one owns it.
    template <typename Call>
    void OnRealDevice(Call call)
    {
        RunOp<void, GfxClientOpPattern::kOwned, gfxclient::NoCommand>(
            call, [](auto&) {}, [](auto&&) {});
    }
    void SyncWithPresent();
    bool CollectingFrameStats() const;
    void SetLoadState(RenderSurfaceBase* surface, int32_t state);
    void WriteName(uint32_t id, const void* object, const char* name);
    void ValidateRenderTargetSizes() const;
    BufferWriteStaging* FindWriteStaging(GfxBuffer* buffer) const;

    GfxDeviceWorker* m_Worker = nullptr;
    bool m_NoSync = false;
    ThreadedStreamBuffer* m_CommandStream = nullptr;
    std::map<GfxBlendState, ClientBlendStateRecord*, GfxStateDescriptionLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, ClientDepthStateRecord*, GfxStateDescriptionLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, ClientStencilStateRecord*, GfxStateDescriptionLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, ClientRasterStateRecord*, GfxStateDescriptionLess<GfxRasterState>> m_RasterStates;
    // The compute constant buffers handed out, by client id (main thread only).
    std::unordered_map<uint32_t, ComputeConstantBufferHandle*> m_ConstantBuffers;
    uint32_t m_NextConstantBufferId = 1;
    // Each buffer made through the client and its pending BeginBufferWrite.
    std::unordered_map<GfxBuffer*, BufferWriteStaging*> m_WriteStaging;
    RectInt m_Viewport{};
    RectInt m_ScissorRect{};
    int32_t m_ScissorEnabled = 0;
    RenderSurfaceBase* m_ColorTargets[8] = {};
    RenderSurfaceBase* m_DepthTarget = nullptr;
    int32_t m_ColorTargetCount = 0;
    bool m_RandomWriteTargetSet = false;
    int32_t m_OwnershipCount = 0;
    uint32_t m_LastCPUFence = 0;
    uint64_t m_FrameIndex = 0;
    uint32_t m_PresentCounter = 0;
    bool m_PresentPending = false;
    uint32_t m_PresentWaits = 0;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    // Context 0 goes with the render-thread stream, 1 with the recording.
    ClientStreamContext m_Contexts[2];
    ClientStreamContext* m_CurrentContext = &m_Contexts[0];
    int32_t m_RecordingDepth = 0;
    ThreadedStreamBuffer* m_RecordingStream = nullptr;
};
