#pragma once
// The records particle drawing passes from the renderer to its geometry jobs and render nodes:
// the renderer's settings block, the per-pass render record, the render scratch with its sort
// entries, and the frame data each render node copies.
#include <cmath>
#include <cstdint>
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/SpriteFrameRecord.h"

class Mesh;
class MeshVertexFormat;
class ParticleSystemRenderer;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5,
};
enum ParticleSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestInFront = 2,
    kParticleSortYoungestInFront = 3,
};
enum ParticleRenderAlignment : int32_t
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
    kParticleAlignVelocity = 4,
};
enum ParticleMaskInteraction : int32_t
{
    kParticleMaskNone = 0,
    kParticleMaskVisibleInside = 1,
    kParticleMaskVisibleOutside = 2,
};

// Stored values stay as read; the drawing code reads out-of-range ones as None.
inline uint16_t EffectiveRenderMode(uint16_t mode) { return mode <= kParticleRenderNone ? mode : uint16_t(kParticleRenderNone); }
inline uint16_t EffectiveSortMode(uint16_t mode) { return mode <= kParticleSortYoungestInFront ? mode : uint16_t(kParticleSortNone); }
inline int32_t EffectiveMaskInteraction(int32_t mask) { return mask >= 0 && mask <= kParticleMaskVisibleOutside ? mask : kParticleMaskNone; }

// The renderer's settings, copied whole into every geometry job.
struct ParticleRendererSettings
{
    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    float m_ShadowBias;
    int32_t m_RenderAlignment;
    Vector3f m_Pivot;
    Vector3f m_Flip;
    bool m_UseCustomVertexStreams;
    bool m_EnableGPUInstancing;
    bool m_ApplyActiveColorSpace;
    bool m_AllowRoll;
    bool m_NeedsNoiseSum;
    bool m_NeedsNoiseSample;
    uint32_t m_ActiveStreamsHash;
    int32_t m_TrailLightingKey;
    uint8_t m_VertexStreams[kParticleStreamListBytes];
    uint8_t m_ActiveVertexStreams[kParticleStreamListBytes];
    uint16_t m_VertexStride;
    uint16_t m_CustomBlockSize;
    uint16_t m_TexCoordCount;
    Vector3f m_MeshBoundsMin;
    Vector3f m_MeshBoundsMax;
    Mesh* m_CachedMeshes[4];

    void CopyFrom(const ParticleRendererSettings& renderer) { *this = renderer; }
};

// Flag bits of the render record.
enum : uint32_t
{
    kParticleFlagTilesXMask = 0x3FF,
    kParticleFlagTilesYShift = 10,
    kParticleFlagTilesYMask = 0x1FF,
    kParticleFlagUVChannelShift = 19,
    kParticleFlagSheetAnimated = 1u << 25,
    kParticleFlagFlip = 1u << 26,
    kParticleFlagLinearColors = 1u << 27,
    kParticleFlagShadowCaster = 1u << 28,
    kParticleFlagLocalColumns = 1u << 29,
    kParticleFlagOrthographic = 1u << 30,
    kParticleFlagAlignToDirection = 1u << 31,
};

// The per-pass record of one system, read by the basis, the sort and the writers.
struct ParticleRenderData
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f systemMatrix;
    Quaternionf cameraRotation;
    Quaternionf systemRotation;
    float depthEquation[4];
    Vector3f cameraVelocity;
    Vector3f axisRight, axisUp, normalBend;
    Vector3f scale;
    float minSizeSlope, maxSizeSlope, minSizeOffset, maxSizeOffset;
    float nearClip;
    float frameCount;
    float cornerNormalScale;
    uint32_t flags;
};

// The unit vector of v, or zero when v is too short to have a direction.
inline Vector3f ParticleUnitOrZero(const Vector3f& v)
{
    const float l2 = Dot(v, v);
    return l2 > 1e-30f ? v / std::sqrt(l2) : Vector3f(0, 0, 0);
}

// The camera's world-to-camera matrix with w 0 in every column, and its affine inverse worked
// on axes normalised by their mean length.
void SetParticleRenderMatrices(ParticleRenderData& data, const Matrix4x4f& worldToCamera, const Quaternionf& cameraRotation,
                               const Matrix4x4f& systemMatrix, const Quaternionf& systemRotation);
// The inverse of the 3x3 part of m over axes scaled by r = 1 / rms(columns); zero when m has
// no scale. Out-of-place; translation untouched.
void InvertParticleLinearPart(const Matrix4x4f& m, Matrix4x4f& out);

// The tile counts packed into flags; a count too large for its bits saturates rather than
// wrapping to 0.
uint32_t PackParticleTiles(int32_t tilesX, int32_t tilesY);

struct ParticleSortEntry
{
    uint32_t index;
    float key;
};

// Per-frame arrays of one job: colours, sheet frames when the sheet animates, the draw order
// when the renderer sorts; each for the particle count rounded up to 4.
struct ParticleRenderScratch
{
    uint32_t* colors = nullptr;
    float* sheetFrames = nullptr;
    ParticleSortEntry* sortEntries = nullptr;
    void* block = nullptr;

    static void Allocate(ParticleRenderScratch& scratch, uint32_t count, bool sheetFrames, bool sort);
    static void Free(ParticleRenderScratch& scratch);
};

// What the writers read of the system's texture-sheet module, copied into the job.
struct ParticleSheetSettings
{
    bool enabled = false;
    int32_t mode = 0; // 1 sprites
    int32_t tilesX = 1, tilesY = 1;
    uint32_t frameCount = 1;
    // Sprite mode's frames, frameCount of them: the job's own copy, freed with the job.
    SpriteFrameRecord* frames = nullptr;
};

struct SharedMeshData;

// One mesh a mesh particle system draws: its index source and its shared vertex data (one
// reference held by the job).
struct ParticleMeshEntry
{
    int32_t indexFormat = 0; // 1: 32-bit source indices
    int32_t indexCount = 0;
    const void* indices = nullptr;
    int32_t instanceCount = 0;
    SharedMeshData* meshData = nullptr;
};

struct ParticleMeshList
{
    int32_t meshCount = 0;
    ParticleMeshEntry meshes[4];
    uint32_t totalVertexCount = 0, totalIndexCount = 0;
    int32_t indexFormat = 0; // destination width, 1: 32-bit
    // Texture-sheet shift of instanced meshes: enabled, tiles x, 1 / tiles x, 1 / tiles y.
    float uvShiftData[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    uint32_t instanceStride = 0;
    bool useMeshColors = false;
    bool useInstancing = false;
};

class ComputeBuffer;
class MeshRenderingData;

// What the instanced draw of one renderer reads: the buffer of instance records, the job that
// fills it, and per mesh its instance count and device buffers (kept by the renderer).
struct ParticleInstanceDraw
{
    ComputeBuffer* instanceBuffer = nullptr;
    uint32_t instanceJobFence = 0;
    int32_t meshCount = 0;
    int32_t instanceCounts[4] = {};
    const MeshRenderingData* meshes[4] = {};
    float uvShiftData[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    bool useMeshColors = false;
};

// Where a renderer's geometry of this pass lies and which fences guard it.
struct ParticleRenderFrameData
{
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    uint32_t particleCount = 0;
    int32_t meshCount = 0;
    uint32_t totalVertexCount = 0, totalIndexCount = 0;
    int32_t indexFormat = 0;
    bool useInstancing = false;
    ParticleInstanceDraw instancing;
    MeshVertexFormat* vertexFormat = nullptr;
    uint32_t vertexStride = 0;
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexOffset = 0;
    bool trailLit = false;
    uint32_t geometryJobFence = 0;
    uint32_t trailJobFence = 0;
    DynamicBufferRef vertexBuffer, indexBuffer, trailVertexBuffer;
    uint32_t spriteTextureID = 0;
    uint32_t lastWord = 0;
};
