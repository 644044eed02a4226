#pragma once
// What the device layer needs of the subsystems above it: the texture side (reloads, uploads,
// the quality level), the render textures and the mesh side
// (dynamic vertex buffers, the GPU sync-record queue, shared geometry). Each owner installs
// its interface; absent, the device does without.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/SlotTable.h"

class MeshVertexFormat;
class RenderTexture;

class IGfxTextureServices
{
public:
    virtual ~IGfxTextureServices() = default;
    virtual void ReloadAllTextures() = 0;
    // Sets the texture behind the id as the global shader texture of the property.
    virtual void SetGlobalTextureByID(int32_t propertyId, TextureID texture) = 0;
    virtual int32_t GetQualityVSyncCount() = 0;
    // A destroyed texture's id leaves the global shader properties, so a later texture given the
    // freed id is not bound in its place.
    virtual void ForgetGlobalShaderTexture(TextureID id) = 0;
};
extern Slot<IGfxTextureServices> gGfxTextureServices;

// The render textures, in one slot they fill while their services run (absent or an entry
// null: nothing to recreate, and no target is switched).
struct RenderTargetServices
{
    // Drops every render texture's surfaces when the device reloads its resources (they are made
    // again when next used).
    void (*releaseAllRenderTextures)() = nullptr;
    // Makes the render texture the active target; null is the back buffer.
    bool (*setActiveRenderTexture)(RenderTexture* texture, int32_t mip, int32_t face, int32_t slice, uint32_t flags) = nullptr;
};
extern Slot<const RenderTargetServices> gRenderTargetServices;

// The asynchronous upload manager, run where device work and the player's upload steps run;
// it installs itself.
class IAsyncUploadProcessing
{
public:
    virtual ~IAsyncUploadProcessing() = default;
    virtual void ProcessUploads(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadSettings& settings) = 0;
    // Returns once the command has moved past the generation.
    virtual void WaitForUpload(GfxDevice& device, AsyncUploadCommand* command, uint32_t generation, const AsyncUploadSettings& settings) = 0;
    // Moves texture and mesh uploads on within the quality level's time slice (the frame's
    // step and the loading integration's).
    virtual void TimeSlicedUpdate() = 0;
};
extern Slot<IAsyncUploadProcessing> gAsyncUploadProcessing;

class IGfxMeshServices
{
public:
    virtual ~IGfxMeshServices() = default;
    virtual DynamicVBO* CreateDynamicVBO(GfxDevice& device) = 0;
    virtual void DestroyDynamicVBO(DynamicVBO* vbo) = 0;
    virtual void CreateGpuSyncRecordQueue() = 0;
    virtual void DestroyGpuSyncRecordQueue() = 0;
    virtual bool HasGpuSyncRecordQueue() = 0;
    virtual int32_t PollGpuSyncRecordQueue() = 0;
    virtual void ProcessPendingSharedGeometry() = 0;
    // Pending shared geometry, both shared buffer lists and the retired dynamic buffers.
    virtual void ReleaseSharedGeometryBuffers() = 0;
    virtual GfxSharedGeometryRange* ReserveSharedGeometryRange(GfxDevice& device, int32_t kind, uint32_t stride, uint32_t count) = 0;
    // A mesh vertex format of a channel layout, and the device declaration of the format
    // restricted to a channel mask.
    virtual MeshVertexFormat* CreateMeshVertexFormat(const VertexChannelsInfo& layout) = 0;
    virtual void DestroyMeshVertexFormat(MeshVertexFormat* format) = 0;
    virtual VertexDeclaration* GetMeshVertexDeclaration(MeshVertexFormat* format, GfxDevice& device, uint32_t channelMask) = 0;
    // Drops the device's reference to a mesh's geometry block, freeing it with the last one.
    virtual void ReleaseSharedMeshData(SharedMeshData* data) = 0;
    // A grab needs the frame buffer's memoryless depth: the automatic mode keeps the next depth
    // surfaces in memory. True when the player forces memoryless depth (the grab cannot work).
    virtual bool FramebufferDepthNeeded() { return false; }
};
extern Slot<IGfxMeshServices> gGfxMeshServices;
