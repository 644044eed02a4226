// What the mesh side serves the device layer and the meshes' own upload hook: the dynamic
// vertex buffer and shared geometry, the GPU fence pool behind the sync-record queue, mesh
// vertex formats and declarations, the release of mesh geometry blocks, the batching
// transform kernel and the device upload. Installed with the runtime.
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Graphics/Helpers/GpuFencePool.h"
#include "Runtime/Graphics/Helpers/MemorylessDepth.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr uint32_t Bit(int channel) { return 1u << channel; }

class MeshGfxServices final : public IGfxMeshServices
{
public:
    DynamicVBO* CreateDynamicVBO(GfxDevice& device) override { return VX_NEW(SharedGeometryVBO, kMemGfxDevice, device); }
    void DestroyDynamicVBO(DynamicVBO* vbo) override
    {
        // The device's own buffers are gone by now; its records forget them.
        ForgetSharedGeometryOf(static_cast<SharedGeometryVBO*>(vbo)->GetDevice());
        VX_DELETE(vbo, kMemGfxDevice);
    }
    void CreateGpuSyncRecordQueue() override { GpuFencePool::Create(); }
    void DestroyGpuSyncRecordQueue() override { GpuFencePool::Destroy(); }
    bool HasGpuSyncRecordQueue() override { return GpuFencePool::Get() != nullptr; }
    int32_t PollGpuSyncRecordQueue() override
    {
        GpuFencePool* pool = GpuFencePool::Get();
        return pool != nullptr && pool->ProcessPending() ? 1 : 0;
    }
    void ProcessPendingSharedGeometry() override
    {
        if (IsGfxDeviceCreated())
            RecycleTransientGeometryBuffers(GetGfxDevice());
    }
    void ReleaseSharedGeometryBuffers() override
    {
        if (IsGfxDeviceCreated())
            ReleaseAllSharedGeometry(GetGfxDevice());
    }
    GfxSharedGeometryRange* ReserveSharedGeometryRange(GfxDevice& device, int32_t kind, uint32_t stride, uint32_t count) override
    {
        return ReserveSharedGeometry(device, uint32_t(kind), count, stride);
    }
    MeshVertexFormat* CreateMeshVertexFormat(const VertexChannelsInfo& layout) override
    {
        ChannelInfo channels[kShaderChannelCount];
        static_assert(sizeof(channels) == sizeof(layout.channels));
        std::memcpy(channels, static_cast<const void*>(layout.channels), sizeof(channels));
        return GetMeshVertexFormatManager().GetVertexFormat(channels);
    }
    // Shared formats live until shut-down.
    void DestroyMeshVertexFormat(MeshVertexFormat*) override {}
    VertexDeclaration* GetMeshVertexDeclaration(MeshVertexFormat* format, GfxDevice& device, uint32_t channelMask) override
    {
        return format != nullptr ? format->GetVertexDeclaration(device, channelMask) : nullptr;
    }
    void ReleaseSharedMeshData(SharedMeshData* data) override { data->Release(); }
    bool FramebufferDepthNeeded() override
    {
        SetMemorylessDepthSwitch(false);
        return IsMemorylessFramebufferDepthForced();
    }
};

class MeshDeviceUpload final : public IMeshDeviceUpload
{
public:
    VertexFormatCaps GetVertexFormatCaps() override { return GetDeviceVertexFormatCaps(); }
    void UploadMesh(Mesh& mesh) override
    {
        if (IsGfxDeviceCreated())
            mesh.CreateMeshBuffers();
    }
    void ReleaseMeshResources(Mesh& mesh) override { mesh.ReleaseDeviceResources(); }
};

RuntimeInitCleanupNode s_MeshGfxServicesNode;
MeshGfxServices s_GfxServices;
MeshDeviceUpload s_Upload;
IMeshDeviceUpload* s_StartedUpload = nullptr;

void InstallServices(void*) { InstallMeshGfxServices(); }
void UninstallServices(void*) { UninstallMeshGfxServices(); }
} // namespace

uint32_t TransformBatchVerticesKernel(uint8_t* destination, const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t vertexCount,
                                      uint32_t channelMask, const VertexChannelsInfo& channels)
{
    // Batched meshes have the standard layout: position, normal and tangent packed from the
    // start of stream 0, the other channels after them or in stream 1.
    auto present = [&](int c) { return (channels.channels[c].dimension & 0xF) != 0; };
    uint64_t flags = 0;
    uint32_t head = 12;
    if (present(kShaderChannelNormal))
    {
        head += 12;
        if ((channelMask & Bit(kShaderChannelNormal)) != 0)
            flags |= kTransformNormal;
    }
    if (present(kShaderChannelTangent))
    {
        head += 16;
        if ((channelMask & Bit(kShaderChannelTangent)) != 0)
            flags |= kTransformTangent | (present(kShaderChannelNormal) ? uint64_t(kTransformTangentAfterNormal) : uint64_t(0));
    }
    uint32_t first[2] = {~0u, ~0u}, end[2] = {0, 0};
    for (int c = kShaderChannelColor; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & Bit(c)) == 0 || !present(c))
            continue;
        const VertexChannelsInfo::Channel& channel = channels.channels[c];
        const int stream = channel.stream == 0 ? 0 : 1;
        const uint32_t size = uint32_t(GetVertexFormatSize(channel.format)) * (channel.dimension & 0xF);
        first[stream] = std::min<uint32_t>(first[stream], channel.offset);
        end[stream] = std::max<uint32_t>(end[stream], channel.offset + size);
    }
    const uint8_t* copy = nullptr;
    uint32_t copyStride = 0, copySize = 0;
    if (first[0] != ~0u)
        copy = source.stream0 + first[0], copyStride = source.stride0, copySize = end[0] - first[0];
    else if (first[1] != ~0u && source.stream1 != nullptr)
        copy = source.stream1 + first[1], copyStride = source.stride1, copySize = end[1] - first[1];
    (void)head;
    TransformVertices(destination, matrix, vertexCount, source.stream0, source.stride0, copy, copyStride, copySize & ~3u, flags);
    return vertexCount;
}

TestHook<IMeshDeviceUpload> gMeshDeviceUploadHook;

IMeshDeviceUpload* GetMeshDeviceUpload() { return gMeshDeviceUploadHook.Resolve(s_StartedUpload); }

void InstallMeshGfxServices()
{
    gGfxMeshServices.Install(&s_GfxServices);
    s_StartedUpload = &s_Upload;
    gTransformBatchVerticesKernel.Install(&TransformBatchVerticesKernel);
    GlobalCallbacks::Get().engineGraphicsReady.Register(&ResolveStaticVertexFormats);
}

void UninstallMeshGfxServices()
{
    GlobalCallbacks::Get().engineGraphicsReady.Unregister(&ResolveStaticVertexFormats);
    ClearStaticVertexFormats();
    gTransformBatchVerticesKernel.Uninstall(&TransformBatchVerticesKernel);
    s_StartedUpload = nullptr;
    gGfxMeshServices.Uninstall(&s_GfxServices);
}

REGISTER_RUNTIME_INIT_CLEANUP(s_MeshGfxServicesNode, &InstallServices, &UninstallServices, 0, nullptr);
