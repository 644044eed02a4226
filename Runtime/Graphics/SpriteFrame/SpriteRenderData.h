#pragma once
// How a sprite is drawn: its texture and the rectangle of it, the mapping of local positions
// to UVs, and its mesh, shared copy-on-write with everything that draws it, with the mesh's
// GPU copy. Atlases keep the first eight fields per packed sprite (SpriteAtlasData), so
// binding a sprite to an atlas is one assignment.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Transform/RectTransform.h"

// Bits of settingsRaw.
enum SpriteSettingsBits : uint32_t
{
    kSpriteSettingPacked = 1u << 0,
    kSpriteSettingPackingMode = 1u << 1,
    kSpriteSettingRotationShift = 2,
    kSpriteSettingRotationMask = 0xFu << 2,
    kSpriteSettingKeepUVs = 1u << 7,
    kSpriteSettingDrawWithoutTexture = 1u << 8,
};

struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset{0.0f, 0.0f};
    Vector2f atlasRectOffset{-1.0f, -1.0f};
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    uint32_t GetPackingRotation() const { return (settingsRaw & kSpriteSettingRotationMask) >> kSpriteSettingRotationShift; }
    DECLARE_SERIALIZE(SpriteAtlasData)
};

struct SpriteVertex
{
    Vector3f pos{0.0f, 0.0f, 0.0f};
    Vector2f uv{0.0f, 0.0f};
    DECLARE_SERIALIZE(SpriteVertex)
};

class SpriteRenderData : public SpriteAtlasData
{
public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // Deletes the GPU buffers (even while others hold the record) and drops both references;
    // afterwards it holds a fresh empty mesh and buffer record.
    void Release();

    // Every reader takes a reference this way and drops it with SharedMeshData::Release.
    SharedMeshData* AcquireSharedMesh() const;
    SharedMeshData* AcquireUniqueMesh();
    MeshBuffers* AcquireBuffers() const;
    const SharedMeshData& GetMesh() const { return *m_Mesh; }
    const MeshBuffers& GetBuffers() const { return *m_Buffers; }
    void UnshareMesh();
    void UnshareBuffers();
    void InvalidateGpu();
    bool HasGpuBuffers() const { return m_Buffers->vertexFormat != nullptr; }

    void GenerateVertices(bool force, const Vector2f& pivot, const Rectf& rect);
    void UploadToGpu();
    static void BuildGpuBuffers(const SharedMeshData& mesh, MeshBuffers& buffers);
    void SetBoneWeights(const BoneWeights4* weights, int32_t count);
    // The texture by instance ID, never loading it.
    Texture2D* GetTextureObject() const;

    // The generated mesh's shape: exactly positions and the first UV set; 16-bit indices.
    void ResizeVertices(uint32_t vertexCount);
    void ResizeIndices(uint32_t indexCount);

    // A loaded mesh with an index past its vertices, a range outside its index buffer or a
    // layout larger than its block is emptied, with an error naming the sprite.
    void DropUnsoundMesh(const char* spriteName);

    bool regeneratePending = true;
    bool uploadPending = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void DropReferences();
    template <class TransferFunction>
    void TransferLegacyGeometry(TransferFunction& transfer);

    SharedMeshData* m_Mesh;
    MeshBuffers* m_Buffers;
};

// Mesh labels of the blocks sprites make.
inline constexpr MemLabelId kSpriteMeshLabel = kMemSprites;
