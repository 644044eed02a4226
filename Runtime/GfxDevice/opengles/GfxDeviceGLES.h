#pragma once
// The real graphics device of the OpenGL ES back end. It runs on the shell's main GL context,
// sends every GL call through its GL call layer and remembers the GL state it set so repeated
// settings cost nothing; InvalidateState is the one way to make it forget.
#include <map>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/DrawsGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/SinglePassStereoGLES.h"

class DataBufferGLES;
class GlslGpuProgramGLES;
struct TextureRecordGLES;

// The level's name in the creation line: " <OpenGL ES 3.0>", with " (no extensions)" before
// the bracket under "force-clamped".
const char* GetContextLevelNameGLES(int32_t level, bool forceClamped);
// The context level a device kind asks for (the shell's API settles kind 11), 0 for other kinds.
int32_t GetRequestedContextLevelGLES(int32_t kind, int32_t shellAPI);
// The OpenGL ES branch of device creation: null when the device cannot start.
GfxDevice* CreateGfxDeviceGLES(int32_t kind);

// Allocated on a 64-byte boundary, as the device record always is.
class alignas(64) GfxDeviceGLES : public GfxThreadableDevice, public FramebufferDeviceGLES, public ComputeBufferOwnerGLES
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // The shell's main context must be current; the entry points come from `resolve`.
    bool Init(int32_t level, GLEntryPointResolver resolve = ResolveGLEntryPoint);

    void InvalidateState() override;
    void BeginPluginEvent() override;
    void EndPluginEvent() override;
    int32_t GetApiLevel() override;
    bool IsReadyForFrame() override { return true; }
    void SubmitPendingWork() override {}
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(int32_t displayIndex) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FlushCommands() override;
    void FinishCommands() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SetActiveContext(void* context) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const char* source, void* createInfo) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    int64_t GetNativeDeviceValue(int32_t) override { return 0; }
    int32_t ReconfigureBackBuffer(int32_t, int32_t) override { return 0; }
    void SetRunsOnRenderThread(int32_t) override {}

    // Render state objects and fixed-function state.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void BlendBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() override { return false; }
    void SetOddNegativeScale(bool oddNegative) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_State.renderStates.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_State.renderStates.scissorEnabled; }
    RectInt GetScissorRect() override { return m_State.renderStates.scissor; }


    // Shader binding, built-in matrices and draws (DrawsGLES.cpp).
    void SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSettings* settings) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    bool IsShaderActive(int32_t stage) override;
    void DestroySubProgram(void* subProgram) override { FreeShaderSubProgram(subProgram); }
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) override;
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t instancingArraySize) override;
    void SetTextures(int32_t stage, int32_t count, const GfxTextureParam* textures) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    void SetInvertProjectionMatrix(bool) override {}
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void BeforeDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                     const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int32_t streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset,
                             VertexDeclaration* declaration) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t topology, uint32_t argsBuffer, uint32_t argsOffset) override;
    void DrawProceduralIndexed(GfxBuffer* indexBuffer, int32_t topology, int32_t indexCount, int32_t instanceCount) override;
    void DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, uint32_t argsBuffer, uint32_t argsOffset) override;
    void SetDrawBufferEnabled(int32_t index, bool enabled) override;
    // The draw loop over a draw's records, run once per view; `stereoInstanced` draws every
    // record twice as often.
    void DrawRecords(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                     const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration, bool stereoInstanced);
    GlslGpuProgramGLES* GetCurrentProgram() const { return m_CurrentProgram; }
    const GpuProgramParamTable* GetCurrentParameters() const { return m_CurrentParameters; }
    const BuiltinMatrixParam* GetBuiltinBinding(int32_t slot) const { return m_BuiltinBindings[slot]; }
    uint32_t GetApplyStamp() const { return m_ApplyStamp; }

    // Render surfaces and targets.
    size_t GetRenderSurfaceStructSize(bool isColor) override;
    void AllocateSurfaceTextureID(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID newTexture) override;
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    bool ReadbackImage(GfxImage& image, int32_t left, int32_t bottom, int32_t width, int32_t height, int32_t destX, int32_t destY) override;
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height) override;

    // Textures.
    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region) override;
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture3D(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload) override;
    void UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload) override;
    void DeleteTexture(TextureID texture) override;
    GfxSparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const void* data, int32_t size) override;
    void RegisterNativeTexture(TextureID texture, void* resource, int32_t dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // Wraps a GL texture the platform layer made itself: the surface's texture id (a new owned one
    // when it has none) gets a record of that name, 2D, with the surface's format and size.
    TextureID RegisterExternalTexture(RenderSurfaceBase* surface, uint32_t name);
    void GenerateMips(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, TextureID destination, int32_t destinationElement) override;
    void CopyTextureRegion(TextureID source, TextureID destination, const GfxTextureRegion& region) override;
    // 2D regions of 8-bit RGBA textures, read at once: the request is finished when it returns.
    void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request) override;
    void IssuePluginCustomTextureUpdate(PluginTextureUpdateFunc callback, void* parameters) override;

    // Buffers.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t offset, uint32_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;

    // Compute, random-write targets and memory barriers.
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, uint32_t buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() override { return m_HighestRandomWriteSlot != -1; }
    void SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset) override;
    void GetComputeBufferData(uint32_t id, void* out, uint32_t size, uint32_t offset) override;
    void SetComputeBufferCounterValue(uint32_t id, uint32_t value) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    GfxComputeProgram* CreateComputeProgram(const uint8_t* code, uint32_t size) override;
    void DestroyComputeProgram(GfxComputeProgram** program) override;
    void ResolveComputeProgramResources(GfxComputeProgram* program, GfxComputeResolveRequest* request) override;
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* out) override;
    void DestroyComputeConstantBuffers(int32_t count, uint32_t* buffers) override;
    void SetComputeUniform(GfxComputeProgram* program, const ComputeUniformInfo& info, uint32_t size, const void* data) override;
    void UpdateComputeConstantBuffers(int32_t count, const uint32_t* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindings) override;
    void UpdateComputeResources(const GfxComputeArgs* args) override;
    void DispatchComputeProgram(GfxComputeProgram* program, int32_t x, int32_t y, int32_t z) override;
    void DispatchComputeProgramIndirect(GfxComputeProgram* program, uint32_t argsBuffer, uint32_t argsOffset) override;
    // Binds the texture as a write-only image; sRGB formats go through a linear view.
    void BindImageTexture(TextureID texture, int32_t unit, int32_t mipLevel);
    void BindComputeBuffer(uint32_t id, uint32_t binding, int64_t counterBinding, bool recordUse, bool written);
    // What a draw does for the random-write targets: binds every slot in use (buffers with the
    // counter bindings of `buffers`, the current table's buffer list, or none), then flushes barriers.
    void BindRandomWriteTargets(const GpuProgramParamTable* table);
    MemoryBarriersGLES& GetBarriers() { return m_State.barriers; }
    TextureID GetRandomWriteTexture(int32_t slot) const { return m_RandomWriteTextures[slot & 7]; }
    uint32_t GetRandomWriteBuffer(int32_t slot) const { return m_RandomWriteBuffers[slot & 7]; }
    DataBufferGLES* GetCounterBuffer() const { return m_CounterBuffer; }

    // GPU skinning by transform feedback.
    SkinPoseBuffer* CreateSkinPoseBuffer() override;
    void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, const Matrix4x4f* poses, int32_t count) override;
    void SkinOnGPU(const GfxSkinArgs* args) override;

    // Single-pass stereo: the stereo record writes through m_Stereo.
    void SetStereoConstantBufferRange(int32_t leftName, int32_t rightName, int32_t name, uint32_t size) override;
    void UpdateStereoEyeConstants() override { m_StereoSupport.AfterDraw(); }
    SinglePassStereoGLES& GetStereoImpl() { return m_Stereo; }

    // The framebuffer manager of the current context (the shell sets its back buffer through it).
    FramebufferManagerGLES* GetFramebufferManager() const;
    GLWrapperGLES& GetGL() { return m_GL; }
    DeviceStateGLES& GetDeviceState() { return m_State; }
    ConstantBufferList& GetConstantBuffers() { return m_ConstantBuffers; }
    ContextRegistryGLES* GetContextRegistry() const { return m_Registry.get(); }
    const std::vector<RenderSurfaceGLES*>& GetPendingMips() const { return m_PendingMips; }
    // The record of a texture id, made with its initial values when missing; null for ids the
    // resource table cannot hold.
    TextureRecordGLES* GetOrCreateTextureRecord(TextureID texture);

    // What the framebuffer manager asks of its device.
    void ClearAttachments(uint32_t flags, const float colour[4], float depth, int32_t stencil) override;
    void GeneratePendingMips() override;
    void QueueMipGeneration(RenderSurfaceGLES* surface) override;
    void ForgetMipGeneration(RenderSurfaceGLES* surface) override;
    void DestroySurfaceObjects(RenderSurfaceGLES* surface) override;

    // What random-write buffers ask of their device.
    void RegisterComputeBuffer(uint32_t id, BufferGLES* buffer) override { m_ComputeBuffers[id] = buffer; }
    void ForgetComputeBuffer(uint32_t id, BufferGLES* buffer) override;
    void ReleaseCounterSlot(uint32_t slot, BufferGLES* buffer) override;
    void DeleteTextureView(TextureID view) override { DeleteTexture(view); }
    // The random-write buffer of a compute buffer id, or null.
    BufferGLES* GetComputeBuffer(uint32_t id) const;
    // Which buffer's counter lives in each of the 256 slots of the counter storage.
    BufferGLES*& CounterBinding(uint32_t slot) { return m_CounterBindings[slot & 255]; }

private:
    void AdoptMainSurface();
    void ResetStateCaches();
    void ResetDeviceState();
    void SyncFramebufferSRGB();
    void RebindBackBuffer();
    void ApplyPendingTargets();
    void CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes);
    // The records of a copy, or null after the copy's message.
    bool CheckCopyFormats(TextureID source, TextureID destination, TextureRecordGLES*& sourceRecord, TextureRecordGLES*& destinationRecord);
    void UploadTextureLevels(TextureID texture, GLenum target, const GfxTextureUpload& upload, int32_t faces, int32_t depth);
    void CreateSurfaceStorage(RenderSurfaceGLES& surface, GraphicsFormat format, bool isDepth);
    void ResolveInto(RenderSurfaceGLES& destination, RenderSurfaceGLES& source, FramebufferManagerGLES& manager);

    std::unique_ptr<ContextRegistryGLES> m_Registry;
    GLWrapperGLES m_GL;
    DeviceStateGLES m_State;
    ConstantBufferList m_ConstantBuffers;
    bool m_SRGBWriteRequested = false;
    int32_t m_Level = 0;
    // Counters of compute buffers, made on first use, and which buffer owns each slot.
    DataBufferGLES* m_CounterBuffer = nullptr;
    BufferGLES* m_CounterBindings[256] = {};
    std::map<uint32_t, BufferGLES*> m_ComputeBuffers;
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    std::vector<RenderSurfaceGLES*> m_PendingMips;
    SinglePassStereoGLES m_Stereo{*this};
    void SetRandomWriteSlot(int32_t index, TextureID texture, uint32_t buffer);
    TextureID m_RandomWriteTextures[8];
    uint32_t m_RandomWriteBuffers[8] = {};
    int32_t m_HighestRandomWriteSlot = -1;

    // Shader binding and draws.
    void ForgetShaderBindings();
    void UploadBuiltinMatrix(int32_t slot, const Matrix4x4f& matrix);
    // Binds the vertex streams for the current program's channels.
    void BindVertexStreams(VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                           uint32_t baseVertex);
    void RecordDrawUses(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int32_t streamCount);
    void CheckGeometryTopology(int32_t topology);
    GlslGpuProgramGLES* m_CurrentProgram = nullptr;
    const GpuProgramParamTable* m_CurrentParameters = nullptr;
    const BuiltinMatrixParam* m_BuiltinBindings[kBuiltinMatrixParamSlotCount] = {};
    bool m_BuiltinsDirty = true;
    uint32_t m_ApplyStamp = 0;
    int32_t m_InstancingArraySize = 0;
    VertexDeclarationCacheGLES m_VertexDeclarations;
};
