#pragma once
// Mesh: indexed geometry for drawing — vertex data, one index buffer of 16 or 32-bit indices,
// submeshes naming ranges of it, blend shapes and skinning data, bounds — kept in a shared,
// copy-on-write block so that readers on other threads see a consistent state.
#include <atomic>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureClasses/AsyncUploadHandle.h"
#include "Runtime/Graphics/Mesh/MeshServices.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

enum MeshTopology : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum IndexFormat : int32_t
{
    kIndexFormat16 = 0,
    kIndexFormat32 = 1,
};

struct SubMesh
{
    uint32_t convertedFirstByte = 0;
    uint32_t convertedIndexCount = 0;
    AABB localAABB{Vector3f(), Vector3f()};
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    DECLARE_SERIALIZE(SubMesh)
};

struct BlendShapeVertex
{
    uint32_t index = 0;
    Vector3f vertex, normal, tangent;
    DECLARE_SERIALIZE(BlendShapeVertex)
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    DECLARE_SERIALIZE(MeshBlendShape)
};

struct MeshBlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
    DECLARE_SERIALIZE(MeshBlendShapeChannel)
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;
    void Clear();
    DECLARE_SERIALIZE(BlendShapeData)
};

struct BoneWeights4
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};
    DECLARE_SERIALIZE(BoneWeights4)
};

// The geometry of one mesh, shared by reference with render snapshots and uploads.
struct SharedMeshData
{
    explicit SharedMeshData(MemLabelId label);
    // The one deep copy of a block (every mesh's and sprite's copy-on-write): a new block
    // under the source's label holding one reference.
    static SharedMeshData* CopyFrom(const SharedMeshData& source);

    // Takes `count` references at once.
    void AddRef(int32_t count = 1) { refCount.fetch_add(count, std::memory_order_relaxed); }
    // Drops `count` references; the last frees the block.
    void Release(int32_t count = 1);
    uint32_t GetIndexSize() const { return indexFormat == kIndexFormat32 ? 4 : 2; }

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    VertexData vertexData;
    dynamic_array<uint8_t> indexBuffer;
    dynamic_array<SubMesh> subMeshes;
    dynamic_array<Matrix4x4f> bindPose;
    // Bone influences the skinning code derives from the weight channels (one, two, four).
    mutable dynamic_array<uint8_t> influences1, influences2, influences4;
    // The weights in the form for 1, 2 or 4 bones per vertex (built on first request), or null
    // without a BlendIndices channel or for another count.
    const void* GetSkinWeights(int bonesPerVertex) const;
    int32_t indexFormat = kIndexFormat16;
};

class Mesh;
struct MeshBuffers;
struct MeshDrawBuffers;
struct MeshStreamedLoad;
class GfxDevice;

// One channel of every vertex converted to `format`, packed; zeros where the channel is missing.
void ExtractVertexChannel(const VertexData& source, int channel, ChannelFormat format, void* out);

// Every submesh range inside the index buffer and every index (plus base vertex) below the
// vertex count: what copies and draws of the block may trust.
bool AreMeshIndicesSound(const SharedMeshData& shared);

// A node of a mesh's users list; the user links and unlinks it.
struct MeshUserNode
{
    MeshUserNode* prev = nullptr;
    MeshUserNode* next = nullptr;
    Object* object = nullptr;
    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
};

class IMeshBoundsListener
{
public:
    virtual ~IMeshBoundsListener() = default;
    virtual void OnMeshBoundsChanged() = 0;
};
struct MeshBoundsListenerNode
{
    MeshBoundsListenerNode* prev = nullptr;
    MeshBoundsListenerNode* next = nullptr;
    IMeshBoundsListener* listener = nullptr;
    void Unlink();
};

class Mesh : public NamedObject
{
    VX_DECLARE_OBJECT(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum StateFlags : uint8_t
    {
        kVerticesChanged = 1,
        kIndicesChanged = 2,
        kBufferUsageA = 4,
        kBufferUsageB = 8,
    };

    Mesh(MemLabelId label, CreationMode mode);
    ~Mesh() override;
    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void InitAfterLoadOnLoadingThread() override;
    bool ExcludeFromReferenceScan() const override { return true; }

    // ---- queries ----
    uint32_t GetSubMeshCount() const { return uint32_t(m_Shared->subMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t i) const { return m_Shared->subMeshes[i]; }
    bool CanAccessFromScript() const { return m_IsReadable; }
    int32_t GetIndexFormat() const { return m_Shared->indexFormat; }
    uint32_t GetVertexCount() const { return m_Shared->vertexData.GetVertexCount(); }
    uint32_t GetChannelMask() const { return m_Shared->vertexData.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_Shared->vertexData; }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_Shared->indexBuffer; }
    const dynamic_array<Matrix4x4f>& GetBindPose() const { return m_Shared->bindPose; }
    const SharedMeshData& GetSharedMeshData() const { return *m_Shared; }
    SharedMeshData* AcquireSharedMeshData() const
    {
        m_Shared->AddRef();
        return m_Shared;
    }
    template <class T>
    StrideIterator<T> GetChannelStrideIterator(int channel, int format, int minimumDimension) const;
    const uint8_t* GetSubMeshIndexData(uint32_t subMesh) const;
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }
    uint8_t GetStateFlags() const { return m_StateFlags; }
    void ClearChangeFlags() { m_StateFlags &= ~(kVerticesChanged | kIndicesChanged); }
    // The two buffer-usage bits the upload copies into its buffer descriptions; nothing in the
    // player sets them (tests do).
    void SetBufferUsageBits(uint8_t bits) { m_StateFlags = uint8_t((m_StateFlags & ~(kBufferUsageA | kBufferUsageB)) | (bits & (kBufferUsageA | kBufferUsageB))); }
    uint32_t GetMeshID() const { return m_MeshID; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    float GetMeshMetric(int uvSetIndex) const;
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // The side file the vertex data is streamed from (vxdata writes it; empty: none).
    void SetStreamData(const StreamingInfo& info) { m_StreamData = info; }
    CollisionMeshData& GetCollisionData() { return m_CollisionData; }
    // The bone weights of the weight channels, one record per vertex; empty without them.
    bool GetBoneWeights(dynamic_array<BoneWeights4>& out) const;

    // ---- editing ----
    void UnshareMeshData();
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUVs(int set, const float* values, int dimension, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool recalculateBounds = true, uint32_t baseVertex = 0);
    void SetSubMeshCount(uint32_t count, bool recalculateBoundsOnGrowth = true);
    void SetIndexFormat(int32_t format); // only for an empty index buffer
    void ResizeIndexBuffer(uint32_t indexCount);
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask);
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask, const ChannelFormat* formats);
    void AddChannels(uint32_t channels);
    void SetChannelFormat(int channel, ChannelFormat format);
    void RemoveChannels(uint32_t channels);
    void SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    void Clear(bool keepVertexLayout);
    void UploadMeshData(bool markNoLongerReadable);
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    void SwapIndexBufferEndianness();
    // Raw access for loaders and generators that fill the arrays themselves.
    VertexData& GetVertexDataForWriting() { return m_Shared->vertexData; }
    dynamic_array<uint8_t>& GetIndexBufferForWriting() { return m_Shared->indexBuffer; }
    dynamic_array<SubMesh>& GetSubMeshesForWriting() { return m_Shared->subMeshes; }

    // ---- device buffers ----
    // Sends the changed streams and indices to the device (the quad and strip submeshes also
    // as triangle lists) and clears the change flags.
    void CreateMeshBuffers();
    // Uploads first when a change is pending and the CPU data is still there; false when
    // there is nothing to draw.
    bool GetMeshBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams = nullptr);
    GfxDrawArgs GetSubMeshDrawRange(uint32_t subMesh, bool tessellationActive) const;
    void ReleaseDeviceResources();
    // Copy on write: a record others hold is replaced by a private one with the same buffers.
    void UnshareMeshBuffers();
    const MeshBuffers& GetMeshBuffersRecord() const { return *m_MeshBuffers; }
    MeshBuffers* AcquireMeshBuffers() const;
    // The pending streamed load's upload request (null when none).
    AsyncUploadHandle GetAsyncUploadRequest() const;
    static void ConvertQuadsAndStripsToTriangles(dynamic_array<uint8_t>& indices, SubMesh* subMeshes, uint32_t subMeshCount, int32_t indexFormat);

    // ---- queries, bounds and normals ----
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex = true) const;
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    // The stored indices of a submesh widened to 32 bits; false (and empty) for a bad index.
    bool GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    void ExtractVertexPositions(Vector3f* out) const;
    void ExtractColors32(ColorRGBA32* out) const;
    void ExtractColors(ColorRGBAf* out) const;
    void ExtractTexCoords(int set, float* out, int dimension) const;
    // Converts one channel into a tightly packed buffer of vertex count x the element size.
    void ExtractChannel(int channel, ChannelFormat format, void* out) const;
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void RecalculateNormals();

    // ---- users and listeners ----
    void AddUser(MeshUserNode& node);
    void AddBoundsListener(MeshBoundsListenerNode& node);
    void NotifyUsers(const EngineMessage& message);

private:
    uint32_t ComputeStreamsLayoutMask(uint32_t mask) const;
    VertexStreamsLayout GetStreamsLayoutFor(uint32_t mask) const;
    void RecomputeSubMeshVertexRange(SubMesh& subMesh) const;
    void ComputeSubMeshBounds(SubMesh& subMesh) const;
    void CallBoundsListeners();
    void FreeDerivedData();
    template <class T>
    void SetChannelValues(int channel, ChannelFormat format, const T* values, uint32_t count, size_t elementSize);
    // Stored data a CPU read could leave the blocks through is refused (named in the error).
    void ValidateLoadedData();

    // Streamed loads: started on the loading thread, completed at InitAfterLoad.
    void StartStreamedLoad();
    void CompleteStreamedLoad();

    SharedMeshData* m_Shared;
    MeshBuffers* m_MeshBuffers = nullptr;
    MeshStreamedLoad* m_StreamedLoad = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_StateFlags = kVerticesChanged | kIndicesChanged;
    AABB m_LocalAABB{Vector3f(), Vector3f()};
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<uint8_t> m_DerivedDataCache;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_DerivedValue = -1;
    CollisionMeshData m_CollisionData;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    MeshUserNode m_Users;                     // sentinel of the users ring
    MeshBoundsListenerNode m_BoundsListeners; // sentinel of the listeners ring
    StreamingInfo m_StreamData;
    float m_MeshMetrics[2] = {1.0f, 1.0f};
};

// Transfer option: write or read the real index and vertex data of a compressed mesh.
inline constexpr uint32_t kTransferUncompressedMeshData = 0x4000;

namespace MeshScripting
{
// A mesh made from code: registered, reset, bound to its managed wrapper, initialised.
Mesh* CreateMesh(ScriptingObjectPtr wrapper);
bool HasChannel(const Mesh& mesh, int channel);
void PrintErrorCantAccessChannel(const Mesh& mesh, int channel);
// The indices of a submesh; an error and an empty array for a submesh out of range.
void GetIndices(const Mesh& mesh, dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex);
} // namespace MeshScripting

// The native side of the managed index setter: submesh -1 first makes one submesh.
bool SetMeshIndicesFromScript(Mesh& mesh, int subMesh, int32_t topology, const uint32_t* indices, uint32_t count, bool calculateBounds, uint32_t baseVertex);
// The native sides of the managed channel accessors: `elements` points at the managed
// array's first element (null for none). Extraction fills `out` with one element per vertex
// and answers the element size, 0 when no array is to be made.
void SetMeshComponentFromArrayFromScript(Mesh& mesh, int channel, int channelType, int dimension, const void* elements, uint32_t count);
size_t AllocExtractMeshComponentFromScript(const Mesh& mesh, int channel, int channelType, int dimension, dynamic_array<uint8_t>& out);

// The mesh numbers render nodes carry.
class IndexFreeList;
IndexFreeList& GetMeshIDGenerator();

template <class T>
StrideIterator<T> Mesh::GetChannelStrideIterator(int channel, int format, int minimumDimension) const
{
    const VertexData& data = m_Shared->vertexData;
    if (!data.HasChannel(channel) || data.GetChannel(channel).format != format || data.GetChannel(channel).GetComponentCount() < minimumDimension)
        return StrideIterator<T>();
    // A stored layout may put a channel at any byte: one the values cannot be read at in place
    // is treated as missing.
    const StrideIterator<T> it = data.MakeStrideIterator<T>(channel);
    if ((reinterpret_cast<uintptr_t>(it.pointer) | it.stride) % alignof(T) != 0)
        return StrideIterator<T>();
    return it;
}
