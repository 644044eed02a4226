#pragma once
// The Metal back end's device. GfxDeviceMetalBase is the part graphics jobs may drive (it
// refuses to make, fill or delete buffers); GfxDeviceMetal adds frames and presentation,
// buffers and compute-buffer data. Operations drawing, texturing or compiling programs keep
// neutral answers until their parts of the back end exist.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalDraws.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/GfxDevice/metal/MetalFrameTiming.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalStateObjects.h"
#include "Runtime/GfxDevice/metal/MetalTextureBindings.h"

struct GraphicsCaps;
class GfxDeviceMetal;

// Ids of the texture id table are below 0x100000.
constexpr uint32_t kMaxTextureIdValue = 1024 * 1024 - 1;

// Mip levels an upload makes: levels smaller than the upload format's block are dropped.
int32_t MetalUploadMipCount(int32_t dimension, int32_t uploadFormat, int32_t width, int32_t height, int32_t depth, int32_t givenCount);
// The pass's level, slice or depth plane from the target set-up, by the surface's dimension.
void SetAttachmentLevelAndSlice(host::metal::RenderPassAttachmentDescriptor& attachment, const RenderSurfaceBase& surface, int32_t mip, int32_t face,
                                int32_t slice, const host::metal::Texture* texture);
// The source's rectangle fitted into the target with its aspect kept, centred.
RectInt AspectFitRect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);
// A sub-pass's colour outputs or inputs as attachment indices past the depth attachment, one
// nibble each from the top.
uint32_t MetalSubPassRemapWord(const std::vector<int32_t>& indices, int32_t depthIndex, bool inputs);

// The pixel formats, sample count and target count of a pass, as pipeline keys compare them.
struct MetalRenderPassFormatKey
{
    std::array<uint16_t, 11> words{};
    // Last word first.
    friend bool operator<(const MetalRenderPassFormatKey& a, const MetalRenderPassFormatKey& b)
    {
        return std::lexicographical_compare(a.words.rbegin(), a.words.rend(), b.words.rbegin(), b.words.rend());
    }
};

// Where a built-in matrix kind lives: per program stage (bit in the mask) its entry and offset.
struct MetalBuiltinMatrixSlot
{
    uint8_t stageMask = 0;
    int32_t entry[kMetalConstantStageCount] = {-1, -1, -1, -1, -1, -1};
    uint32_t offset[kMetalConstantStageCount] = {};
};

// A compute program: its pipeline state and threadgroup size.
struct ComputeProgramMetal
{
    host::metal::Ref<host::metal::ComputePipelineState> state;
    uint32_t threads[3] = {1, 1, 1};
};

// A target's pixels as read: rows top first in the engine texture format of its pixel format.
struct MetalTargetPixels
{
    std::vector<uint8_t> bytes;
    int32_t format = 0, rowBytes = 0, width = 0, height = 0;
    bool read = false;
};

// The programs a clear inside an open pass draws with, made on the first such clear.
struct MetalClearShaderResources
{
    std::unique_ptr<GpuProgramMetal> vertexProgram, fragmentProgram;
    GpuProgramParamTable vertexParameters, fragmentParameters;
    bool attempted = false;
};

// What drawing one texture into another needs, made on first use.
struct MetalFinalBlit
{
    host::metal::Ref<host::metal::Function> vertexFunction, fragmentFunction;
    host::metal::Ref<host::metal::Buffer> vertexBuffer, indexBuffer;
    host::metal::Ref<host::metal::VertexDescriptor> vertexDescriptor;
    host::metal::Ref<host::metal::RenderPipelineState> pipeline;
    uint32_t targetPixelFormat = 0;
};

// What a texture copy reads and writes: the source's resolved texture when it has one, the
// destination or a view of it in the source's format; not direct copies draw.
struct MetalTextureCopy
{
    host::metal::Ref<host::metal::Texture> source, destination;
    uint32_t slices = 0, levels = 0, minimumSize = 1;
    bool direct = false;
};
struct MetalCopyRegion
{
    uint32_t sourceSlice = 0, sourceLevel = 0, sourceX = 0, sourceY = 0;
    uint32_t destinationSlice = 0, destinationLevel = 0, destinationX = 0, destinationY = 0;
    uint32_t width = 0, height = 0, sliceCount = 1, levelCount = 1;
};

// Textures whose native pointers went outside, by id.
using MetalHandedOutTextures = GfxDoubleCache<TextureID, host::metal::Texture, GfxGenericHash<TextureID>, MemCmpEqualTo<TextureID>>;

// Null when the system has no Metal device.
GfxDevice* CreateMetalGfxDevice();
// Fills the capabilities from the framework device.
void InitMetalGraphicsCaps(GraphicsCaps& caps, host::metal::Device& device, int32_t osVersion, uint64_t physicalMemoryMB, int32_t displayGamut);
GfxDeviceMetal* GetMetalGfxDevice();
// False, with the error message naming the caller, for an id past the texture id table.
bool TextureIdInRange(TextureID texture, const char* caller);

// The device's own operations after the 285 of the threadable device: the nine stereo
// operations, two draws, four reserved queries and the split commit.
enum : int32_t
{
    kMetalOpCount = kGfxOp_SetShadersThreadable + 1 + 16,
};

class alignas(64) GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    GfxDeviceMetalBase();
    ~GfxDeviceMetalBase() override;

    void InvalidateState() override;
    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override
    {
        m_UserBackfaceMode = enable ? 1 : 0;
        m_RasterDirty = m_DepthStencilDirty = true;
    }
    void SetForceCullMode(int32_t cullMode) override
    {
        m_RasterDirty = m_RasterDirty || m_ForcedCullMode != cullMode;
        m_ForcedCullMode = cullMode;
    }
    void SetWireframe(bool wire) override
    {
        m_RasterDirty = m_RasterDirty || m_FillMode != (wire ? 1 : 0);
        m_FillMode = wire ? 1 : 0;
    }
    bool GetWireframe() override { return m_FillMode != 0; }
    // Winding and depth-stencil state follow the flip; bias goes into the raster state.
    void SetInvertProjectionMatrix(bool invert) override
    {
        if (uint8_t(invert) == m_InvertProjectionMatrix)
            return;
        GfxThreadableDevice::SetInvertProjectionMatrix(invert);
        m_RasterDirty = m_DepthStencilDirty = true;
    }
    void SetGlobalDepthBias(float bias, float slopeBias) override
    {
        GfxThreadableDevice::SetGlobalDepthBias(bias, slopeBias);
        m_RasterDirty = true;
    }
    void SetOddNegativeScale(bool oddNegative) override
    {
        m_OddNegativeScale = oddNegative;
        m_RasterDirty = m_DepthStencilDirty = true;
    }
    // Stored as given; outside multi-pass stereo also in the target's device coordinates, which
    // an open render encoder gets at once.
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    // The scissor becomes the first target's full size, then is disabled.
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_Context.scissorEnabled; }
    RectInt GetScissorRect() override { return m_Context.scissor; }
    void SetTextures(int32_t, int32_t, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, int32_t, const GfxTextureSettings*) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    bool IsShaderActive(int32_t stage) override;
    void DestroySubProgram(void* subProgram) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const char* source, void* createInfo) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    // The installed program of each of the six stages (vertex, fragment, four more), or null.
    GpuProgram* GetInstalledProgram(int32_t stage) const { return stage >= 0 && stage < 6 ? m_InstalledPrograms[stage] : nullptr; }
    void InstallProgram(int32_t stage, GpuProgram* program, const void* parameters);
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size) override;
    GfxBuffer* CreateDynamicBuffer(uint32_t size, uint32_t target, uint32_t stride, void** mapped) override;
    void UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t offset, uint32_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void DiscardContents(RenderSurfaceBase*) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_Context.depthSurface; }
    int32_t GetActiveRenderTargetCount() override { return m_Context.colorCount; }
    size_t GetRenderSurfaceStructSize(bool) override { return sizeof(RenderSurfaceBase); }
    // Render surfaces with textures of their own are not made yet.
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int32_t) override { return false; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int32_t) override { return false; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    void UploadTexture2D(TextureID, const GfxTextureUpload&) override {}
    void UploadTextureSubData2D(TextureID, const GfxTextureUpload&, const RectInt&) override {}
    void UploadTextureCube(TextureID, const GfxTextureUpload&) override {}
    void UploadTexture3D(TextureID, const GfxTextureUpload&) override {}
    void DeleteTexture(TextureID) override {}
    bool IsReadyForFrame() override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(int32_t) override {}
    void FinishCommands() override {}
    bool CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return false; }
    bool ReadbackImage(GfxImage&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int32_t, int32_t, int32_t, int32_t) override {}
    void BeforeDrawCall() override {}
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    int64_t GetNativeDeviceValue(int32_t) override { return 0; }
    int32_t ReconfigureBackBuffer(int32_t, int32_t) override { return 0; }
    void ClearRandomWriteTargets() override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, uint32_t buffer) override;
    bool HasActiveRandomWriteTarget() override { return m_RandomWriteHighest != -1; }
    TextureID GetRandomWriteTexture(int32_t slot) const { return m_RandomWriteTextures[slot & 7]; }
    uint32_t GetRandomWriteBuffer(int32_t slot) const { return m_RandomWriteBuffers[slot & 7]; }
    int32_t GetRandomWriteHighest() const { return m_RandomWriteHighest; }
    void* GetNativeGfxDevice() override;

    // The stereo operations, as device operations; the four writes do nothing.
    void StereoSetViewport(const RectInt& rect) override;
    void StereoEnableScissor(const RectInt&, const RectInt&) override { m_Context.scissorEnabled = true; }
    void StereoSetScissorRect(const RectInt& rect) override;
    void StereoSelectEye(int32_t, bool) override {}
    void StereoUpdateConstantBuffer(int32_t, int32_t, const uint8_t*) override {}
    void StereoWriteGlobals(int32_t, const uint8_t*) override {}
    void StereoWriteMatrix(int32_t, uint32_t, const Matrix4x4f&) override {}
    void StereoWriteVector(int32_t, uint32_t, const Vector4f&) override {}
    void StereoDrawBuffers(GfxBuffer*, int32_t, GfxBuffer* const*, const uint32_t*, int32_t, const GfxDrawArgs*, int32_t, VertexDeclaration*, bool) override {}
    virtual void DrawBuffersWithFillMode(GfxBuffer*, int32_t, GfxBuffer* const*, const uint32_t*, int32_t, const GfxDrawArgs*, int32_t, VertexDeclaration*) {}
    virtual void DrawBuffersTessellated(GfxBuffer*, int32_t, GfxBuffer* const*, const uint32_t*, int32_t, const GfxDrawArgs*, int32_t, VertexDeclaration*) {}
    virtual int32_t QueryReservedA() { return 0; }
    virtual int32_t QueryReservedB() { return 0; }
    virtual int32_t QueryReservedC() { return 0; }
    virtual int32_t QueryReservedD() { return 0; }
    virtual void CommitIfSplitting();

    // Ends the open pass and makes the mipmaps of targets that generate them; with
    // `resetToBackBuffer` the back buffer becomes the target again.
    void FinishPendingRenderTargetWork(bool resetToBackBuffer);
    void ResetTargetsToBackBuffer();
    // The full size of the first colour target (its scaled size when asked), at the mip level.
    void SetDefaultViewportAndScissor(bool scaled);
    // The stored viewport, and the scissor when enabled, on the open render encoder.
    void ApplyViewport();
    void ApplyScissor();
    uint32_t GetSubPassRemap(int32_t index) const { return m_SubPassRemap[index & 1]; }
    MetalCommandContext& GetContext() { return m_Context; }
    MetalScratchBuffer& GetConstantScratch() { return *m_ConstantScratch; }
    MetalScratchBuffer& GetComputeScratch() { return *m_ComputeScratch; }
    std::deque<MetalScratchChunk*>& GetDeferredChunks() { return m_DeferredChunks; }
    int32_t GetStencilRef() const { return m_StencilRef; }
    // The framework state for the key, made on the first request; null when it was refused.
    host::metal::DepthStencilState* GetOrCreateDepthStencilState(const DepthStencilKey& key);
    DepthStencilKey CurrentDepthStencilKey(bool hasDepth, bool hasStencil) const;
    const DepthStencilStateCache& GetDepthStencilCache() const { return m_DepthStencilCache; }
    const MetalBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    const MetalRasterState* GetCurrentRasterState() const { return m_CurrentRaster; }
    const MetalDepthState* GetCurrentDepthState() const { return m_CurrentDepth; }
    const MetalStencilState* GetCurrentStencilState() const { return m_CurrentStencil; }
    bool IsRasterDirty() const { return m_RasterDirty; }
    bool IsDepthStencilDirty() const { return m_DepthStencilDirty; }
    void ClearStateDirtyFlags() { m_RasterDirty = m_DepthStencilDirty = false; }
    // Either state object needs setting again on the encoder.
    bool IsPipelineStateDirty() const { return m_RasterDirty || m_DepthStencilDirty; }
    std::map<uint32_t, BufferMetal*>& GetComputeBuffers() { return m_ComputeBuffers; }
    BufferMetal* FindComputeBuffer(uint32_t id) const;

protected:
    void SetRandomWriteTarget(int32_t index, TextureID texture, uint32_t buffer);
    // The set-up as the context keeps it (at most eight colour targets).
    void StoreTargetSetup(const RenderTargetSetup& setup);

    MetalCommandContext m_Context;
    RectInt m_Viewport{}; // as set; the context holds it in device coordinates
    // The device's frame timing (also the base's frame timing manager); null on the jobs device.
    FrameTimingManagerMetal* m_FrameTiming = nullptr;
    // Destroyed after the depth-stencil cache, whose keys point at these records.
    std::unique_ptr<DeviceStateCaches> m_StateCaches;
    DepthStencilStateCache m_DepthStencilCache;
    const MetalBlendState* m_CurrentBlend = nullptr;
    const MetalRasterState* m_CurrentRaster = nullptr;
    const MetalDepthState* m_CurrentDepth = nullptr;
    const MetalStencilState* m_CurrentStencil = nullptr;
    int32_t m_StencilRef = -1;
    bool m_RasterDirty = true, m_DepthStencilDirty = true;
    bool m_SRGBWrite = false, m_OddNegativeScale = false;
    uint8_t m_FillMode = 0;
    uint32_t m_SubPassRemap[2] = {0x01234567u, 0x01234567u};
    GpuProgram* m_InstalledPrograms[6] = {};
    const void* m_InstalledParameters[6] = {};
    VertexDeclarationCacheMetal m_VertexDeclarations;
    TextureID m_RandomWriteTextures[8] = {};
    uint32_t m_RandomWriteBuffers[8] = {};
    int32_t m_RandomWriteHighest = -1;
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;
    std::unique_ptr<MetalScratchBuffer> m_ConstantScratch;
    std::unique_ptr<MetalScratchBuffer> m_ComputeScratch;
    std::deque<MetalScratchChunk*> m_DeferredChunks;
};

class GfxDeviceMetal : public GfxDeviceMetalBase
{
public:
    GfxDeviceMetal();
    ~GfxDeviceMetal() override;

    void SubmitPendingWork() override;
    void PresentFrame(int32_t displayIndex) override;
    void SubmitFrameTimingData(const GfxFrameTimingRecord* record) override;
    FrameTimingManagerMetal* GetFrameTiming() const { return m_FrameTiming; }
    void FlushCommands() override;
    void FinishCommands() override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetTextures(int32_t stage, int32_t count, const GfxTextureParam* textures) override;
    void UploadTexture2D(TextureID id, const GfxTextureUpload& upload) override;
    void UploadTextureSubData2D(TextureID id, const GfxTextureUpload& upload, const RectInt& region) override;
    void UploadTextureCube(TextureID id, const GfxTextureUpload& upload) override;
    void UploadTexture3D(TextureID id, const GfxTextureUpload& upload) override;
    void UploadTexture2DArray(TextureID id, const GfxTextureUpload& upload) override;
    void UploadTextureCubeArray(TextureID id, const GfxTextureUpload& upload) override;
    void DeleteTexture(TextureID id) override;
    void GenerateMips(TextureID id) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, TextureID destination, int32_t destinationElement) override;
    void CopyTextureRegion(TextureID source, TextureID destination, const GfxTextureRegion& region) override;
    MetalTextureCopy PrepareTextureCopy(TextureID source, TextureID destination, bool forceView);
    void CopyTextureImpl(const MetalTextureCopy& copy, const MetalCopyRegion& region);
    // A new texture for the id from the data (the given size bounds what is read; 0 unbounded).
    void UploadTextureImage(TextureID id, int32_t dimension, int32_t textureFormat, const uint8_t* data, uint64_t bytesPerSlice, int32_t width,
                            int32_t height, int32_t depthOrSlices, int32_t mipCount, bool sRGB, uint64_t dataSize);
    void DeleteTextureId(TextureID id);
    void* GetNativeTexturePointer(TextureID id) override;
    void SetTextureName(TextureID id, const char* name) override;
    // The texture handed out for the id, or null.
    host::metal::Texture* GetNativeTextureForId(TextureID id);
    const MetalHandedOutTextures& GetHandedOutTextures() const { return m_HandedOut; }
    // Drops the id's mirror and its reference.
    void ForgetHandedOutTexture(TextureID id);
    // Brings every handed-out texture re-uploaded with its shape up to date on the GPU; runs
    // when a render encoder ends.
    void CopyPendingMirrors();
    void SetTextureParams(TextureID texture, int32_t, const GfxTextureSettings* settings) override;
    void SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset) override;
    void GetComputeBufferData(uint32_t id, void* out, uint32_t size, uint32_t offset) override;
    void SetComputeBufferCounterValue(uint32_t id, uint32_t value) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override;

    // The frame's end and the next one's start around the shell's drawable.
    void EndMetalFrameSubmit();
    void SubmitMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void RecycleFrameScratchMemory();
    void FlushCommandsAndWait(MetalCommitWait wait);

    // The shell's back-buffer surfaces around its own textures.
    TextureID RegisterSurfaceTexture(RenderSurfaceBase* surface, host::metal::Texture* texture);
    RenderSurfaceBase* SetupBackBufferSurface(RenderSurfaceBase* surface, bool isColor, uint32_t dimension, TextureID texture, int32_t format,
                                              uint32_t flags, const RenderSurfaceBase& description);
    RenderSurfaceBase* SetupTexturelessSurface(RenderSurfaceBase* surface, bool isColor, const RenderSurfaceBase& description);
    // The texture an id stands for, or null.
    host::metal::Texture* GetTextureForId(TextureID texture) const;
    void SetTextureForId(TextureID texture, host::metal::Texture* value);
    void SetResolvedTextureForId(TextureID texture, host::metal::Texture* value);
    // The id's entry; null for an id without one.
    MetalTextureEntry* FindTextureEntry(TextureID texture);
    MetalTextureEntry* FindOrMakeTextureEntry(TextureID texture);
    void RegisterNativeTexture(TextureID texture, void* resource, int32_t dimension) override;
    void IssuePluginCustomTextureUpdate(PluginTextureUpdateFunc callback, void* parameters) override;
    void UnregisterNativeTexture(TextureID texture) override;
    MetalTextureBindings& GetTextureBindings() { return m_TextureBindings; }

    // Encoder state and draws.
    void InvalidateState() override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values) override;
    void BeforeDrawCall() override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    void UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size) override;
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t instancingArraySize) override;
    // Writes a program's values (a parameter value buffer) into its constant buffers and binds
    // the compute buffers it names.
    void WriteProgramValues(int32_t stage, const GpuProgramParamTable& table, const uint8_t* values);
    void SetInstancingConstants(uint32_t firstInstance, int32_t instanceCount);
    void StereoSelectEye(int32_t eye, bool bindOnly) override;
    const MetalConstantBufferSet& GetConstantBuffers() const { return m_ConstantBuffers; }
    const MetalBuiltinMatrixSlot& GetBuiltinMatrixSlot(int32_t kind) const { return m_BuiltinSlots[kind]; }
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                     const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration) override;
    void StereoDrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                           const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration, bool stereoInstanced) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int32_t streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset,
                             VertexDeclaration* declaration) override;
    void DrawNullGeometryIndirect(int32_t topology, uint32_t argsBuffer, uint32_t argsOffset) override;
    void DrawProceduralIndexed(GfxBuffer* indexBuffer, int32_t topology, int32_t indexCount, int32_t instanceCount) override;
    void DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, uint32_t argsBuffer, uint32_t argsOffset) override;
    void DrawWithoutStreams(BufferMetal* index, int32_t topology, int32_t count, int32_t instanceCount);
    // The draw once, or in multi-pass stereo (and instanced stereo when asked) once for each eye
    // the active-eye mask allows, switching the eye constants between.
    void ForEachStereoEyePass(const std::function<void()>& draw, bool instancedToo);
    // One draw with arguments the GPU reads, or (without indirect draws) read here within the buffer.
    void DrawIndirectArgs(uint32_t primitive, BufferMetal* index, uint32_t indexType, BufferMetal& arguments, uint32_t argsOffset, bool alwaysIndirect = false);
    // False (one message) for an index past the 31 slots of a stage.
    bool SetBufferBinding(uint32_t stage, uint32_t index, host::metal::Buffer* buffer, uint64_t offset, bool flushNow);
    void FlushBufferBindings(uint32_t firstStage, uint32_t lastStage);
    // False when the draw must be skipped (no pipeline for the state).
    bool ApplyRenderEncoderState(const VertexDeclaration* declaration, const uint32_t* strides, int32_t streamCount, bool callBeforeDraw, MetalPipelineInfo& info);
    // The batch's draws in order, each with its material, textures and per-draw data block; a
    // draw whose state cannot be applied is passed over.
    using GfxDevice::DrawBuffersBatched;
    void DrawBuffersBatched(const MetalDrawBatch& batch);
    // Tessellated pipelines draw through the fill-mode draw.
    void DrawSubMeshes(const MetalPipelineInfo& info, GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                       int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, uint32_t instanceShift, VertexDeclaration* declaration);
    // The tessellated draw in the vertex program's fill mode: solid, lines, or solid with a
    // line overlay blended over it.
    void DrawBuffersWithFillMode(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                 const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration) override;
    // The vertex stage's patch kernel on the early compute encoder, then the patches drawn
    // from what it wrote.
    void DrawBuffersTessellated(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                                const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration) override;
    const MetalBufferBindings& GetBufferBindings() const { return m_BufferBindings; }

    // Compute programs and dispatch.
    GfxComputeProgram* CreateComputeProgram(const uint8_t* code, uint32_t size) override;
    void DestroyComputeProgram(GfxComputeProgram** program) override;
    void SetComputeProgram(GfxComputeProgram* program) override;
    // The dispatch's constant buffers, registered by their index and bound at the compute stage.
    void UpdateComputeConstantBuffers(int32_t count, const uint32_t* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindings) override;
    void UpdateComputeResources(const GfxComputeArgs* args) override;
    void DispatchComputeProgram(GfxComputeProgram* program, int32_t x, int32_t y, int32_t z) override;
    void DispatchComputeProgramIndirect(GfxComputeProgram* program, uint32_t argsBuffer, uint32_t argsOffset) override;
    // The map's state for the key, made once (also a refusal is kept); null when refused.
    host::metal::ComputePipelineState* GetOrCreateComputePipelineState(const metal::ComputePipelineKey& key);
    size_t GetComputePipelineCount() const { return m_ComputePipelines.size(); }
    // Random-write targets of the fragment stage, bound before each draw.
    void BindRandomWriteTargets();

    // Readback: the first colour target's pixels, waiting for the GPU.
    bool ReadbackImage(GfxImage& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY) override;
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    MetalTargetPixels ReadTargetPixels(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height);

    // Render targets and passes.
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    size_t GetRenderSurfaceStructSize(bool isColor) override;
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID oldTexture) override;
    void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void PrepareSurfaceForUse(RenderSurfaceBase* surface, uint32_t flags) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    // Opens a pass with the stored actions when none is open.
    void EnsureRenderPass();
    void SetupRenderPass(uint32_t clearFlags, const ColorRGBAf& color, uint32_t stencil, float depth);
    void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil);
    // False when the clear programs cannot be made (tried once).
    bool LoadInternalClearShader();
    const MetalClearShaderResources& GetClearShader() const { return m_ClearShader; }
    uint16_t GetRenderPassFormatId(const MetalRenderPassFormatKey& key);
    uint16_t GetCurrentRenderPassFormatId() const { return m_RenderPassFormatId; }
    MetalRenderPassFormatKey GetRenderPassFormat(uint16_t id) const;
    // The vertex program's pipeline for the key, made once; null when refused.
    host::metal::RenderPipelineState* GetOrCreateRenderPipelineState(const metal::PipeKey& key);
    // False (logged) when the pipeline for the target's format cannot be made.
    bool PrepareFinalBlit(MetalFinalBlit& blit, host::metal::Texture& target);
    // Draws the texture's level and slice into the target's, fitted with black bars when asked.
    void BlitTextureToTarget(MetalFinalBlit& blit, host::metal::Texture* texture, uint32_t slice, uint32_t level, host::metal::Texture* target,
                             uint32_t targetSlice, uint32_t targetLevel, bool fit);

private:
    void SwitchRenderTargets(const RenderTargetSetup& setup, const ColorRGBAf* clearColors, const float* clearDepth, const uint32_t* clearStencil);
    void UpdateRenderPassFormatId();
    // The early compute encoder with the program's state set on change; the dispatch then ends it.
    host::metal::ComputeCommandEncoder* PrepareDispatch(ComputeProgramMetal& program);
    void FinishDispatch();

    ColorRGBAf m_ClearColors[8];
    float m_ClearDepth = 0.0f;
    uint32_t m_ClearStencil = 0;
    int32_t m_RenderPassDepthIndex = -1;
    uint16_t m_RenderPassFormatId = 0;
    std::map<MetalRenderPassFormatKey, uint16_t> m_RenderPassFormats;
    std::vector<MetalRenderPassFormatKey> m_RenderPassFormatKeys;
    // Ids whose table entries are this device's; entries live in the texture id table.
    std::set<int32_t> m_LiveTextureIds;
    // Plug-ins read it from their threads without a lock; it holds a reference to each texture.
    MetalHandedOutTextures m_HandedOut;
    std::vector<std::pair<host::metal::Ref<host::metal::Texture>, TextureID>> m_PendingMirrors;
    MetalTextureBindings m_TextureBindings;
    MetalBufferBindings m_BufferBindings;
    MetalClearShaderResources m_ClearShader;
    struct ComputePipelineEntry
    {
        host::metal::Ref<host::metal::Function> function; // kept for keys without a stage-input program
        host::metal::Ref<host::metal::ComputePipelineState> state;
    };
    std::map<metal::ComputePipelineKey, ComputePipelineEntry, metal::ComputePipelineKeyLess> m_ComputePipelines;
    ComputeProgramMetal* m_CurrentCompute = nullptr;
    const host::metal::ComputePipelineState* m_LastComputeState = nullptr;
    MetalConstantBufferSet m_ConstantBuffers;
    MetalBuiltinMatrixSlot m_BuiltinSlots[kBuiltinMatrixParamSlotCount];
    const host::metal::RenderPipelineState* m_LastPipeline = nullptr;
    MetalPipelineInfo m_PipelineInfo;
    uint32_t m_InstanceShift = 0;
    // The compute encoder tessellated draws last bound their kernels on.
    host::metal::Ref<host::metal::ComputeCommandEncoder> m_TessellationEncoder;
    bool m_ReportedBufferIndex = false;
};
