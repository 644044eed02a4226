#pragma once
// The native side of a script's culling group: bounding spheres that one camera's cull
// classifies every frame by visibility and distance band, with the changes handed to the
// managed object in two batches. Every enabled group sits in one registry that each camera's
// cull walks.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Transform;
struct SceneCullingParameters;

enum : uint8_t
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7F,
};

// The record handed to managed code; its layout is shared with the managed side.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t filler[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed side reads 8-byte records");

class CullingGroup
{
public:
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Registers (appends) or unregisters (the last group moves into the freed slot).
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return registryIndex != -1; }

    // The spheres stay the caller's (centre x, y, z, radius); states of new spheres start at 0.
    void SetBoundingSpheres(const Vector4f* spheres, int32_t count);
    // Band edges as distances from the reference point; stored squared.
    void SetBoundingDistances(const float* distances, int32_t count);
    // The point the bands are measured from, used while no reference transform resolves.
    Vector3f GetReferencePosition() const;

    ScriptingGCHandle managedHandle;
    int32_t registryIndex = -1;
    int32_t targetCamera = 0;
    const Vector4f* spheres = nullptr;
    int32_t sphereCount = 0;
    dynamic_array<uint8_t> currentStates;
    dynamic_array<uint8_t> previousStates;
    Vector3f referencePoint{0, 0, 0};
    PPtr<Transform> referenceTransform;
    dynamic_array<Vector4f> bandThresholds;
    bool keepVisibleBeyondLastBand = true;
    ScriptingGCHandle secondHandle;
};

// The enabled groups, in registration order; each group's registryIndex names its slot.
typedef dynamic_array<CullingGroup*> CullingGroupRegistry;
CullingGroupRegistry& GetCullingGroupRegistry();

// Classifies every registered group's spheres for this camera's cull on jobs, waits, then
// delivers the changes of the groups that target the camera. Main thread.
void ProcessCullingGroups(CullingGroupRegistry& registry, const SceneCullingParameters& parameters, int32_t cameraID, const void* occlusion,
                          JobFence dependency);
// Both batches of one group: visible transitions first, then every other change.
void SendCullingGroupEvents(CullingGroup& group);

// The managed Dispose: destroys and frees the group. Main thread.
void DisposeCullingGroup(CullingGroup* group);
// The managed finalizer of a group never disposed: logs, and hands the group to the main
// thread, which destroys it before the next cull walks the registry.
void DisposeCullingGroupFromFinalizer(CullingGroup* group);
// Destroys the groups the finalizer handed over. Main thread.
void DestroyPendingCullingGroups();

// Where a batch goes: the managed method unless a test installs a recorder.
typedef void CullingGroupEventDelivery(CullingGroup& group, const CullingGroupEvent* events, int32_t count);
extern Slot<CullingGroupEventDelivery> gCullingGroupEventDelivery;

// One classification piece as the jobs see it (exposed for the benchmark's baseline).
struct CullingGroupPiece
{
    const Vector4f* spheres;
    uint8_t* states;
    int32_t count;
    int32_t mode; // 0 clear visibility, 1 visibility, 2 bands, 3 bands then visibility
    Vector3f referencePoint;
    const Vector4f* thresholds;
    int32_t bandCount;
    bool hideBeyondLastBand;
};
void ClassifyCullingGroupPiece(const CullingGroupPiece& piece, const SceneCullingParameters& parameters);

// The registry's life: made at runtime start, freed at shut-down (the start-up node calls
// them; tests call them around their cases).
void InitializeCullingGroupRegistry();
void CleanupCullingGroupRegistry();
