#pragma once
// GfxDevice: the one abstract graphics device every drawing subsystem works through. It keeps
// the transform matrices and built-in shader values, the shared render-state words, the
// active render pass, frame statistics and a few shared GPU resources; its operations, in
// vtable order, come from GfxDeviceOperations.def. Device creation and the process-wide device
// globals are in GfxDeviceSetup.h.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"

// The value an operation that "does nothing" answers.
template <typename T>
T GfxNothing()
{
    if constexpr (!std::is_void_v<T>)
        return T();
}

#define GFX_DECL_ABSTRACT(ret) = 0;
#define GFX_DECL_BASE(ret) ;
#define GFX_DECL_NOTHING(ret) \
    { \
        return GfxNothing<ret>(); \
    }
#define GFX_DECL_RETURNS(value) \
    { \
        return value; \
    } \
    GFX_DECL_EAT
#define GFX_DECL_EAT(ret)

// The ids of the operations (their vtable positions), named after the rows; the count is
// GfxDevice's own, before the threadable device's two.
enum GfxDeviceOp : int32_t
{
#define GFX_OP(id, name, ret, params, args, kind) kGfxOp_##name = id,
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP
    kGfxOpCount = 283,
#define GFX_OP(id, name, ret, params, args, kind)
#define GFX_THREADABLE_OP(id, name, ret, params, args) kGfxOp_##name = id,
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_THREADABLE_OP
#undef GFX_OP
};

// Small most-recently-used cache of vertex declarations for one use.
struct VertexDeclarationCache4
{
    VertexDeclaration* declarations[4] = {};
    VertexChannelsInfo keys[4] = {};
    uint8_t order[4] = {255, 255, 255, 255};
};

struct ImmediateModeData;

// Dynamic batch being built; owned by the geometry-job code.
struct DynamicBatchState
{
    uint8_t chunkAcquired = 0;
    uint64_t startTime = 0; // steady-clock nanoseconds
    int32_t value1 = 0, value2 = 0;
    uint64_t vertexCapacity = 0, indexCapacity = 0;
    uint64_t verticesWritten = 0, indicesWritten = 0, meshesBatched = 0;
    int32_t topology = 0;
    uint64_t vertexStride = 0;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    VertexDeclaration* declaration = nullptr;
};

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

#define GFX_OP(id, name, ret, params, args, kind) virtual ret name params GFX_DECL_##kind(ret)
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP

    // What the player loop reads beside the operations: the present mode (0 present at the
    // next frame's start, 1 right after drawing), which a back end sets, and the display the
    // following rendering goes to.
    int32_t GetPresentMode() const { return m_PresentMode; }
    void SetActiveDisplay(int32_t display) { m_ActiveDisplay = display; }
    int32_t GetActiveDisplay() const { return m_ActiveDisplay; }

    int32_t GetRenderer() const { return m_Renderer; }
    bool IsInsideFrame() const { return m_InsideFrame != 0; }
    int32_t GetActiveStereoEye() const { return m_ActiveStereoEye; }
    int32_t GetSinglePassStereo() const { return m_SinglePassStereoMode; }
    FrameTimingManager* GetFrameTimingManager() const { return m_FrameTimingManager; }
    int32_t GetFrameSyncPoint() const { return m_FrameSyncPoint; }
    void SetFrameSyncPoint(int32_t point) { m_FrameSyncPoint = point; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    // Unique to this device in the process, so what is cached for one device is never taken
    // for a later one made at the same address.
    uint32_t GetSerial() const { return m_Serial; }
    const BuiltinParamValues& GetBuiltinParamValues() const { return m_BuiltinParams; }
    BuiltinParamValues& GetBuiltinParamValues() { return m_BuiltinParams; }
    uint32_t GetBuiltinDirtyMask() const { return m_BuiltinDirtyMask; }
    void ClearBuiltinDirtyMask() { m_BuiltinDirtyMask = 0; }
    bool IsStateDirty() const { return m_StateDirty != 0; }
    void ClearStateDirty() { m_StateDirty = 0; }
    int32_t GetStencilRefWithoutState() const { return m_StencilRefWithoutState; }
    int32_t GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int32_t GetDefaultSurfaceFormat() const { return m_DefaultSurfaceFormat; }
    const GfxFrameStats& GetFrameStats() const { return m_FrameStats; }
    GfxFrameStats& GetFrameStats() { return m_FrameStats; }
    const GfxFrameStats& GetSavedFrameStats() const { return m_SavedFrameStats; }
    int32_t GetCurrentSubPass() const { return m_CurrentSubPass; }
    const std::vector<SubPassState>& GetSubPassStates() const { return m_SubPassStates; }
    int32_t GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int32_t GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int32_t GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix != 0; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode != 0; }
    SinglePassStereoSupport& GetStereoSupport() { return m_StereoSupport; }
    // Bytes of the render textures whose surfaces exist on this device.
    void AddRenderTextureMemory(int64_t bytes) { m_RenderTextureMemory += bytes; }
    int64_t GetRenderTextureMemory() const { return m_RenderTextureMemory; }
    GfxBuffer* GetQuadIndexBuffer32() const { return m_QuadIndexBuffer32; }
    int32_t GetQuadIndexBuffer32Quads() const { return m_QuadIndexBuffer32Quads; }
    GfxBuffer* GetBufferListFirst() const;
    void AddPendingJobFence(const JobFence& fence);
    // Scratch-memory geometry jobs: each job fills a scratch block that finishing uploads
    // into its compute buffer. Always schedules.
    void ScheduleScratchGeometryJobs(JobFunc* function, ScratchFenceFunc* fenceCallback, ScratchJobDesc* jobs, int32_t count);
    const DynamicBatchState& GetDynamicBatchState() const { return m_DynamicBatch; }

    void DrawBuffersWithIndexFormat(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                    const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration);
    VertexDeclaration* GetInstancingVertexDeclaration(const VertexChannelsInfo& layout, int32_t kind);
    void AddDeviceEventCallback(GfxDeviceEventCallback callback);
    TextureID AllocateOwnedTextureID();
    GfxBuffer* GetSharedQuadIndexBuffer(int32_t quadCount);
    void CreateDefaultChannelBuffers();
    void ReleaseDefaultBuffers();
    void MoveBufferToFront(GfxBuffer* buffer);
    void UnlinkBuffer(GfxBuffer* buffer);
    void SetRenderTargets(const RenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    // The active pass as the device keeps it; passing it back in re-begins that pass.
    const std::vector<SubPassDesc>& GetActiveSubPasses() const { return m_SubPasses; }
    const std::vector<RenderPassAttachment>& GetActiveAttachments() const { return m_Attachments; }
    void NextSubPass();
    void EndRenderPass();
    RenderSurfaceBase* AliasRenderSurface(TextureID texture, const RenderSurfaceBase* source);
    bool IsStereoEyeSelected(bool firstFlag, uint32_t eyeMask, bool secondFlag) const;
    bool RealDeviceIsGpuSyncRecordDone(GpuSyncRecord* record);
    void RealDeviceReleaseGpuSyncRecord(GpuSyncRecord* record);
    // Bit 2 reloads every texture, bit 1 shaders (refused here), bit 0 recreates render textures.
    void ReloadGraphicsResources(uint32_t flags);
    // Converts the rectangle's vertical origin for flipped surfaces and back buffers.
    static void FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect);

    // Hands the dynamic VBO back to the mesh side that made it; whoever stops the mesh side
    // before the device goes calls it first.
    void ReleaseDynamicVBO();

protected:
    friend DynamicVBO* GetDynamicVBO(GfxDevice& device);
    // It sets the device's stereo mode and state-changed byte.
    friend class SinglePassStereoSupport;

    SinglePassStereoSupport m_StereoSupport;
    MemLabelId m_MemLabel;
    uint32_t m_Serial;
    BuiltinParamValues m_BuiltinParams;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    uint8_t m_WorldViewDirty = 0;
    uint8_t m_InsideFrame = 0;
    int32_t m_ActiveCubeFace = -1;
    int32_t m_ActiveMipLevel = 0;
    int32_t m_ActiveDepthSlice = 0;
    int32_t m_SinglePassStereoMode = 0;
    int32_t m_ActiveStereoEye = 3;
    uint8_t m_InvertProjectionMatrix = 0;
    uint8_t m_UserBackfaceMode = 0;
    int32_t m_ForcedCullMode = -1;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    uint8_t m_StateDirty = 1;
    GfxFrameStats m_FrameStats;
    GfxFrameStats m_SavedFrameStats;
    int64_t m_RenderTextureMemory = 0;
    uint8_t m_IsRecording = 0;
    GfxBuffer* m_DefaultChannelBuffers[2] = {};
    GfxBuffer* m_QuadIndexBuffer16 = nullptr;
    GfxBuffer* m_QuadIndexBuffer32 = nullptr;
    int32_t m_QuadIndexBuffer32Quads = 0;
    int32_t m_StencilRefWithoutState = 0;
    uint32_t m_BuiltinDirtyMask = 0;
    int32_t m_Renderer = kGfxRendererNull;
    int32_t m_MaxBufferedFrames = 0;
    int32_t m_DefaultSurfaceFormat = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    ImmediateModeData* m_ImmediateData = nullptr;
    FrameTimingManager* m_FrameTimingManager = nullptr;
    std::vector<JobFence> m_PendingJobFences;
    int32_t m_CurrentSubPass = -1;
    std::vector<SubPassDesc> m_SubPasses;
    std::vector<RenderPassAttachment> m_Attachments;
    int32_t m_DepthAttachmentIndex = -1;
    // Read without the creation lock once set, so published with release and read with acquire.
    std::atomic<DynamicVBO*> m_DynamicVBO{nullptr};
    std::vector<GfxDeviceEventCallback> m_DeviceEventCallbacks;
    std::vector<uint8_t> m_BackEndScratch;
    GfxBuffer* m_Buffers = nullptr; // list head node
    VertexDeclarationCache4 m_VertexDeclarationCaches[4];
    std::vector<int32_t> m_OwnedTextureIDs;
    std::vector<SubPassState> m_SubPassStates;
    int32_t m_FramebufferFetchInputs[8];
    int32_t m_FrameSyncPoint = 0;
    DynamicBatchState m_DynamicBatch;
    int32_t m_PresentMode = 1;
    int32_t m_ActiveDisplay = 0;

private:
    void DecideSubPassActions();
};

// A device that a render thread may own: refuses main-thread shader set-up.
class GfxThreadableDevice : public GfxDevice
{
public:
    using GfxDevice::GfxDevice;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values) override;
#define GFX_OP(id, name, ret, params, args, kind)
#define GFX_THREADABLE_OP(id, name, ret, params, args) \
    virtual ret name params {}
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_THREADABLE_OP
#undef GFX_OP
};

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
