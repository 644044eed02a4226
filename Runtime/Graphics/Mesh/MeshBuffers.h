#pragma once
// MeshBuffers: a mesh's device index and vertex buffers with its shared vertex format, kept in
// a reference-counted record so queued draws keep them alive; MeshRenderingData: the per-frame
// references a renderer's node holds. The upload itself is Mesh::CreateMeshBuffers.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class Mesh;
struct SharedMeshData;
struct SubMesh;

struct MeshBuffers
{
    explicit MeshBuffers(MemLabelId allocatedWith) : label(allocatedWith) {}
    MeshBuffers(MemLabelId allocatedWith, const MeshBuffers& source);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops `count` references; the last frees the record (the buffers belong to the mesh's release).
    void Release(int32_t count = 1);

    // Device buffers: deleting one frees its compute-buffer ID too; a write refills a buffer
    // of the same description in place, else replaces it and names the new one.
    void ReleaseBuffers(GfxDevice& device);
    void ReleaseIndexBuffer(GfxDevice& device);
    void ReleaseVertexStream(GfxDevice& device, int slot);
    void SetIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, const char* name);
    void SetVertexStream(GfxDevice& device, int slot, const GfxBufferDesc& desc, const void* data, const char* name);

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    GfxBuffer* indexBuffer = nullptr;
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    } streams[kMaxVertexStreams];
    MeshVertexFormat* vertexFormat = nullptr;
};

// Appends the triangle-list form of every quad and strip submesh of at least 4 (quads) or 3
// (strips) indices to `indices`, recording each one's converted first byte and count.
void AppendTriangleListForms(dynamic_array<uint8_t>& indices, SubMesh* subMeshes, uint32_t subMeshCount, int32_t indexFormat);

// Fills `out` for a draw of the requested channels; false when there is nothing to draw.
bool FillMeshDrawBuffers(GfxDevice& device, MeshDrawBuffers& out, const SharedMeshData& shared, const SharedMeshData* additionalShared,
                         const MeshBuffers& buffers, const MeshBuffers* additionalBuffers, uint32_t requestedChannels);
// The draw range of a submesh: quads (without tessellation) and strips (with it) draw their
// triangle-list form.
GfxDrawArgs GetSubMeshDrawRange(const SubMesh& subMesh, bool tessellationActive);

class MeshRenderingData
{
public:
    MeshRenderingData(Mesh& mesh, Mesh* additionalStreams);
    ~MeshRenderingData();
    MeshRenderingData(const MeshRenderingData&) = delete;
    MeshRenderingData& operator=(const MeshRenderingData&) = delete;

    bool GetBuffers(GfxDevice& device, MeshDrawBuffers& out, uint32_t requestedChannels) const;
    bool GetBuffersWithRange(GfxDevice& device, MeshDrawBuffers& out, GfxDrawArgs& range, uint32_t requestedChannels, uint32_t subMesh) const;
    const SharedMeshData* GetSharedMeshData() const { return m_Shared; }
    const SharedMeshData* GetAdditionalSharedMeshData() const { return m_AdditionalShared; }

private:
    SharedMeshData* m_Shared;
    MeshBuffers* m_Buffers;
    SharedMeshData* m_AdditionalShared = nullptr;
    MeshBuffers* m_AdditionalBuffers = nullptr;
};

// Vertex formats the current device draws (every format without a device or detection).
VertexFormatCaps GetDeviceVertexFormatCaps();
