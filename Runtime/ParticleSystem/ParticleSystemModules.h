#pragma once
// The 22 particle modules every system owns, each only switched on or off, and the set that
// holds them. Behaviour lives with each module's own code; here are their settings, defaults
// and stored forms.
#include <cstdint>
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemProperties.h"
#include "Runtime/ParticleSystem/SpriteFrameRecord.h"
#include "Runtime/Interfaces/ParticleCollisionQueries.h"
#include "Runtime/Utilities/DynamicArray.h"

class ParticleSystemReadOnlyState;
class Transform;
class ParticleSystem;
class ParticleBuffer;
class ParticleSystemForceField;
namespace Vexal
{
class Component;
}
struct ParticleSystemRuntimeState;
struct ParticleSystemUpdateData;

// The shape's references, to classes the renderers own.
struct MeshClassName
{
    static const char* Get() { return "Mesh"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Mesh; }
};
struct MeshRendererClassName
{
    static const char* Get() { return "MeshRenderer"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::MeshRenderer; }
};
struct SpriteRendererClassName
{
    static const char* Get() { return "SpriteRenderer"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::SpriteRenderer; }
};
// Skinned mesh renderers are reached through their slot (ShapeSkinnedMeshes.h) by instance ID.
struct SkinnedMeshRendererClassName
{
    static const char* Get() { return "SkinnedMeshRenderer"; }
};

// Four xorshift128 generators side by side: x[4], y[4], z[4], w[4].
struct RandomStateX4
{
    uint32_t words[16];
    // Every generator seeded with 0, before the system picks its seeds.
    void SeedZero();
    // One xorshift128 step of each generator: one word per particle of a group.
    void Next(uint32_t out[4]);
    // The same step as factors in [0, 1]: 23 bits each.
    void NextFactors(float out[4]);
};

// Where the particles of one emission call sit in time: the k-th was born at the age fraction
// clamp(spacing x (fraction + k), 0, 1) of the step.
struct EmissionBatch
{
    float spacing = 0.0f;
    float fraction = 0.0f;
};

class ParticleSystemModule : public IParticleSystemProperties
{
public:
    explicit ParticleSystemModule(bool on = false) : enabled(on) {}
    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }

    // "enabled" then an align; nothing to remap.
    template <class TransferFunction>
    void TransferBase(TransferFunction& transfer);

    bool enabled;
};

#define VX_PARTICLE_MODULE(klass) \
public: \
    explicit klass(MemLabelId label); \
    void ResetToDefaults() override; \
    static const char* GetTypeString() { return #klass; } \
    template <class TransferFunction> \
    void Transfer(TransferFunction& transfer);

// ---- the main module ----

// A script's emission: one particle record, and which of its fields the script set.
struct EmitParams
{
    ParticleRecord particle;
    bool positionSet, velocitySet, axisOfRotationSet, rotationSet, rotationalSpeedSet, startSizeSet, startColorSet, randomSeedSet, startLifetimeSet,
        applyShapeToPosition;
};

// What a triggered emission imposes on the particles it makes; neutral otherwise.
struct EmitOverrides
{
    uint32_t colorTint = 0xFFFFFFFFu;
    float sizeScale[3] = {1, 1, 1};
    float rotationOffset[3] = {0, 0, 0};
    float axisOfRotation[3] = {0, 0, 1};
    float lifetimeScale = 1.0f;
    float normalizedTime = __builtin_inff();
    uint32_t parentRandomSeed = 0;
};

class InitialModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(InitialModule)
public:
    void ResetRandomState(uint32_t seed);
    void SetEmitOverrides(const EmitOverrides& overrides) { emitOverrides = overrides; }
    Vector3f GetGravity(const ParticleSystemReadOnlyState& state) const;
    // Start values of the particles from first up to the buffer's count, four at a time, born
    // at the emitter matrix's translation and looking along its z axis.
    void InitParticles(ParticleBuffer& particles, const Matrix4x4f& emitter, size_t first, const float normalizedTimes[4]);
    // Fills what the script left unset in records copied from its particle (count rounded up
    // to four records), at the system's current normalised time.
    void InitEmitRecords(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, const ParticleBuffer& particles,
                         const Matrix4x4f& emitter, const EmitParams& params, ParticleRecord* records, size_t count);
    // The velocity change of one step from gravity when it is the same for every particle (false
    // where the modifier picks a value per particle); zero where gravity is negligible.
    bool GetUniformStepGravity(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, float step, Vector3f& change) const;
    // Gravity into the velocities and the per-step columns cleared, for [first, last).
    void UpdateParticles(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& particles, size_t first,
                         size_t last, float step, bool rotationModulesEnabled) const;
    void Validate();

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize, startSizeY, startSizeZ;
    MinMaxCurve startRotationX, startRotationY, startRotation;
    float randomizeRotationDirection;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    MinMaxCurve gravityModifier;

    RandomStateX4 random;
    EmitOverrides emitOverrides;
    float legacyInheritVelocity;
};

// The gravity fallback's warning is logged once per process; tests rearm it.
void ResetGravityWarningForTests();

// ---- the shape module ----

enum ShapeType : int32_t
{
    kShapeSphere = 0,
    kShapeSphereShell = 1,
    kShapeHemisphere = 2,
    kShapeHemisphereShell = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShell = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeShell = 9,
    kShapeCircle = 10,
    kShapeCircleEdge = 11,
    kShapeEdge = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeBoxShell = 15,
    kShapeBoxEdge = 16,
    kShapeDonut = 17,
    kShapeRectangle = 18,
    kShapeSprite = 19,
    kShapeSpriteRenderer = 20,
};

enum MultiModeParameterMode : int32_t
{
    kMultiModeRandom = 0,
    kMultiModeLoop = 1,
    kMultiModePingPong = 2,
    kMultiModeDivurSpread = 3,
};

// A shape setting with a way to walk along it: random, looping, ping-pong or spread.
struct MultiModeParameter
{
    MultiModeParameter(MemLabelId label, bool withValue);
    void Reset(float defaultValue);
    static const char* GetTypeString() { return "MultiModeParameter"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Clamp();

    float value;
    int32_t mode;
    float spread;
    MinMaxCurve speed;
    bool hasValue; // fixed at construction: whether "value" is stored
    float phase = 0.0f;
    float previousPhase = 0.0f;
};

// One place particles are emitted from on a mesh: a triangle weighted by its area, or a line
// (i2 repeating i1) weighted by its length, with its submesh's number among the used ones.
struct MeshEmissionElement
{
    float weight;
    uint32_t i0, i1, i2;
    uint32_t usedSubmesh;
};
static_assert(sizeof(MeshEmissionElement) == 20, "one element");

// Where a weighted search starts: the element holding an even step of the total weight and the
// weight of the elements before it.
struct MeshElementBucket
{
    float cumulativeWeight;
    uint32_t elementIndex;
};

enum ShapePlacementMode : int32_t
{
    kPlacementVertex = 0,
    kPlacementEdge = 1,
    kPlacementTriangle = 2,
};

struct ParticleSkinningSnapshot;

class ShapeModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(ShapeModule)
public:
    ~ShapeModule();
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;

    // ---- mesh and sprite shapes (main thread, the system's jobs complete) ----
    // Finds the mesh or sprite behind the references, then builds the element table.
    void ResolveShapeReferences();
    void BuildMeshElements();
    void RefreshSubmeshColors();
    // Around each update and explicit emission: holds the mesh data (and a skinned renderer's
    // snapshot relative to the system's matrix) until ReleaseShapeData; re-reads the texture.
    void PrepareShapeData(int32_t systemInstanceID, const Matrix4x4f& systemMatrix);
    void ReleaseShapeData();
    void OnMeshModified() { BuildMeshElements(); }
    void OnMeshDeleted() { resolvedMesh = nullptr; }
    // Keeps the material index on one of the resolved mesh's submeshes.
    void CheckConsistency();
    // Leaves the mesh's users at the system's clean-up: render jobs may keep the module longer.
    void UnlinkMeshUser() { meshUserNode.Unlink(); }

    // Replaces the box with where the shape puts particles, swept along its start directions
    // over the distance range (made absolute, and written back, where directions are random).
    void CalculateShapeBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Vector3f& emitterScale, float distances[2]) const;
    // The rotation of m_Rotation (degrees), as emission builds it.
    Quaternionf GetShapeRotation() const;
    void ResetSeed(const ParticleSystemReadOnlyState& state);
    // Advances the three phases by dt at the system's normalised time.
    void UpdatePhases(float normalizedTime, float dt);
    // Keeps the texels the sampler reads and the size they were read at together.
    void SetTexturePixels(const ColorRGBA32* texels, int32_t width, int32_t height);
    void ClampFields();
    // Places the new particles from first up to the buffer's count on the shape and aims them:
    // offsets added to their positions, unit directions into their velocities. The emitter's
    // rotation turns shape space into simulation space; count is the particles of the call.
    void Emit(ParticleBuffer& particles, const Vector3f& emitterScale, const EmissionBatch& batch, const Matrix3x3f& emitterRotation, size_t first,
              bool writeAxis, size_t count);

    int32_t type;
    MultiModeParameter radius;
    float angle;
    float length;
    float radiusThickness;
    float donutRadius;
    Vector3f boxThickness;
    MultiModeParameter arc;
    Vector3f m_Position;
    Vector3f m_Rotation;
    Vector3f m_Scale;
    int32_t placementMode;
    int32_t m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;
    MultiModeParameter m_MeshSpawn;
    ClassNamedPPtr<MeshClassName> m_Mesh;
    ClassNamedPPtr<MeshRendererClassName> m_MeshRenderer;
    ClassNamedPPtr<SkinnedMeshRendererClassName> m_SkinnedMeshRenderer;
    SpritePPtr m_Sprite;
    ClassNamedPPtr<SpriteRendererClassName> m_SpriteRenderer;
    Texture2DPPtr m_Texture;
    int32_t m_TextureClipChannel;
    float m_TextureClipThreshold;
    bool m_TextureColorAffectsParticles;
    bool m_TextureAlphaAffectsParticles;
    bool m_TextureBilinearFiltering;
    int32_t m_TextureUVChannel;
    float randomDirectionAmount;
    float sphericalDirectionAmount;
    float randomPositionAmount;
    bool alignToDirection;

    // Runtime state, not stored.
    float totalElementWeight;
    int32_t verticesPerElement;
    Object* resolvedMesh;
    Object* resolvedSprite;
    Object* resolvedTexture;
    Vector3f meshBoundsCenter, meshBoundsExtents;
    int32_t cachedMaterialIndex;
    bool cachedUseMaterialIndex, cachedUseMeshColors;
    dynamic_array<MeshEmissionElement> meshElements;
    dynamic_array<MeshElementBucket> elementBuckets;
    dynamic_array<uint32_t> submeshColors;
    dynamic_array<ColorRGBA32> texturePixels;
    SharedMeshData* sharedMeshData = nullptr;
    ParticleSkinningSnapshot* skinSnapshot = nullptr;
    MeshUserNode meshUserNode;
    int32_t texturePixelsWidth, texturePixelsHeight; // the size texturePixels was read at
    RandomStateX4 random;
    uint32_t meshSpawnCounter;
};

// ---- the other modules (their behaviour arrives with their own code) ----

class ParticleSystemEmissionDivur : public IParticleSystemProperties
{
public:
    explicit ParticleSystemEmissionDivur(MemLabelId label) : countCurve(label) { countCurve.Reset(kMinMaxCurveScalar, 1.0f); }
    // For the readers' temporary arrays.
    ParticleSystemEmissionDivur() : ParticleSystemEmissionDivur(kMemParticles) {}
    void ResetToDefaults() override;
    // What a slot beyond the used count holds.
    void Clear();
    static const char* GetTypeString() { return "ParticleSystemEmissionDivur"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float time = 0.0f;
    MinMaxCurve countCurve;
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.0f;
};

// The emission module's rates and its eight divur slots.
class ParticleSystemEmissionData : public IParticleSystemProperties
{
public:
    static constexpr int kMaxDivurs = 8;
    explicit ParticleSystemEmissionData(MemLabelId label);
    void ResetToDefaults() override;

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    int32_t divurCount;
    ParticleSystemEmissionDivur divurs[kMaxDivurs];
};

// A system's (or a sub-emission's) emission counter: spacing of the particles of the last
// count, the fraction carried over and the emission random.
struct EmissionState
{
    float spacing = 1.0f;
    float fraction = 0.0f;
    Rand random{0};
};

class EmissionModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(EmissionModule)
public:
    // Counts of a step from t0 to t1 inside the loop (t1 < t0: the loop restarted).
    static uint32_t EmitOverTime(EmissionState& state, uint32_t& rateCount, const ParticleSystemEmissionData& data, float t0, float t1, float duration);
    static uint32_t CountBursts(EmissionState& state, const ParticleSystemEmissionData& data, bool allowRepeats, float duration, float windowStart,
                                float windowEnd);
    static uint32_t EvaluateDivur(EmissionState& state, const ParticleSystemEmissionDivur& divur, float normalizedTime);
    static uint32_t EmitOverDistance(EmissionState& state, const ParticleSystemEmissionData& data, const Vector3f& emitterVelocity, float time, float dt,
                                     float duration);
    void CheckConsistency(float duration);

    ParticleSystemEmissionData data;

private:
    // The converting reader's upgrades of older stored emission data.
    template <class TransferFunction>
    void UpgradeStoredEmission(TransferFunction& transfer);
};

class SizeModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(SizeModule)
public:
    // Current sizes of [first, end) from the start sizes.
    void UpdateSize(ParticleBuffer& particles, size_t first, size_t end) const;
    // One particle's size (three floats, the start size on entry) multiplied in place.
    void EvaluateParticleSize(const ParticleRecord& particle, bool allAxes, float size[3]) const;
    MinMaxCurve curve, y, z;
    bool separateAxes;
};

class RotationModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(RotationModule)
public:
    void UpdateAngularVelocity(ParticleBuffer& particles, size_t first, size_t end, float directionThreshold) const;
    // The rotation gathered over the age of particles made already aged, for the whole store.
    void IntegrateRotation(ParticleBuffer& particles, float directionThreshold) const;
    MinMaxCurve x, y, curve;
    bool separateAxes;
};

class ColorModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(ColorModule)
public:
    // Multiplies colors[0..count) (packed, red in the low byte) by the gradient at each age.
    void Update(const ParticleBuffer& particles, uint32_t* colors) const;
    // One particle: multiplies color and answers the gradient colour.
    uint32_t EvaluateParticle(const ParticleRecord& particle, uint32_t& color) const;
    MinMaxGradient gradient;
};

// One stored entry of the sheet's sprite list.
struct UVModuleSprite
{
    PPtr<Object> sprite;
    static const char* GetTypeString() { return "SpriteData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum UVModuleTimeMode : int32_t
{
    kUVTimeLifetime = 0,
    kUVTimeSpeed = 1,
    kUVTimeFramesPerSecond = 2,
};

class UVModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(UVModule)
public:
    void CheckConsistency();
    // The renderer's sprite texture word: 0, or in sprite mode the texture of the first sprite,
    // with spriteFrames rebuilt from the sprite list.
    void PrepareSpriteFrames(uint32_t& spriteTextureID);
    // Every particle's place in the sequence of frames, 0 <= value < 1, into frameValues (the
    // particle count rounded up to four entries).
    void Update(const ParticleBuffer& particles, float* frameValues) const;
    void ClampFields();

    int32_t mode, timeMode;
    float fps;
    MinMaxCurve frameOverTime, startFrame;
    Vector2f speedRange;
    int32_t tilesX, tilesY, animationType, rowIndex;
    float cycles;
    int32_t uvChannelMask;
    bool randomRow;
    float flipU, flipV;
    dynamic_array<UVModuleSprite> sprites;
    dynamic_array<SpriteFrameRecord> spriteFrames;
};

class VelocityModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(VelocityModule)
public:
    void Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& particles, size_t first, size_t end,
                const float dt[4]) const;
    // New particles of [first, count): their velocity at their age and the distance it moved them.
    void ApplyOnEmit(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& particles, size_t first) const;
    // The box the linear velocity can move a particle over the longest lifetime.
    void CalculateProceduralBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Matrix4x4f& worldToLocal, float lifetime) const;
    MinMaxCurve x, y, z, orbitalX, orbitalY, orbitalZ, orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ, radial, speedModifier;
    bool inWorldSpace;
};

class InheritVelocityModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(InheritVelocityModule)
public:
    void Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& particles, size_t first,
                size_t end) const;
    void Validate();
    // A curve over the age needs the birth velocity kept per particle; a constant is applied at once.
    bool StoresVelocityAtBirth() const
    {
        const uint16_t mode = m_Curve.GetMode();
        return enabled && m_Mode == 0 && (mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves);
    }
    int32_t m_Mode;
    MinMaxCurve m_Curve;
};

class ForceModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(ForceModule)
public:
    void Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& particles, size_t first, size_t end,
                const float dt[4]);
    // Adds the force's closed-form effect over each particle's age to its position and velocity.
    void EvaluateProcedural(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& particles) const;
    void GetDisplacementBounds(Vector3f& boundsMin, Vector3f& boundsMax, bool simulationInWorld, const Matrix4x4f& worldToLocal, float lifetime) const;
    void AwakeRandom(uint32_t seed) { ResetRandom(seed); }
    void ResetRandom(uint32_t seed);
    MinMaxCurve x, y, z;
    bool inWorldSpace, randomizePerFrame;
    RandomStateX4 random;
};

enum InfluenceFilter : int32_t
{
    kInfluenceLayerMask = 0,
    kInfluenceList = 1,
    kInfluenceLayerMaskAndList = 2,
};

class ExternalForcesModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(ExternalForcesModule)
public:
    // Main thread, before the update's jobs: snapshots the wind zones and force fields that may
    // act on the system into the update's records, with the wind time.
    void PrepareForceFields(ParticleSystemUpdateData& data) const;
    // Culls the records against the system's bounds and runs each one's kernel over the range.
    void Update(const ParticleSystemUpdateData& data, ParticleBuffer& particles, size_t first, size_t end, const float deltaTimes[4]) const;
    // Drops the records' references on their fields' blocks.
    static void ReleaseForceFields(ParticleSystemUpdateData& data);

    float multiplier;
    int32_t influenceFilter;
    uint32_t influenceMask;
    dynamic_array<PPtr<ParticleSystemForceField>> influenceList;
};

class ClampVelocityModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(ClampVelocityModule)
public:
    void Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& particles, size_t first, size_t end,
                const float dt[4]) const;
    void Validate();
    MinMaxCurve x, y, z, magnitude, drag;
    bool inWorldSpace, separateAxis, multiplyDragByParticleSize, multiplyDragByParticleVelocity;
    float dampen;
};

// How the noise update splits a range: one job per started 500 particles, in even shares
// rounded up to four, each starting `step` after the last.
struct NoiseJobSplit
{
    size_t jobs;
    size_t step;
};
NoiseJobSplit SplitNoiseJobs(size_t count);

class NoiseModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(NoiseModule)
public:
    // Scrolls the field (full steps only), then adds the curl noise of [begin, end) to the
    // particles' animated velocity, and to their rotation, noise sum and noise sample where kept;
    // large ranges run as jobs the call waits for.
    void Update(const ParticleSystemReadOnlyState& state, ParticleBuffer& particles, size_t begin, size_t end, const float deltaTimes[4], bool advanceScroll,
                float systemTime);
    // Current sizes of [begin, end) times the noise sample's factor, from the current size when
    // a size module wrote it, else from the start size.
    void UpdateSize(ParticleBuffer& particles, bool sizeWritten, size_t begin, size_t end) const;
    void ResetScrollOffset() { scrollOffset = 0.0f; }

    MinMaxCurve strength, strengthY, strengthZ;
    bool separateAxes;
    float frequency;
    bool damping;
    int32_t octaves;
    float octaveMultiplier, octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap, remapY, remapZ;
    bool remapEnabled;
    MinMaxCurve positionAmount, rotationAmount, sizeAmount;
    float scrollOffset = 0.0f;
};

class SizeBySpeedModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(SizeBySpeedModule)
public:
    void Update(ParticleBuffer& particles, size_t first, size_t end, bool sizeAlreadyWritten) const;
    void EvaluateRecord(const ParticleRecord& particle, bool allAxes, float size[3]) const;
    MinMaxCurve curve, y, z;
    Vector2f range;
    bool separateAxes;
};

class RotationBySpeedModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(RotationBySpeedModule)
public:
    void Update(ParticleBuffer& particles, float directionThreshold, size_t first, size_t end) const;
    MinMaxCurve x, y, curve;
    Vector2f range;
    bool separateAxes;
};

class ColorBySpeedModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(ColorBySpeedModule)
public:
    void Apply(const ParticleBuffer& particles, uint32_t* colors) const;
    // One particle: multiplies color and answers the gradient colour.
    uint32_t Evaluate4(const ParticleRecord& particle, uint32_t& color) const;
    MinMaxGradient gradient;
    Vector2f range;
};

// A plane a particle bounces off: n.p + distance is the signed distance of p.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t transformID;
};

class ParticleCollisionCache;
struct ParticleWorldQuery;

class CollisionModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(CollisionModule)
public:
    ~CollisionModule();
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;

    void ResetRandomState(uint32_t seed);
    // Main thread, before the jobs: the cache when first needed and the live planes, in the
    // system's simulation space.
    void PrepareUpdate(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, dynamic_array<CollisionPlane>& livePlanes);
    // Finds and resolves the collisions of [first, end) after the step moved them.
    void Update(ParticleSystemUpdateData& data, ParticleBuffer& particles, size_t first, size_t end, const float deltaTimes[4]);

    // The steps of Update, for the world queries' callers and tests.
    void FindPlaneCollisions(const ParticleBuffer& particles, const dynamic_array<CollisionPlane>& planes, size_t first, size_t end,
                             dynamic_array<ParticleCollisionRecord>& hits) const;
    // World sweeps of the budgeted window of [first, end) (all of it at quality 0); with the
    // cache the rest of the range is answered from it.
    void FindWorldCollisions(ParticleSystemUpdateData& data, const ParticleBuffer& particles, const ParticleWorldQuery& world, size_t first, size_t end,
                             float dt, dynamic_array<ParticleCollisionRecord>& hits);
    // The cached hits of [from, to); a particle whose voxel and direction have none gets none.
    void FindCachedCollisions(const ParticleSystemUpdateData& data, const ParticleBuffer& particles, size_t from, size_t to, float dt,
                              dynamic_array<ParticleCollisionRecord>& hits) const;
    void ResolveCollisions(ParticleSystemUpdateData& data, ParticleBuffer& particles, const dynamic_array<ParticleCollisionRecord>& hits, float dt,
                           bool cached);

    int32_t type, collisionMode;
    float colliderForce;
    bool multiplyColliderForceByCollisionAngle, multiplyColliderForceByParticleSpeed, multiplyColliderForceByParticleSize;
    PPtr<Transform> planes[6];
    MinMaxCurve m_Dampen, m_Bounce, m_EnergyLossOnCollision;
    float minKillSpeed, maxKillSpeed, radiusScale;
    uint32_t collidesWith;
    int32_t maxCollisionShapes, quality;
    float voxelSize;
    bool collisionMessages, collidesWithDynamic, interiorCollisions;
    RandomStateX4 random;
    ParticleCollisionCache* cache = nullptr;
};

// What the trail point lifetime query answers for one particle.
struct TrailPointLifetime
{
    float seconds;
    float invStartLifetime;
};

class TrailModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(TrailModule)
public:
    // Records and expires the points of [first, end) after the simulation; advances the clock.
    void Update(const ParticleSystemUpdateData& data, ParticleBuffer& particles, size_t first, size_t end, float step);
    // How long a point of particle i lives; the geometry shortens a trail's far end by it.
    TrailPointLifetime GetPointLifetime(const ParticleBuffer& particles, size_t i) const;
    float GetTrailClock() const { return trailClock; }

    int32_t mode;
    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode, ribbonCount;
    float shadowBias;
    bool worldSpace, dieWithParticles, sizeAffectsWidth, sizeAffectsLifetime, inheritParticleColor, generateLightingData, splitSubEmitterRibbons,
        attachRibbonsToTransform;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Not stored: a read that changes the mode or the space clears every trail at the next
    // update, so points of one space never join points of the other.
    bool clearRequest;
    float trailClock;
};

enum TriggerAction : int32_t
{
    kTriggerIgnore = 0,
    kTriggerKill = 1,
    kTriggerCallback = 2,
};

// The four event lists of the particle store, by index.
enum TriggerEventList : int32_t
{
    kTriggerListInside = 0,
    kTriggerListOutside = 1,
    kTriggerListEnter = 2,
    kTriggerListExit = 3,
};

class TriggerModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(TriggerModule)
public:
    // Tests [first, end) against the colliders and applies the four actions.
    void Update(ParticleSystemUpdateData& data, ParticleBuffer& particles, size_t first, size_t end, float step) const;
    // Appends the particle to the list (none for -1) and fires the trigger sub-emitters for it.
    static void RaiseEvent(ParticleSystemUpdateData& data, ParticleBuffer& particles, int32_t list, size_t particle);

    PPtr<Vexal::Component> collisionShapes[6];
    int32_t inside, outside, enter, exit;
    float radiusScale;
};

enum SubEmitterType : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
    kSubEmitterTrigger = 3,
    kSubEmitterManual = 4, // kept like the others; no event raises it
    kSubEmitterTypeCount = 5,
};

// What the particles of a sub-emission take over from the particle that raised it.
enum SubEmitterProperties : uint32_t
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8,
    kSubEmitterInheritDuration = 16,
};

struct SubEmitterData
{
    PPtr<ParticleSystem> emitter;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0;
    float emitProbability = 1.0f;

    static const char* GetTypeString() { return "SubEmitterData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One live sub-emitter of the per-update table.
struct SubEmitterTableEntry
{
    ParticleSystem* system;
    int32_t type;
    uint32_t properties;
    float probability;
};

class SubModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(SubModule)
public:
    // The list's size, except that one entry naming no system counts as none.
    size_t GetSubEmittersCount() const;
    // The distinct live sub-emitters ordered by type, then instance ID, with the count of each
    // type; none while the module is off.
    void GetSubEmitters(dynamic_array<SubEmitterTableEntry>& out, uint32_t counts[kSubEmitterTypeCount]) const;
    // The birth sub-emitters' emission for the living particles of [first, end).
    static void Update(ParticleSystemUpdateData& data, ParticleBuffer& particles, size_t first, size_t end, const float deltaTimes[4]);

    dynamic_array<SubEmitterData> subEmitters;
};

struct LightClassName
{
    static const char* Get() { return "Light"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Light; }
};

// The light records the renderer's side keeps for a lights module (ParticleLightsHook.h).
struct ParticleLightRecords;

class LightsModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(LightsModule)
public:
    ~LightsModule();
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    void SeedRandom(uint32_t seed);
    // Sets or clears the light flag of every particle from first to the end of the store: the
    // first count of them share the lights by ratio, randomly or evenly.
    void AssignLights(ParticleBuffer& particles, size_t first, size_t count);

    ClassNamedPPtr<LightClassName> light;
    float ratio;
    bool randomDistribution, color, range, intensity;
    MinMaxCurve rangeCurve, intensityCurve;
    int32_t maxLights;
    uint32_t random[4];
    float evenAccumulator = 0.0f;
    ParticleLightRecords* records = nullptr;
};

class CustomDataModule : public ParticleSystemModule
{
    VX_PARTICLE_MODULE(CustomDataModule)
public:
    void Update(ParticleBuffer& particles, size_t first, size_t end) const;
    void CheckConsistency() {}
    int32_t mode0, mode1;
    int32_t vectorComponentCount0, vectorComponentCount1;
    MinMaxCurve vector0[4], vector1[4];
    MinMaxGradient color0, color1;
};

#undef VX_PARTICLE_MODULE

// The modules in memory (construction) order; stored in the serialized order, where the
// trail module moves behind the lights module.
struct alignas(16) ParticleSystemModuleSet
{
    explicit ParticleSystemModuleSet(MemLabelId label);

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;

    // Each module in serialized order, with its node name.
    template <class Visit>
    void ForEachInSerializedOrder(Visit visit);
    void ResetToDefaults();
};

template <class Visit>
void ParticleSystemModuleSet::ForEachInSerializedOrder(Visit visit)
{
    visit(initial, "InitialModule");
    visit(shape, "ShapeModule");
    visit(emission, "EmissionModule");
    visit(size, "SizeModule");
    visit(rotation, "RotationModule");
    visit(color, "ColorModule");
    visit(uv, "UVModule");
    visit(velocity, "VelocityModule");
    visit(inheritVelocity, "InheritVelocityModule");
    visit(force, "ForceModule");
    visit(externalForces, "ExternalForcesModule");
    visit(clampVelocity, "ClampVelocityModule");
    visit(noise, "NoiseModule");
    visit(sizeBySpeed, "SizeBySpeedModule");
    visit(rotationBySpeed, "RotationBySpeedModule");
    visit(colorBySpeed, "ColorBySpeedModule");
    visit(collision, "CollisionModule");
    visit(trigger, "TriggerModule");
    visit(sub, "SubModule");
    visit(lights, "LightsModule");
    visit(trail, "TrailModule");
    visit(customData, "CustomDataModule");
}
